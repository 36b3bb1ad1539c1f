// The three discovery messages and the audio engine query, byte for byte as the
// driver receives them, against bytes written out by hand.
#include <cstring>

#include "discovery_fixture.h"
#include "transport/ks_messages.h"

namespace zq::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The property bytes of the calls of one property set and id, in call order.
std::vector<audiodriver::KsCall> CallsOf(const SearchRun& run, const Bytes& setAndId) {
  std::vector<audiodriver::KsCall> calls;
  for (const audiodriver::KsCall& call : run.ksCalls) {
    if (call.property.size() >= setAndId.size() && std::equal(setAndId.begin(), setAndId.end(), call.property.begin())) {
      calls.push_back(call);
    }
  }
  return calls;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const Bytes kPPSet{0x37, 0xCE, 0xE9, 0xBA, 0x99, 0xAA, 0xC7, 0x4B, 0x9B, 0xDF, 0x4C, 0xBF, 0x3D, 0x23, 0xE1, 0xB9};
const Bytes kACPSet{0xBD, 0xFC, 0x07, 0x82, 0x1A, 0xC8, 0x1B, 0x44, 0x96, 0xB5, 0x4A, 0x0C, 0xF0, 0x86, 0x65, 0xAD};
const Bytes kEngineSet{0xDC, 0x82, 0x2F, 0x3A, 0x6F, 0x88, 0xAA, 0x4B, 0x9E, 0xB4, 0x08, 0x2B, 0x90, 0x25, 0xC5, 0x36};
const Bytes kRenderFlowId{0x7E, 0x2F, 0x8E, 0xC1, 0x3D, 0x93, 0x65, 0x49, 0xB7, 0xD1, 0x1E, 0xEF, 0x22, 0x8D, 0x2A, 0xF3};
const Bytes kModuleBytes{0x92, 0xA0, 0xD8, 0x87, 0x7A, 0x04, 0x09, 0x44, 0x82, 0x55, 0xF0, 0x89, 0x0C, 0xF2, 0xE8, 0xDB};
const Bytes kGet{0x01, 0x00, 0x00, 0x00};
const Bytes kZero4{0x00, 0x00, 0x00, 0x00};

TEST(KsMessageLayout, PPHeaderFieldsSitWhereTheDriverReadsThem) {
  ks::PPPropertyHeader header{};
  header.property = {ks::kPPPropertySet, ks::kPPParameter, ks::kPropertySet};
  header.pinId = 0x04030201;
  header.dataFlowId = ks::kCaptureDataFlowId;
  header.moduleType = 2;
  header.moduleId = kModule;
  ks::PPParameterProperty message{header, 0x1000, 0};
  Bytes bytes(sizeof message);
  std::memcpy(bytes.data(), &message, sizeof message);
  const Bytes expected = Concat({kPPSet, {0x03, 0, 0, 0}, {0x02, 0, 0, 0}, {0x01, 0x02, 0x03, 0x04}, kZero4,
                                 {0xF9, 0xAB, 0x7D, 0xAA, 0xC6, 0x0D, 0x30, 0x45, 0xAB, 0xFD, 0xB6, 0xDE, 0xD1, 0x3C, 0x20, 0x09},
                                 {0x02, 0, 0, 0}, kModuleBytes, {0x00, 0x10, 0x00, 0x00}, {0x00}});
  EXPECT_EQ(bytes, expected);
}

class DiscoveryMessages : public DiscoveryTest {};

TEST_F(DiscoveryMessages, VersionQueryIsTheFirst32BytesWithTheProbedPin) {
  const SearchRun run = Search(LaptopTopology());
  const auto calls = CallsOf(run, Concat({kPPSet, kZero4}));
  ASSERT_EQ(calls.size(), 2u);  // pins 0 and 1
  EXPECT_EQ(calls[1].property, Concat({kPPSet, kZero4, kGet, {0x01, 0, 0, 0}, kZero4}));
  EXPECT_EQ(calls[1].dataLength, 5u);
}

TEST_F(DiscoveryMessages, ModuleListQueryCarriesTheRenderIdWhateverTheEndpointsFlow) {
  json topology = LaptopTopology();
  PinOf(topology, 4) = {{"id", 4}, {"version", 1}, {"modules", {ModuleEntry(kModuleText)}}};
  for (const int32_t flow : {0, 1}) {
    SCOPED_TRACE(flow);
    const SearchRun run = Search(topology, flow);
    ASSERT_EQ(run.result, 0);
    const Bytes pin{static_cast<uint8_t>(flow == 1 ? 4 : 1), 0, 0, 0};
    const Bytes expected = Concat({kPPSet, {0x01, 0, 0, 0}, kGet, pin, kZero4, kRenderFlowId});
    const auto calls = CallsOf(run, Concat({kPPSet, {0x01, 0, 0, 0}}));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].property, expected);
    EXPECT_EQ(calls[0].dataLength, 0u) << "the first call only asks for the size";
    EXPECT_EQ(calls[1].property, expected);
    EXPECT_EQ(calls[1].dataLength, 8u + 148u);
    EXPECT_EQ(calls[1].bytesReturned, 8u + 148u);
  }
}

TEST_F(DiscoveryMessages, AcpStatusQueryNamesTheModuleAndNoPin) {
  json topology = LaptopTopology();
  DeviceOf(topology, "wave")["acpModules"] = {kModuleText};
  const SearchRun run = Search(topology, 0, DspModuleProbe::ACP);
  ASSERT_EQ(run.result, 0);
  const auto calls = CallsOf(run, kACPSet);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].property, Concat({kACPSet, {0x01, 0, 0, 0}, kGet, kModuleBytes, kZero4, kZero4}));
  EXPECT_EQ(calls[0].dataLength, 1024u);
  EXPECT_EQ(run.pinId, 0u) << "the lowest pin of the set";
}

TEST_F(DiscoveryMessages, AudioEngineDescriptorIsANodePropertyOfTheConnectorsLocalId) {
  json topology = LaptopTopology();
  PartOf(topology, "wave", "host_pin")["localId"] = "0x1A0005";
  const SearchRun run = Search(topology);
  const auto calls = CallsOf(run, kEngineSet);
  ASSERT_EQ(calls.size(), 2u);  // the topology filter's (unanswered), then the wave filter's
  EXPECT_EQ(calls[1].filter, "wave");
  EXPECT_EQ(calls[1].property, Concat({kEngineSet, {0x06, 0, 0, 0}, {0x01, 0, 0, 0x10}, {0x05, 0, 0, 0}, kZero4}));
  EXPECT_EQ(calls[1].dataLength, 12u);
}

}  // namespace
}  // namespace zq::test
