// The emulated DSP behind the drivers' parameter properties: hand-written messages land
// in the module's fields, reads come back from them, malformed calls change nothing,
// and both transports talk to it through a control that forwards to it.
#include "emulated_dsp.h"

#include <gtest/gtest.h>

#include <vector>

#include "diag/comm_logger.h"
#include "module/module_image.h"
#include "transport/recording_ks_control.h"
#include "transport/audio_dsp_comm_acp.h"
#include "transport/audio_dsp_comm_isst.h"

namespace zq::test {
namespace {

using emulator::EmulatedDsp;
using emulator::ReadModuleField;
// The standard E_INVALIDARG code. Its top bit is set, so the cast gives the negative value that
// the calls return.
constexpr int32_t kInvalidArg = static_cast<int32_t>(0x80070057);

// PP set {BAE9CE37-AA99-4BC7-9BDF-4CBF3D23E1B9}, id 3, flags, pin 2, reserved, render
// flow, type 0, a module id, the parameter id and the flag byte: 73 bytes.
std::vector<uint8_t> PPProperty(uint32_t flags, uint32_t parameterId) {
  // The first three GUID fields are stored little-endian, so BAE9CE37 becomes 37 CE E9 BA, while
  // the last eight bytes keep their written order. Flags 1 reads and 2 writes in the tests below.
  return Concat({{0x37, 0xCE, 0xE9, 0xBA, 0x99, 0xAA, 0xC7, 0x4B, 0x9B, 0xDF, 0x4C, 0xBF, 0x3D, 0x23, 0xE1, 0xB9},
                 Le32(3), Le32(flags), Le32(2), Le32(0),
                 {0x7E, 0x2F, 0x8E, 0xC1, 0x3D, 0x93, 0x65, 0x49, 0xB7, 0xD1, 0x1E, 0xEF, 0x22, 0x8D, 0x2A, 0xF3},
                 Le32(0), std::vector<uint8_t>(16, 0x5A), Le32(parameterId), {0}});
}

// ACP set {8207FCBD-C81A-441B-96B5-4A0CF08665AD}, id 0, flags, module id, kind, parameter id.
std::vector<uint8_t> ACPProperty(uint32_t flags, uint32_t parameterId, uint32_t kind = 2) {
  // The parts add up to 16 + 4 + 4 + 16 + 4 + 4 = 48 bytes, the length the ACP calls pass. The
  // default kind 2 is the one accepted below; kind 0 is refused.
  return Concat({{0xBD, 0xFC, 0x07, 0x82, 0x1A, 0xC8, 0x1B, 0x44, 0x96, 0xB5, 0x4A, 0x0C, 0xF0, 0x86, 0x65, 0xAD},
                 Le32(0), Le32(flags),
                 {0x80, 0xB0, 0x7D, 0x2C, 0xDF, 0x64, 0x8C, 0x42, 0x9A, 0x56, 0x9E, 0xBA, 0xB6, 0x4F, 0xCA, 0xA2},
                 Le32(kind), Le32(parameterId)});
}

// Builds a full-length block with the size word and data in front and zeros behind. The content
// must not be longer than length, since the copy does not check.
std::vector<uint8_t> Block(size_t length, const std::vector<uint8_t>& sizeAndData) {
  std::vector<uint8_t> block(length, 0);
  std::copy(sizeAndData.begin(), sizeAndData.end(), block.begin());
  return block;
}

// Reads the module directly and not through a property call, so a write can be checked without
// relying on the read path. A failed read marks the test as failed and gives 0.
int32_t Field(uint32_t paramId, uint32_t index = 0) {
  int32_t value = 0;
  EXPECT_TRUE(ReadModuleField(paramId, index, value));
  return value;
}

class EmulatedDspTest : public ::testing::Test {
 protected:
  // ReadModuleField takes no DSP object, so the fields it reads are shared beyond dsp_. The reset
  // keeps one test's writes and counts out of the next.
  void SetUp() override { dsp_.Reset(); }
  EmulatedDsp dsp_;
};

TEST_F(EmulatedDspTest, PPWriteOfAMultiParameterBlockLandsInTheModuleFields) {
  // Two entries: spatial gain g0 (ParamId 44) = 0x10000000, ITU delay (68) = 12.
  const std::vector<uint8_t> property = PPProperty(2, 4096);
  // The size word 24 covers six words of four bytes. The low half of each entry's first word is
  // the parameter id: 0x2C is 44 and 0x44 is 68. Parameter id 4096 in the property marks a block
  // of several parameters.
  std::vector<uint8_t> block = Block(64004, Concat({Le32(24), Le32(0x0002002C), Le32(1), Le32(0x10000000),
                                                    Le32(0x00010044), Le32(1), Le32(12)}));
  uint32_t returned = 99;
  EXPECT_EQ(dsp_.PPParameter(property.data(), 73, block.data(), 64004, &returned), 0);
  EXPECT_EQ(Field(44), 0x10000000);
  EXPECT_EQ(Field(68), 12);
  EXPECT_EQ(Field(20), 8);  // ParamBytesReceived: the value bytes
  EXPECT_EQ(dsp_.Statistics().parameterBlocks, 1u);
  // Counts all 24 bytes of the block, headers included, while field 20 above counts the two values
  // only, 2 * 4 = 8.
  EXPECT_EQ(dsp_.Statistics().parameterBytes, 24u);
}

TEST_F(EmulatedDspTest, PPReadFillsTheBlockFromTheModuleAndKeepsTheAskedSize) {
  const std::vector<uint8_t> property = PPProperty(1, 8);
  // For a read, the leading word carries the number of bytes asked for.
  std::vector<uint8_t> block = Block(64004, Le32(8));
  uint32_t returned = 0;
  EXPECT_EQ(dsp_.PPParameter(property.data(), 73, block.data(), 64004, &returned), 0);
  // The size word stays 8, and the eight bytes after it are two little-endian words, 0x08130101
  // and 0.
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 12),
            (std::vector<uint8_t>{8, 0, 0, 0, 0x01, 0x01, 0x13, 0x08, 0, 0, 0, 0}));
  // The returned count is the whole block, not the 12 bytes that carry the answer.
  EXPECT_EQ(returned, 64004u);
  EXPECT_EQ(dsp_.Statistics().parameterReads, 1u);
}

