#pragma once
// A program started by a test, with its standard output read line by line.
#include <string>
#include <vector>

namespace zq::test {

class ChildProcess {
 public:
  // Starts `program` with `args`; the child inherits the environment.
  ChildProcess(const std::string& program, const std::vector<std::string>& args);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }  // for signals a test sends itself (POSIX)
  // The next line of standard output (without its line break), or false after
  // `timeoutMs` without one or at the end of the output.
  bool ReadLine(std::string* line, int timeoutMs = 5000);
  // Lines until the output ends or `timeoutMs` passes without output.
  std::vector<std::string> ReadAvailableLines(int timeoutMs = 300);
  // Ends the child (SIGTERM, then waits); returns its exit status.
  int Stop();
  // Waits for the child to end by itself; returns its exit status or -1 after the time-out.
  int Wait(int timeoutMs = 5000);

 private:
  int pid_ = -1;
  int out_ = -1;
#if defined(_WIN32)
  void* process_ = nullptr;  // process handle
  void* output_ = nullptr;   // read end of its standard output
#endif
  std::string pending_;
  bool reaped_ = false;
  int status_ = -1;
};

}  // namespace zq::test
