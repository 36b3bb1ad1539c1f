// What a log line costs the caller while the log viewer reads, once it stops reading
// (the first line it does not take waits for it, the later ones do not), and how soon
// lines get through again once it reads on. Runs the viewer stand-in beside it:
//
//   log_pipe_stall [LINES]     (from the build's bin folder)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "diag/trace_target.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
  double meanUs = 0, maxUs = 0;
};

// Prints `lines` lines and times each call.
Timing PrintLines(zq::CTraceFuncCallTarget& trace, int lines) {
  Timing t;
  for (int i = 0; i < lines; ++i) {
    const auto start = Clock::now();
    zq::DBG_TRACE_Print(&trace, L"a line of a usual length, line %i\n", i);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    t.meanUs += us / lines;
    t.maxUs = std::max(t.maxUs, us);
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 20000;
  const std::filesystem::path bin = std::filesystem::canonical("/proc/self/exe").parent_path();
  char folder[] = "/tmp/zq-log-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("ZQ_PIPE_DIR", folder, 1);
  const std::string pause = std::string(folder) + "/paused";
  std::string viewer = (bin / "zq-logviewer").string();
  std::string instance = "0", pauseFlag = "--pause-file";
  char* viewerArgs[] = {viewer.data(), const_cast<char*>("--instance"), instance.data(), pauseFlag.data(),
                        const_cast<char*>(pause.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, viewer.c_str(), &actions, nullptr, viewerArgs, environ) != 0) return 1;
  zq::CTraceFuncCallTarget trace;
  for (int tries = 0; tries < 500 && !trace.logPipe; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    zq::DBG_TRACE_ConnectLogSink(&trace, L"APO", L"ZELKAV");
  }
  if (!trace.logPipe) return 1;
  zq::DBG_TRACE_SetName(&trace, L"ZELKAV");
  trace.enabled = true;
  // The debugger output (standard error here) is not what is measured.
  const int savedErr = dup(STDERR_FILENO);
  const int devNull = open("/dev/null", O_WRONLY);
  dup2(devNull, STDERR_FILENO);

  const Timing reading = PrintLines(trace, lines);
  std::ofstream(pause).put('\n');
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int untilFull = 0;
  Timing firstDropped;  // the line that waited for the stalled viewer
  while (trace.droppedLines == 0 && untilFull < 1000000) {
    firstDropped = PrintLines(trace, 1);
    ++untilFull;
  }
  const auto firstDrop = Clock::now();
  const Timing stalled = PrintLines(trace, lines);
  const double stalledSpanMs = std::chrono::duration<double, std::milli>(Clock::now() - firstDrop).count();
  std::filesystem::remove(pause);
  const auto resumed = Clock::now();
  while (trace.droppedLines != 0) PrintLines(trace, 1);
  const double backMs = std::chrono::duration<double, std::milli>(Clock::now() - resumed).count();

  dup2(savedErr, STDERR_FILENO);
  std::printf("lines to a reading viewer: mean %.2f us, max %.1f us per line\n", reading.meanUs, reading.maxUs);
  std::printf("lines the stalled pipe took before it was full: %d; the first line it did not take: %.2f ms\n",
              untilFull - 1, firstDropped.maxUs / 1000);
  std::printf("lines to a stalled viewer (dropped): mean %.2f us, max %.1f us per line, %d lines in %.1f ms\n",
              stalled.meanUs, stalled.maxUs, lines, stalledSpanMs);
  std::printf("once it reads again: lines get through after %.1f ms\n", backMs);
  zq::DBG_TRACE_CloseLogSink(&trace);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::filesystem::remove_all(folder);
  return 0;
}
