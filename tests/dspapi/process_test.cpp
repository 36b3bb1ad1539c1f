#include "dspapi/process.h"

#include "dspapi/components.h"
#include "effect/sample_helpers.h"
#include "graph_fixture.h"
#include "swapping_transport.h"

namespace zq {
namespace {

class ProcessTest : public test::GraphFixture {
 protected:
  void Run() { ProcessGraph(graph_, &buffers_, &input_, &output_); }
};

TEST_F(ProcessTest, HardwareAndBypassLeaveSamplesBitForBit) {
  for (int mode = 0; mode < 2; ++mode) {
    Fill(64, 0x12345678);
    left_[1] = -1;
    graph_->Hardware = mode == 0;
    graph_->BypassAll = mode == 1;
    Run();
    EXPECT_EQ(left_[0], 0x12345678) << mode;
    EXPECT_EQ(left_[1], -1) << mode;
    EXPECT_EQ(right_[63], 0x12345678) << mode;
  }
}

TEST_F(ProcessTest, DisabledPaths) {
  graph_->IsEnabled = 0;
  graph_->NoBulkCut = 1;
  Fill(4, 0x12345677);
  right_[0] = -0x12345677;
  Run();
  EXPECT_EQ(left_[0], 0x12345674) << "only the two lowest bits are lost";
  EXPECT_EQ(right_[0], -0x12345678);

  graph_->NoBulkCut = 0;
  Fill(4, 0x10000000);
  Run();
  int32_t expected = 0x10000000;
  ScaleBlock(&expected, &expected, 1, kInitialBulkCut);
  EXPECT_EQ(left_[0], (expected >> 2) * 4);
  EXPECT_NEAR(left_[0] / double(0x10000000), 0.57543993, 1e-6);
}

TEST_F(ProcessTest, EnabledWithoutComponentHalvesWithDefaultGains) {
  Fill(8, 0x10000000);
  left_[1] = -0x7FFFFF00;
  Run();
  EXPECT_EQ(left_[0], 0x08000000);
  EXPECT_EQ(left_[1], -0x40000000) << "-0x7FFFFF00 / 8 rounds to -0x10000000 in 24 bits";
}

TEST_F(ProcessTest, ComponentZeroRunsBetweenTheGains) {
  CreateComponent(graph_, test::kFakeComponentType, 0, 48000, 48000);
  Fill(8, 0x10000000);
  Run();
  // x 0.125, + one step from the component, x 1.0, x 4.
  EXPECT_EQ(left_[0], (0x02000000 + 0x100) * 4);
  EXPECT_EQ(right_[0], 0x08000000);
  auto* fake = test::AsFake(graph_->ComponentSlots[0]);
  EXPECT_EQ(fake->processCalls, 1);
  EXPECT_EQ(fake->lastBypass, 0);

  Fill(0, 0);
  Run();
  EXPECT_EQ(fake->processCalls, 2) << "a buffer of 0 frames still reaches component 0";

  graph_->ComponentSlots[0]->Enabled = 0;
  Fill(8, 0x10000000);
  Run();
  EXPECT_EQ(left_[0], 0x08000000);
  EXPECT_EQ(fake->processCalls, 2);
  DisposeComponent(graph_, test::kFakeComponentType, 0);
}

TEST_F(ProcessTest, LongBuffersReachTheComponentInPiecesOf512) {
  CreateComponent(graph_, test::kFakeComponentType, 0, 48000, 48000);
  Fill(1300, 0x10000000);
  Run();
  auto* fake = test::AsFake(graph_->ComponentSlots[0]);
  EXPECT_EQ(fake->processCalls, 3);
  EXPECT_EQ(fake->framesSeen, 1300);
  EXPECT_EQ(fake->largestPiece, 512);
  for (int i : {0, 511, 512, 1299}) EXPECT_EQ(left_[i], (0x02000000 + 0x100) * 4) << i;
  DisposeComponent(graph_, test::kFakeComponentType, 0);
}

TEST(FinalStageTest, MultipliesByFourWithSaturation) {
  struct Case {
    int32_t in, out;
  };
  for (const Case& c : {Case{0x20000000, 0x7FFFFFFF}, Case{0x1FFFFFFF, 0x7FFFFFFC}, Case{-0x20000000, INT32_MIN},
                        Case{-0x20000001, INT32_MIN}, Case{INT32_MAX, INT32_MAX}, Case{INT32_MIN, INT32_MIN},
                        Case{5, 20}, Case{0, 0}}) {
    int32_t x = c.in;
    FinalStage(&x, 1);
    EXPECT_EQ(x, c.out) << c.in;
  }
}

TEST_F(ProcessTest, SimulationPathSendsFramesThroughTheTransportInPieces) {
  test::SwappingTransport transport;
  graph_->Board.transport = &transport;
  graph_->Simulation = 1;
  graph_->IsEnabled = 0;  // gains and flags do not apply on this path
  Fill(1100, 0);
  for (int i = 0; i < 1100; ++i) {
    left_[i] = i;
    right_[i] = -i;
  }
  Run();
  EXPECT_EQ(transport.calls, (std::vector<uint32_t>{512, 512, 76}));
  EXPECT_EQ(left_[1099], -1099);
  EXPECT_EQ(right_[700], 700);

  Fill(0, 0);
  Run();
  EXPECT_EQ(transport.calls.back(), 0u) << "a buffer of 0 frames still reaches the transport";

  graph_->Board.platform = kPlatformRtkUsb;  // simulation needs the iSST platform
  Fill(2, 0x10000000);
  Run();
  EXPECT_EQ(transport.calls.size(), 4u);
  graph_->Board.transport = nullptr;
}

TEST_F(ProcessTest, MissingBuffersAndNegativeCountsAreHarmless) {
  Fill(4, 0x10000000);
  ProcessGraph(graph_, nullptr, &input_, &output_);
  ProcessGraph(graph_, &buffers_, nullptr, &output_);
  ProcessGraph(nullptr, &buffers_, &input_, &output_);
  channels_[1] = nullptr;
  Run();
  EXPECT_EQ(left_[0], 0x10000000);
  channels_[1] = right_.data();
  output_.FrameCount = -5;
  Run();
  EXPECT_EQ(left_[0], 0x10000000);
  EXPECT_EQ(graph_->ProcessBusy.load(), 0);
}

}  // namespace
}  // namespace zq
