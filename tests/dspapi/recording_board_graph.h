#pragma once
// A graph with a running board link on the iSST platform, its transport a recording
// one that answers the module version 1.1.19.8 (every catalogue index has an address).
#include <gtest/gtest.h>

#include <memory>

#include "boardlink/recording_transport.h"
#include "diag/comm_logger.h"
#include "dspapi/audio_graph.h"
#include "support/test_environment.h"
#include "transport/transport_factory.h"

namespace zq::test {

class RecordingBoardGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::weak_ptr<TransportLog> weak = log_;
    SetTransportConstructor([weak](const TransportRequest&, std::unique_ptr<AudioDspCommLogger>) {
      return std::unique_ptr<IAudioDspCommEx>(std::make_unique<RecordingTransport>(weak.lock()));
    });
    log_->AnswerVersion(1, 1, 19, 8);
    graph_ = InitializeGraph(ZQDSPAPI_FLAG_HARDWARE, "iSST", "", nullptr, nullptr, 3);
    ASSERT_TRUE(graph_->Board.ready);
    ASSERT_NE(graph_->Board.transport, nullptr);
  }
  void TearDown() override {
    log_->OpenGate();  // a thread a test held at the gate must get out to be released
    FreeGraph(graph_);
    SetTransportConstructor({});
  }

  TestRegistry registry_;
  ScopedEnv vendor_{"ZQ_CPU_VENDOR", "GenuineIntel"};
  std::shared_ptr<TransportLog> log_ = std::make_shared<TransportLog>();
  AudioGraph* graph_ = nullptr;
};

}  // namespace zq::test
