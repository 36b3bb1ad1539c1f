// ChildProcess on Windows: CreateProcessW with standard output on an anonymous pipe.
#include <windows.h>

#include <chrono>

#include "platform/text.h"
#include "support/child_process.h"

namespace zq::test {
namespace {

// One argument quoted for the command line, backslashes before quotes doubled.
std::wstring Quote(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

std::wstring ProgramPath(const std::string& program) {
  std::wstring path = platform::Utf8ToWide(program);
  for (auto& c : path) {
    if (c == L'/') c = L'\\';
  }
  const size_t dot = path.find_last_of(L".\\");
  if (dot == std::wstring::npos || path[dot] != L'.') path += L".exe";
  return path;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  const std::wstring path = ProgramPath(program);
  std::wstring commandLine = Quote(path);
  for (const auto& a : args) commandLine += L" " + Quote(platform::Utf8ToWide(a));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  const BOOL created = CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &startup, &info);
  CloseHandle(writeEnd);
  if (!created) {
    CloseHandle(readEnd);
    return;
  }
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  output_ = readEnd;
  pid_ = static_cast<int>(info.dwProcessId);
}

ChildProcess::~ChildProcess() {
  Stop();
  if (output_) CloseHandle(output_);
  if (process_) CloseHandle(process_);
}

bool ChildProcess::ReadLine(std::string* line, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      *line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    if (!output_) return false;
    DWORD available = 0;
    if (!PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr)) return false;  // output ended
    if (available == 0) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      Sleep(5);
      continue;
    }
    char buffer[4096];
    DWORD n = 0;
    if (!ReadFile(output_, buffer, sizeof buffer < available ? sizeof buffer : available, &n, nullptr) || n == 0) {
      return false;
    }
    pending_.append(buffer, n);
  }
}

std::vector<std::string> ChildProcess::ReadAvailableLines(int timeoutMs) {
  std::vector<std::string> lines;
  std::string line;
  while (ReadLine(&line, timeoutMs)) lines.push_back(line);
  return lines;
}

int ChildProcess::Wait(int timeoutMs) {
  if (!process_) return -1;
  if (reaped_) return status_;
  if (WaitForSingleObject(process_, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  reaped_ = true;
  status_ = static_cast<int>(code);
  return status_;
}

int ChildProcess::Stop() {
  if (!process_ || reaped_) return status_;
  TerminateProcess(process_, 143);  // the exit status a SIGTERM gives on POSIX
  return Wait(5000);
}

}  // namespace zq::test