TEST_F(EmulatedDspTest, ACPWriteAndReadOfOneParameter) {
  std::vector<uint8_t> block = Block(4096, Concat({Le32(4), Le32(0x0C000000)}));  // OutputGain (2)
  uint32_t returned = 0;
  // The temporary property vector lives until the end of the full expression, so its pointer stays
  // valid during the call.
  EXPECT_EQ(dsp_.ACPParameter(ACPProperty(2, 2).data(), 48, block.data(), 4096, &returned), 0);
  EXPECT_EQ(Field(2), 0x0C000000);

  // Asks for 16 bytes although the parameter is one word. Here the size word is rewritten to the 4
  // bytes answered, where the PP read above keeps the size asked for.
  std::vector<uint8_t> answer = Block(4096, Le32(16));
  EXPECT_EQ(dsp_.ACPParameter(ACPProperty(1, 2).data(), 48, answer.data(), 4096, &returned), 0);
  EXPECT_EQ(std::vector<uint8_t>(answer.begin(), answer.begin() + 8),
            (std::vector<uint8_t>{4, 0, 0, 0, 0x00, 0x00, 0x00, 0x0C}));  // the module answers one word
}

// Each call spoils one thing in an otherwise valid write: a length, the data pointer, the size
// word, the flags or the kind.
TEST_F(EmulatedDspTest, MalformedCallsAreRefusedAndChangeNothing) {
  const int32_t before = Field(2);
  std::vector<uint8_t> pp = Block(64004, Concat({Le32(4), Le32(0x01234567)}));
  std::vector<uint8_t> acp = Block(4096, Concat({Le32(4), Le32(0x01234567)}));
  // One byte too many: a 64004-byte block has 64000 bytes left after its size word. In the same
  // way 4093 exceeds the 4092 bytes of an ACP block.
  std::vector<uint8_t> ppTooBig = Block(64004, Concat({Le32(64001), Le32(0x01234567)}));
  std::vector<uint8_t> acpTooBig = Block(4096, Concat({Le32(4093), Le32(0x01234567)}));
  uint32_t returned = 0;
  EXPECT_EQ(dsp_.PPParameter(PPProperty(2, 2).data(), 72, pp.data(), 64004, &returned), kInvalidArg);
  EXPECT_EQ(dsp_.PPParameter(PPProperty(2, 2).data(), 73, pp.data(), 64003, &returned), kInvalidArg);
  EXPECT_EQ(dsp_.PPParameter(PPProperty(2, 2).data(), 73, nullptr, 64004, &returned), kInvalidArg);
  EXPECT_EQ(dsp_.PPParameter(PPProperty(2, 2).data(), 73, ppTooBig.data(), 64004, &returned), kInvalidArg);
  // Flags 3 is neither the read value 1 nor the write value 2.
  EXPECT_EQ(dsp_.PPParameter(PPProperty(3, 2).data(), 73, pp.data(), 64004, &returned), kInvalidArg);
  EXPECT_EQ(dsp_.ACPParameter(ACPProperty(2, 2).data(), 47, acp.data(), 4096, &returned), kInvalidArg);
  EXPECT_EQ(dsp_.ACPParameter(ACPProperty(2, 2).data(), 48, acp.data(), 4095, &returned), kInvalidArg);
  EXPECT_EQ(dsp_.ACPParameter(ACPProperty(2, 2, 0).data(), 48, acp.data(), 4096, &returned), kInvalidArg);
  EXPECT_EQ(dsp_.ACPParameter(ACPProperty(2, 2).data(), 48, acpTooBig.data(), 4096, &returned), kInvalidArg);
  // Every refused block carried 0x01234567 for parameter 2, so a write that got through would show
  // here.
  EXPECT_EQ(Field(2), before);
  EXPECT_EQ(dsp_.Statistics().parameterBlocks, 0u);
}

