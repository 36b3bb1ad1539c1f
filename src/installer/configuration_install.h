#pragma once
// Installing this machine model's speaker-equaliser configuration: copy
// "<program folder>/<model>.cfg" to "VXSpkrEQ.cfg" in the Windows directory, once,
// and start the configuration tool beside the installer to apply it.
#include <string>
#include <string_view>

namespace zq::installer {

// How a run ended. Every outcome is silent for the user; tests read it.
enum class InstallOutcome {
  NoWindowsDirectory,
  AlreadyInstalled,
  NoModelName,
  UnsuitableModelName,
  NoProgramDirectory,
  CopyFailed,
  ToolNotStarted,
  ToolStarted,
};

// The SMBIOS OEM string that names the machine model (string number 16).
inline constexpr size_t kModelNameStringIndex = 15;

// The model name from the SMBIOS OEM strings, widened; empty when there is none.
std::wstring ReadModelName();

// A model name is used as a file name in the program folder: it must not hold a
// folder separator, drive colon or NUL, nor be "." or "..".
bool IsPlainFileName(std::wstring_view name);

// The configuration tool's command line: its full path in double quotes, then the
// argument.
std::wstring ToolCommandLine(const std::wstring& programDirectory, bool windows64Bit);

// One installation run.
InstallOutcome InstallConfiguration();

}  // namespace zq::installer
