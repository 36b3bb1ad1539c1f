// Release of a board link: the graceful flush and the bounded wait for a stuck thread.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <atomic>
#include <chrono>
#include <thread>

#include "board_fixture.h"
#include "boardlink/board_runtime.h"
#include "boardlink/hardware_thread.h"
#include "boardlink/hardware_thread_param.h"

namespace zq::test {
namespace {

TEST(BoardRelease, QueuedValuesAreAllSentBeforeReleaseReturns) {
  TestBoard t;
  t.log->AnswerVersion(1, 1, 19, 8);
  t.Initialize(nullptr, 3);
  t.log->CloseGate();
  t.Write(13, {-1});
  ASSERT_TRUE(t.log->WaitHeld());
  for (int32_t index = 62; index <= 65; ++index) t.Write(index, std::vector<int32_t>(125, index));  // 500 values

  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    t.log->OpenGate();
  });
  t.Free();
  opener.join();

  int values = 0;
  for (const SentBlock& block : t.log->Sends()) {
    for (const BlockEntry& entry : ParseBlock(block.words)) {
      if (entry.index != 13) values += static_cast<int>(entry.values.size());
    }
  }
  EXPECT_EQ(values, 500);
  EXPECT_TRUE(t.Reports().empty());
  EXPECT_EQ(t.board.runtime, nullptr);
  EXPECT_NE(t.board.transport, nullptr) << "the graph releases the transport afterwards";
}

// The thread run directly, woken by the exit event with 500 values still queued: it
// sends them all before it ends.
TEST(BoardRelease, ExitWithQueuedValuesFlushesThemFirst) {
  TestBoard t;
  t.log->AnswerVersion(1, 1, 19, 8);
  t.Initialize(nullptr, 3);
  t.Free();  // keeps the transport and the table; the runtime is made by hand below
  t.log->sends.clear();

  BoardRuntime runtime;
  runtime.exitEvent = std::make_unique<platform::Event>(true, true);
  runtime.setParamEvent = std::make_unique<platform::Event>(true, true);
  runtime.drainedEvent = std::make_unique<platform::Event>(true, false);
  t.board.runtime = &runtime;
  for (int32_t index = 62; index <= 65; ++index) {
    QueueModuleParam(runtime.moduleQueue, index, 1000, std::make_shared<const std::vector<int32_t>>(125, index));
  }
  auto* record = new HiFi2HardwareThreadProcParam(kPlatformIsst, nullptr, nullptr, nullptr, 3, true, &t.board, 0, 4088);
  ::testing::internal::CaptureStderr();
  HiFi2HardwareThreadProc(record);
  const std::string output = ::testing::internal::GetCapturedStderr();
  t.board.runtime = nullptr;

  EXPECT_EQ(CountOccurrences(output, "HiFi2HardwareThread_Exit received."), 2);
  EXPECT_EQ(CountOccurrences(output, "Flush parameters before exiting ..."), 1);
  int values = 0;
  for (const SentBlock& block : t.log->Sends()) {
    for (const BlockEntry& entry : ParseBlock(block.words)) values += static_cast<int>(entry.values.size());
  }
  EXPECT_EQ(values, 500);
  EXPECT_TRUE(runtime.moduleQueue.empty());
  EXPECT_TRUE(runtime.drainedEvent->IsSet());
}

// A board whose thread is held in its send at the closed gate, so it cannot end.
void HoldThreadInSend(TestBoard& t) {
  t.log->AnswerVersion(1, 1, 19, 8);
  // Not the APO host: the report is made without logging.
  t.Initialize("oepid:{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}", 2);
  ASSERT_NE(t.board.transport, nullptr);
  t.log->CloseGate();
  t.Write(2, {1});
  ASSERT_TRUE(t.log->WaitHeld());
}

// Free gives the stuck thread up after the 4000 ms bound, reports it once, and leaves
// the board without runtime and transport (the thread has taken them over).
void FreeGivesUpTheStuckThread(TestBoard& t) {
  const auto start = std::chrono::steady_clock::now();
  t.Free();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(4000));
  // Only that it gave up: a loaded machine (sanitizers, parallel tests) may add seconds.
  EXPECT_LT(elapsed, std::chrono::milliseconds(15000));
  const std::vector<std::string> reports = t.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("Failed to gracefully exit the HiFi2 hardware parameterization thread (current error code: ", 0),
            0u);
  EXPECT_NE(reports[0].find("). Thread was terminated."), std::string::npos);
  EXPECT_EQ(t.board.runtime, nullptr);
  EXPECT_EQ(t.board.transport, nullptr) << "the thread owns the transport now";
}

#if defined(_WIN32)
// Windows terminates the stuck thread. What it had taken over (the runtime, the
// transport) is never freed, as with any terminated thread; the test leaves alone the
// transport log too, whose condition variable the thread was waiting on when it died.
TEST(BoardRelease, StuckThreadIsTerminatedWithinTheBoundAndReported) {
  TestBoard t;
  ASSERT_NO_FATAL_FAILURE(HoldThreadInSend(t));
  HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, t.board.runtime->threadId.load());
  ASSERT_NE(thread, nullptr);
  FreeGivesUpTheStuckThread(t);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "the thread was terminated";
  CloseHandle(thread);
}
#else
// POSIX cannot terminate a thread: the stuck thread is detached, takes over the
// runtime and the transport, and deletes them once its call returns.
TEST(BoardRelease, StuckThreadIsGivenUpWithinTheBoundAndReported) {
  TestBoard t;
  ASSERT_NO_FATAL_FAILURE(HoldThreadInSend(t));
  FreeGivesUpTheStuckThread(t);
  EXPECT_FALSE(t.log->WaitDestroyed(std::chrono::milliseconds(50)));

  // The board may be gone by the time the send returns: the thread notices that it was
  // given up and never writes to the board again (the transfer time is the board's).
  std::atomic_ref<double>(t.board.lastTransferTime).store(-1.0);
  // The graph lets go of its trace target as it is freed; the transport still logs
  // through it when its send returns, so the thread keeps it until then.
  {
    std::lock_guard g(t.log->lock);
    t.log->logSendsToCreatorTrace = true;
  }
  const std::weak_ptr<CTraceFuncCallTarget> target = t.trace;
  t.trace.reset();
  t.board.logTargetKeeper.reset();
  EXPECT_FALSE(target.expired()) << "the thread holds the log target of the transport it took over";
  t.log->OpenGate();
  EXPECT_TRUE(t.log->WaitDestroyed(std::chrono::seconds(5))) << "the thread released what it was left";
  EXPECT_EQ(std::atomic_ref<double>(t.board.lastTransferTime).load(), -1.0);
  for (int i = 0; i < 500 && !target.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(target.expired()) << "released by the thread once the transport is gone";
}
#endif

}  // namespace
}  // namespace zq::test
