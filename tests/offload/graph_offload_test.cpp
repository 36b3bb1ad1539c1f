// A graph with Hardware set on the emulated driver, in process: the board link finds
// the module on either platform, its thread sends what the host sets, and reads come
// back from the emulated DSP. The Windows build runs this with its own threads, events
// and GUID parser, the emulated driver standing in for Core Audio.
#include <fstream>

#include "boardlink/hifi2_board.h"
#include "dspapi/audio_graph.h"
#include "dspapi/components.h"
#include "dspapi/parameters.h"
#include "dspapi/read_write_data.h"
#include "emulated_dsp_fixture.h"

namespace zq::test {
namespace {

// Param: true for the ACP platform (an AMD processor), false for iSST.
class GraphOffloadTest : public EmulatedDspTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    EmulatedDspTest::SetUp();
    std::ofstream(TopologyFile(), std::ios::binary | std::ios::trunc) << topology_.dump(2);
  }

  ScopedEnv topologyEnv_{audiodriver::kTopologyVariable, TopologyFile()};
  ScopedEnv vendorEnv_{"ZQ_CPU_VENDOR", GetParam() ? "AuthenticAMD" : "GenuineIntel"};
  TestRegistry registry_;
};

TEST_P(GraphOffloadTest, ValuesTheHostSetsReachTheModuleAndReadBack) {
  AudioGraph* graph = InitializeGraph(ZQDSPAPI_FLAG_HARDWARE, "iSST", "oepid:{0.0.0.00000000}.{5d1f3c2a-7e44-4b8a-9c61-2f0a7d8e4b11}",
                                      nullptr, nullptr, 2);
  ASSERT_NE(graph, nullptr);
  ASSERT_TRUE(graph->Board.ready);
  const float level = 0.5f;
  SetParameter(graph, 0, ZQ_PARAM_OUTPUT_LEVEL, 0, reinterpret_cast<const uint8_t*>(&level), 4);
  EXPECT_EQ(WaitForField(5, 0x40000000), 0x40000000);  // OutputLevel: FloatToQ23 of 0.5
  int32_t version = 0;
  EXPECT_EQ(ReadWriteData(graph, 0, ZQ_DATA_MODULE_VERSION, nullptr, 0, reinterpret_cast<uint8_t*>(&version)), 4);
  EXPECT_EQ(version, 0x08130101);
  // The platform's own parameter message carried them (ACP 4096-byte blocks, PP 64004).
  const uint32_t blockBytes = GetParam() ? 4096u : 64004u;
  int blocks = 0;
  for (const audiodriver::KsCall& call : audiodriver::KsCalls()) {
    if (call.dataLength == 4096u || call.dataLength == 64004u) {
      EXPECT_EQ(call.dataLength, blockBytes);
      ++blocks;
    }
  }
  EXPECT_GT(blocks, 0);
  FreeGraph(graph);
  EXPECT_EQ(audiodriver::LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Platforms, GraphOffloadTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Acp" : "Isst"; });

}  // namespace
}  // namespace zq::test
