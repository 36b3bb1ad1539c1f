// The board link's life on one board, as the POSIX build sees it: set up again after a
// release, and set up when the system refuses the parameterization thread.
#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "board_fixture.h"
#include "boardlink/board_runtime.h"
#include "boardlink/dsp_version.h"

namespace zq::test {
namespace {

// True once a parameter block holding catalogue index `index` was sent after the
// first `after` sends (bounded wait: the transport may still be receiving it).
bool IndexArrives(TransportLog& log, size_t after, int32_t index) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    const std::vector<SentBlock> sends = log.Sends();
    for (size_t i = after; i < sends.size(); ++i) {
      for (const BlockEntry& entry : ParseBlock(sends[i].words)) {
        if (entry.index == index) return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// Free stops the thread but leaves the transport to the board's owner; a board set up
// again keeps that transport (no second search for the module) and its new thread
// sends through it.
TEST(BoardLifecycle, InitialisingAgainAfterFreeKeepsTheLoadedModule) {
  TestBoard t(kPlatformIsst, true);
  t.log->AnswerVersion(1, 1, 19, 8);
  ::testing::internal::CaptureStderr();
  t.Initialize(nullptr, 3);
  IAudioDspCommEx* transport = t.board.transport;
  t.Free();
  const bool released = t.board.runtime == nullptr;
  t.Initialize(nullptr, 3);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(transport, nullptr);
  EXPECT_TRUE(released);
  EXPECT_EQ(CountOccurrences(logged, "DSP module is already loaded."), 1) << logged;
  EXPECT_EQ(CountOccurrences(logged, "Loading iSST module with ID = "), 1);
  EXPECT_EQ(t.log->constructed, 1);
  EXPECT_EQ(t.board.transport, transport);
  ASSERT_TRUE(t.board.ready);
  EXPECT_EQ(t.board.paramTable->version, PackVersion(1, 1, 19, 8)) << "the addresses come from the kept module";

  const size_t sentBefore = t.log->Sends().size();
  t.Write(2, {0x1234});
  EXPECT_TRUE(IndexArrives(*t.log, sentBefore, 2)) << "the new thread sends through the kept transport";
}

// Makes every new thread ask for more stack than the address space holds, so that
// the system refuses to create it; restored on destruction.
class ThreadsRefused {
 public:
  ThreadsRefused() {
    pthread_getattr_default_np(&saved_);
    pthread_attr_t huge;
    pthread_getattr_default_np(&huge);
    pthread_attr_setstacksize(&huge, size_t{1} << 46);
    pthread_setattr_default_np(&huge);
    pthread_attr_destroy(&huge);
    try {
      std::thread probe([] {});
      probe.join();
    } catch (const std::system_error&) {
      effective_ = true;
    }
  }
  ~ThreadsRefused() {
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }
  bool effective() const { return effective_; }

 private:
  pthread_attr_t saved_;
  bool effective_ = false;
};

// Without its thread the board link is set up but not ready: values written are
// kept, nothing waits for them, and the release does not wait for a thread either.
TEST(BoardLifecycle, ThreadThatCannotStartLeavesTheBoardNotReady) {
  TestBoard t;
  t.log->AnswerVersion(1, 1, 19, 8);
  {
    ThreadsRefused refused;
    if (!refused.effective()) GTEST_SKIP() << "this process starts threads whatever their stack size";
    t.Initialize(nullptr, 3);
  }
  ASSERT_NE(t.board.runtime, nullptr);
  EXPECT_EQ(t.board.runtime->thread, nullptr);
  EXPECT_FALSE(t.board.ready);
  EXPECT_NE(t.board.transport, nullptr) << "the module was loaded before the thread";
  t.Write(2, {1});
  EXPECT_FALSE(HiFi2_Board_WaitSent(&t.board, 0.05f)) << "no thread takes the value";
  const auto start = std::chrono::steady_clock::now();
  t.Free();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(t.board.runtime, nullptr);
  EXPECT_TRUE(t.Reports().empty());
}

}  // namespace
}  // namespace zq::test
