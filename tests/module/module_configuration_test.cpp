// Configuration writes and reads of the module: where values land, what is counted,
// and that no write reaches past its field.
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "boardlink/param_queues.h"
#include "module/module_image.h"
#include "module_fixture.h"

namespace zq::test {
namespace {

using namespace intel_adsp::qnaudio;

int32_t Header(int32_t paramId, int32_t entriesToEnd) { return (entriesToEnd << 16) | paramId; }

class ModuleConfigurationTest : public ModuleFixture {};

TEST_F(ModuleConfigurationTest, ResetFillsDefaultsAddressTableAndCheckWords) {
  ModuleImage& image = Image();
  EXPECT_EQ(image.ModuleVersion, 0x08130101u);
  EXPECT_EQ(image.CheckWords[0], kSoftwareCheckWord0);
  EXPECT_EQ(image.CheckWords[1], kSoftwareCheckWord1);
  EXPECT_EQ(image.Words.InputGain, 0x7fffff0);
  EXPECT_EQ(image.Words.OutputGain, 0x1fffffc0);
  EXPECT_EQ(image.Words.OutputLevel, 0x7fff0000);
  EXPECT_EQ(image.Words.NoBulkCut, 1);
  EXPECT_EQ(image.Words.BulkCut, 0x1fffffc0);
  EXPECT_EQ(image.Words.DspPlatform, 1);
  EXPECT_EQ(image.Words.Spare0, 0x7fffffff);
  EXPECT_EQ(image.Words.Spare1, 0x7fffffff);
  EXPECT_EQ(image.Words.IsEnabled, 0);
  EXPECT_EQ(image.SoftMute.RampFactor[0], 0x3fffff);
  EXPECT_EQ(image.Immersive.ItuDelay, 0);
  EXPECT_EQ(image.Immersive.Header.Enabled, 0);
  EXPECT_EQ(image.Immersive.SpatialGains[kGainFinal], 0x1fffffc0);
  EXPECT_EQ(image.Immersive.FirTaps[kFirCentreToRight][0], 0x7fffff00);  // one-sample delay
  EXPECT_EQ(image.Immersive.BiquadCoefficients[kBiquadFinalRight].Words[0], 0x7fffff00);  // pass-through

  // Each entry, combined with the high word, is the address of the field by layout.
  const uint64_t high = uint64_t{image.AddressHighWord} << 32;
  const void* expected[] = {&image.Words.IsEnabled, &image.Words.InputGain, &image.Words.OutputGain,
                            &image.Words.NoBulkCut, &image.Words.BulkCut, &image.Words.OutputLevel,
                            &image.Words.BypassAll, &image.Words.DisableInputGain, &image.ModuleVersion};
  for (uint32_t id = 0; id < 9; ++id) {
    EXPECT_EQ(reinterpret_cast<const void*>(high | image.AddressTable[id]), expected[id]) << id;
  }
  EXPECT_EQ(reinterpret_cast<int32_t*>(high | image.AddressTable[zq::kParamSoftMuteIsMuted]), &image.SoftMute.Muted);
  EXPECT_EQ(reinterpret_cast<int32_t*>(high | image.AddressTable[zq::kParamCleanBuffers]), &image.CleanRequest);
  EXPECT_EQ(reinterpret_cast<int32_t*>(high | image.AddressTable[zq::kParamLockImmersive]), &image.Immersive.Header.TypeOwn0);
  EXPECT_EQ(reinterpret_cast<int32_t*>(high | image.AddressTable[zq::kParamTunableBiquads]),
            image.Immersive.BiquadCoefficients[kBiquadUpmixLeft].Words);
  EXPECT_EQ(reinterpret_cast<int32_t*>(high | image.AddressTable[ParamAt(zq::kParamFixedBiquads, kBiquadRightShelf)]),
            image.Immersive.BiquadCoefficients[kBiquadRightShelf].Words);
  EXPECT_EQ(reinterpret_cast<int32_t*>(high | image.AddressTable[ParamAt(zq::kParamFirs, kFirCentreToLeft)]),
            image.Immersive.FirTaps[kFirCentreToLeft]);
  EXPECT_EQ(reinterpret_cast<int32_t*>(high | image.AddressTable[zq::kParamItuDelay]), &image.Immersive.ItuDelay);
  for (uint32_t id = 0; id < zq::kParamCount; ++id) EXPECT_NE(image.AddressTable[id], 0u) << id;
}

TEST_F(ModuleConfigurationTest, SingleParameterWritesLandInTheirFields) {
  struct Case {
    uint32_t id;
    int32_t value;
    const int32_t* field;
  };
  ModuleImage& image = Image();
  const Case cases[] = {
      {zq::kParamImmersiveEnable, 1, &image.Immersive.Header.Enabled},
      {zq::kParamInputGain, 0x04000000, &image.Words.InputGain},
      {zq::kParamSoftMuteMinGain, 0x2D3F7D, &image.SoftMute.MinGain[0]},
      {zq::kParamSoftMuteRamp, 0x3ff000, &image.SoftMute.RampFactor[0]},
      {zq::kParamSpatialGains + 10, 0x12345600, &image.Immersive.SpatialGains[10]},
      {zq::kParamItuDelay, 55, &image.Immersive.ItuDelay},
      {zq::kParamInputLevelMeterL + 3, 77, &image.Words.MeterPeaks[3]},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Write(c.id, {c.value}), 0u);
    EXPECT_EQ(*c.field, c.value) << "ParamId " << c.id;
    EXPECT_EQ(Read(c.id), c.value) << "ParamId " << c.id;
  }
  EXPECT_EQ(image.Words.ParamBytesReceived, int32_t(4 * std::size(cases)));
}

TEST_F(ModuleConfigurationTest, TwoEntryBlockSetsGainAndDelayAndCountsValueBytesOnly) {
  ModuleImage& image = Image();
  EXPECT_EQ(Write(zq::kMultiParameterId,
                  {Header(zq::kParamSpatialGains, 2), 1, 0x10000000, Header(zq::kParamItuDelay, 1), 1, 40}),
            0u);
  EXPECT_EQ(image.Immersive.SpatialGains[0], 0x10000000);
  EXPECT_EQ(image.Immersive.ItuDelay, 40);
  EXPECT_EQ(image.Words.ParamBytesReceived, 8);
  // The first entry found the counter at 0 and started the clock; the second ended it.
  EXPECT_NE(image.Words.ParamBytesReceivedClockEnd, 0);
}

// The host's packer and the module's parser meet on one entry layout: every entry of a
// block the board link packs, the largest field included, lands where its ParamId says.
TEST_F(ModuleConfigurationTest, BlockPackedByTheBoardLinkLandsInEveryNamedField) {
  ModuleParamQueue queue;
  std::vector<int32_t> taps(kImmersiveFirTaps);
  for (int32_t i = 0; i < kImmersiveFirTaps; ++i) taps[static_cast<size_t>(i)] = 0x100 * (i + 1);
  QueueModuleParam(queue, ParamAt(kParamFirs, 5), 1000, std::make_shared<const std::vector<int32_t>>(taps));
  QueueModuleParam(queue, kParamIsEnabled, 3000, std::make_shared<const std::vector<int32_t>>(1, 1));
  QueueModuleParam(queue, ParamAt(kParamSpatialGains, kGainFinal), 1000,
                   std::make_shared<const std::vector<int32_t>>(1, 0x0ABCDE00));
  std::vector<int32_t> block(queue.size() * kParamEntryHeaderWords + taps.size() + 2);
  block.resize(static_cast<size_t>(PackParameterBlock(queue, block.data())));

  EXPECT_EQ(Write(kMultiParameterId, block), 0u);
  ModuleImage& image = Image();
  EXPECT_EQ(image.Words.IsEnabled, 1);
  EXPECT_EQ(image.Immersive.SpatialGains[kGainFinal], 0x0ABCDE00);
  EXPECT_EQ(std::vector<int32_t>(std::begin(image.Immersive.FirTaps[5]), std::end(image.Immersive.FirTaps[5])), taps);
  EXPECT_EQ(image.Words.ParamBytesReceived, int32_t(4 * (taps.size() + 2)));
}

TEST_F(ModuleConfigurationTest, ParamIdWithoutAddressIsCountedNotStored) {
  ModuleImage& image = Image();
  const ModuleImage before = image;
  EXPECT_EQ(Write(70, {0x5555}), 0u);
  EXPECT_EQ(Write(zq::kMultiParameterId, {Header(70, 2), 3, 1, 2, 3, Header(zq::kParamItuDelay, 1), 1, 9}), 0u);
  EXPECT_EQ(image.Words.ParamBytesReceived, 4 + 12 + 4);
  EXPECT_EQ(image.Immersive.ItuDelay, 9);  // the entry after the skipped one still lands
  EXPECT_EQ(std::memcmp(&before.Immersive.SpatialGains, &image.Immersive.SpatialGains,
                        sizeof image.Immersive.SpatialGains),
            0);
  EXPECT_EQ(Read(70), 0);
  EXPECT_EQ(image.Words.ParamBytesSent, 4);  // counted although nothing was copied
}

TEST_F(ModuleConfigurationTest, ReadReturnsOneWordAndSetsBothSizesToFour) {
  int32_t buffer[4] = {-1, -1, -1, -1};
  uint32_t total = 16;
  size_t size = 16;
  EXPECT_EQ(module_->GetConfiguration(zq::kParamModuleVersion, intel_adsp::FragmentPosition::Single, total,
                                      reinterpret_cast<uint8_t*>(buffer), size),
            0u);
  EXPECT_EQ(static_cast<uint32_t>(buffer[0]), 0x08130101u);
  EXPECT_EQ(buffer[1], -1);
  EXPECT_EQ(total, 4u);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(Image().Words.ParamBytesSent, 4);

  // A buffer without room for the word is left alone.
  size = 2;
  total = 2;
  buffer[0] = -1;
  module_->GetConfiguration(zq::kParamModuleVersion, intel_adsp::FragmentPosition::Single, total,
                            reinterpret_cast<uint8_t*>(buffer), size);
  EXPECT_EQ(buffer[0], -1);
  EXPECT_EQ(size, 4u);
}

// Values beyond a field's end are skipped (and counted), never stored into the fields
// behind it.
TEST_F(ModuleConfigurationTest, WritesAreCutAtTheEndOfTheirField) {
  ModuleImage& image = Image();
  std::vector<int32_t> many(200, 0x01000000);
  EXPECT_EQ(Write(zq::kParamInputGain, many), 0u);
  EXPECT_EQ(image.Words.InputGain, 0x01000000);
  EXPECT_EQ(image.Words.OutputLevel, 0x7fff0000);
  EXPECT_EQ(image.Words.OutputGain, 0x1fffffc0);
  EXPECT_EQ(image.Words.ParamBytesReceived, 800);

  std::vector<int32_t> block = {Header(zq::kParamFirs, 2), 200};
  for (int32_t i = 0; i < 200; ++i) block.push_back((i + 1) << 8);
  block.insert(block.end(), {Header(zq::kParamItuDelay, 1), 1, 12});
  EXPECT_EQ(Write(zq::kMultiParameterId, block), 0u);
  EXPECT_EQ(image.Immersive.FirTaps[0][127], 128 << 8);
  EXPECT_EQ(image.Immersive.FirTaps[1][0], 0x7fffff00);  // the next FIR is untouched
  EXPECT_EQ(image.Immersive.ItuDelay, 12);               // and the stream stays in step
  EXPECT_EQ(image.Words.ParamBytesReceived, 800 + 800 + 4);
}

TEST_F(ModuleConfigurationTest, MalformedFragmentsReadNothingBeyondTheirData) {
  ModuleImage& image = Image();
  // Six bytes for a one-word parameter: one word stored, the partial word ignored.
  const uint8_t six[6] = {0x00, 0x01, 0x00, 0x00, 0xAA, 0xBB};
  EXPECT_EQ(WriteBytes(zq::kParamItuDelay, six, sizeof six), 0u);
  EXPECT_EQ(image.Immersive.ItuDelay, 0x100);
  // A total size below one word with data present must not repeat forever.
  size_t responseSize = 0;
  const int32_t word = 3;
  EXPECT_EQ(module_->SetConfiguration(zq::kParamItuDelay, intel_adsp::FragmentPosition::Single, 2,
                                      reinterpret_cast<const uint8_t*>(&word), 4, nullptr, responseSize),
            0u);
  EXPECT_EQ(image.Immersive.ItuDelay, 0x100);
  // A block header cut short stores nothing.
  const int32_t header = Header(zq::kParamItuDelay, 1);
  EXPECT_EQ(WriteBytes(zq::kMultiParameterId, reinterpret_cast<const uint8_t*>(&header), 6), 0u);
  EXPECT_EQ(image.Immersive.ItuDelay, 0x100);
  // Later fragments of a write carry nothing that is stored.
  const int32_t later = 99;
  EXPECT_EQ(module_->SetConfiguration(zq::kParamItuDelay, intel_adsp::FragmentPosition::Last, 4,
                                      reinterpret_cast<const uint8_t*>(&later), 4, nullptr, responseSize),
            0u);
  EXPECT_EQ(image.Immersive.ItuDelay, 0x100);
}

TEST_F(ModuleConfigurationTest, ProcessingModesSwitchTheEnableWord) {
  int32_t mode = -1;
  module_->GetProcessingMode(mode);
  EXPECT_EQ(mode, 0);
  module_->SetProcessingMode(1);
  EXPECT_EQ(Image().Words.IsEnabled, 0);
  module_->SetProcessingMode(0);
  EXPECT_EQ(Image().Words.IsEnabled, 1);
  module_->SetProcessingMode(7);  // other modes only store themselves
  EXPECT_EQ(Image().Words.IsEnabled, 1);
  module_->GetProcessingMode(mode);
  EXPECT_EQ(mode, 7);
}

TEST(ModuleCycleCountTest, CountsTheLow32BitsAcrossAWrap) {
  struct Case {
    int64_t t0, t1;
    int32_t expected;
  };
  const Case cases[] = {
      {100, 350, 250},
      {0xFFFFFFF0LL, 0x100000010LL, 0x20},  // the low word wrapped: still exactly 32
      {0x1FFFFFFFFLL, 0x200000000LL, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ElapsedCycles(c.t0, c.t1), c.expected) << c.t0;
}

}  // namespace
}  // namespace zq::test