TEST_F(EmulatedDspTest, OffloadPinRunsTheFramesThroughTheModule) {
  // Two stereo frames of 24-bit samples in the upper bits of 32-bit words. The negative sample is
  // multiplied because shifting a negative value left was undefined before C++20. For 0x100000,
  // which is 1048576, a loss of 2^-15 is 32, within the tolerance of 40 below.
  const std::vector<int32_t> in = {0x100000 << 8, -0x100000 * 256, 0x2000 << 8, 0};
  std::vector<int32_t> out(4, 0);
  EXPECT_EQ(dsp_.ProcessOffload(in.data(), out.data(), 2), 0);
  EXPECT_EQ(Field(10), 2);  // DSPFrameCount
  // The defaults give the input back to within the output level's 2^-15 below 4.0.
  EXPECT_NEAR(out[0] >> 8, in[0] >> 8, 40);
  EXPECT_NE(out[0], 0);
  EXPECT_EQ(dsp_.Statistics().offloadFrames, 2u);
}

// A control that hands the parameter properties to the emulated DSP, as the driver does.
class ForwardingControl final : public platform::KsControl {
 public:
  // Keeps a reference only, so the DSP must outlive the control.
  explicit ForwardingControl(EmulatedDsp& dsp) : dsp_(dsp) {}
  uint32_t AddRef() override { return ++references; }
  // Counts without ever deleting, because the test keeps the control on the stack.
  uint32_t Release() override { return --references; }
  platform::HResult KsProperty(const void* property, uint32_t length, void* data, uint32_t dataLength,
                               uint32_t* returned) override {
    // The property length alone selects the layout: 73 bytes is PP, and every other length goes to
    // ACP, which checks it itself.
    return length == 73 ? dsp_.PPParameter(property, length, data, dataLength, returned)
                        : dsp_.ACPParameter(property, length, data, dataLength, returned);
  }
  uint32_t references = 1;

 private:
  EmulatedDsp& dsp_;
};

TEST_F(EmulatedDspTest, BothTransportsReachTheModuleThroughTheSharedLayouts) {
  ForwardingControl control(dsp_);
  // One reference for the test and one for each of the two transports that attach the control.
  control.references = 3;
  platform::TopologyRef<platform::KsControl> ref;
  ref.Attach(&control);
  AudioDspCommEx_ACP acp(nullptr, std::move(ref), std::make_unique<AudioDspCommLogger>(nullptr, 3));
  auto link = std::make_unique<IsstDriverLink>();
  link->ksControl.Attach(&control);
  AudioDspCommEx_iSST isst(nullptr, std::move(link), std::make_unique<AudioDspCommLogger>(nullptr, 3));

  // Same entry layout as in the PP test: the low half of the first word is parameter 5, and the
  // value is the third word.
  const int32_t acpBlock[] = {(1 << 16) | 5, 1, 0x1A000000};  // OutputLevel
  EXPECT_EQ(acp.SetParameters(4096, acpBlock, sizeof acpBlock), 0);
  const int32_t isstBlock[] = {(1 << 16) | 1, 1, 0x04000000};  // InputGain
  EXPECT_EQ(isst.SetParameters(4096, isstBlock, sizeof isstBlock), 0);
  EXPECT_EQ(Field(5), 0x1A000000);
  EXPECT_EQ(Field(1), 0x04000000);
  int32_t value = 0;
  // The reads are crossed: each transport fetches the value the other one wrote, which shows that
  // both reach the same module.
  EXPECT_EQ(acp.GetParameters(1, &value, 4), 0);
  EXPECT_EQ(value, 0x04000000);
  EXPECT_EQ(isst.GetParameters(5, &value, 4), 0);
  EXPECT_EQ(value, 0x1A000000);
}

}  // namespace
}  // namespace zq::test
