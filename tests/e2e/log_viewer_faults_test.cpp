// The log viewer is a separate program the library does not control: it may stall
// or vanish while an APO host logs. Logging goes on without it, and the audio thread,
// which never logs and takes no lock, keeps running whatever the viewer does.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/log_viewer.h"
#include "support/test_environment.h"
#include "zelkav_library.h"

namespace zq {
namespace {

using namespace std::chrono_literals;

// Waits until `counter` has moved past `from` (false after `limit`).
bool AdvancesPast(const std::atomic<int64_t>& counter, int64_t from, std::chrono::milliseconds limit = 20000ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (counter.load() <= from) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class LogViewerFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib_.loaded());
    viewer_ = test::StartLogViewer(0);
    ASSERT_FALSE(HasFailure());
    ::testing::internal::CaptureStderr();  // the debugger output
    graph_ =
        lib_.Initialize(0, "iSST", "", nullptr, nullptr, ZQDSPAPI_HOST_APO);  // the APO host: logging on with a viewer
    ASSERT_NE(graph_, nullptr);
    lib_.CreateComponent(graph_, 0, 0, 48000, 48000);
    audio_ = std::thread([this] { AudioThread(); });
  }
  void TearDown() override {
    stopControl_ = stopAudio_ = true;
    if (control_.joinable()) control_.join();
    if (audio_.joinable()) audio_.join();
    if (graph_) {
      lib_.DisposeComponent(graph_, 0, 0);
      lib_.Free(graph_);
    }
    ::testing::internal::GetCapturedStderr();
  }

  void AudioThread() {
    std::vector<int32_t> left(480, 0x100000), right(480, -0x100000);
    int32_t* channels[2] = {left.data(), right.data()};
    ZQBufferList buffers{channels};
    while (!stopAudio_) {
      ZQStreamFormat in{2, 3, 480, 48000, {0, 1}, {0, 1}}, out = in;
      lib_.Process(graph_, &buffers, &in, &out);
      ++audioBlocks_;
    }
  }
  // Traced calls: every one writes its scope lines to the viewer's pipe.
  void StartControlThread() {
    control_ = std::thread([this] {
      const float on = 1.0f;
      while (!stopControl_) {
        lib_.SetParameter(graph_, 0, ZQ_IMMERSIVE_ENABLE, 0, reinterpret_cast<const uint8_t*>(&on), sizeof on);
        ++controlCalls_;
      }
    });
  }

  test::TempDir pipes_;
  test::ScopedEnv pipeDir_{"ZQ_PIPE_DIR", pipes_.path()};
  test::TestRegistry registry_;
  test::ZelkavLibrary lib_;
  std::unique_ptr<test::ChildProcess> viewer_;
  void* graph_ = nullptr;
  std::thread audio_, control_;
  std::atomic<bool> stopAudio_{false}, stopControl_{false};
  std::atomic<int64_t> audioBlocks_{0}, controlCalls_{0};
};

TEST_F(LogViewerFaultsTest, ViewerThatVanishesLeavesLoggingGoingAndAudioRunning) {
  StartControlThread();
  ASSERT_TRUE(AdvancesPast(controlCalls_, 200));
  ASSERT_EQ(kill(viewer_->pid(), SIGKILL), 0);
  viewer_->Wait();
  // The pipe is broken now: writes fail at once (no SIGPIPE ends the host), the
  // debugger output still gets every line, and both threads go on.
  const int64_t calls = controlCalls_, blocks = audioBlocks_;
  EXPECT_TRUE(AdvancesPast(controlCalls_, calls + 200)) << "logging calls stopped after the viewer died";
  EXPECT_TRUE(AdvancesPast(audioBlocks_, blocks + 50)) << "the audio thread stopped after the viewer died";
  stopControl_ = true;
  control_.join();
  const std::string debugOutput = ::testing::internal::GetCapturedStderr();
  ::testing::internal::CaptureStderr();
  EXPECT_NE(debugOutput.rfind("ZQDSPAPI_SetParameter"), std::string::npos);
}

// A viewer stopped by a signal (SIGSTOP, as a debugger stops it) fills the pipe:
// logging calls go on, their lines dropped, and so does the audio thread. A viewer that
// dies while stopped leaves the writes failing at once.
TEST_F(LogViewerFaultsTest, StoppedViewerHoldsNeitherTheLoggingThreadNorTheAudioThread) {
  ASSERT_EQ(kill(viewer_->pid(), SIGSTOP), 0);
  StartControlThread();
  // Far more lines than the pipe holds (two per call).
  EXPECT_TRUE(AdvancesPast(controlCalls_, 5000)) << "the logging calls wait for the stopped viewer";
  const int64_t blocks = audioBlocks_;
  EXPECT_TRUE(AdvancesPast(audioBlocks_, blocks + 100)) << "the audio thread waits for the stopped viewer";
  ASSERT_EQ(kill(viewer_->pid(), SIGKILL), 0);
  viewer_->Wait();
  const int64_t calls = controlCalls_;
  EXPECT_TRUE(AdvancesPast(controlCalls_, calls + 100)) << "logging stopped after the viewer died";
}

}  // namespace
}  // namespace zq
