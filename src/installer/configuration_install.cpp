#include "installer/configuration_install.h"

#include "installer/oem_strings.h"
#include "installer/smbios_table.h"
#include "platform/installer_shell.h"

namespace zq::installer {
namespace shell = platform::installer_shell;
namespace {

constexpr wchar_t kTargetFileName[] = L"VXSpkrEQ.cfg";
constexpr wchar_t kConfigurationExtension[] = L".cfg";
constexpr wchar_t kToolArgument[] = L" /File:VXCfgInstall.ini";

std::wstring InFolder(const std::wstring& folder, std::wstring_view name) {
  return folder + shell::kPathSeparator + std::wstring(name);
}

}  // namespace

std::wstring ReadModelName() {
  SmbiosTable table;  // released on return; the strings point into it
  ReadSmbiosTable(&table);
  OemStrings strings;
  ReadOemStrings(table, &strings);
  return shell::WidenSystemText(strings.strings[kModelNameStringIndex]);
}

bool IsPlainFileName(std::wstring_view name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  // A NUL would end the path where the system reads it, before ".cfg".
  return name.find_first_of(std::wstring_view(L"\\/:\0", 4)) == std::wstring_view::npos;
}

std::wstring ToolCommandLine(const std::wstring& programDirectory, bool windows64Bit) {
  const std::wstring tool = InFolder(programDirectory, windows64Bit ? L"VXCfg64.exe" : L"VXCfg32.exe");
  return L"\"" + tool + L"\"" + kToolArgument;
}

InstallOutcome InstallConfiguration() {
  std::wstring windowsDirectory;
  // Without it the target would name the root of the current drive: nothing to do.
  if (!shell::GetWindowsDirectoryPath(&windowsDirectory)) return InstallOutcome::NoWindowsDirectory;
  const std::wstring target = InFolder(windowsDirectory, kTargetFileName);
  if (shell::FileExists(target)) return InstallOutcome::AlreadyInstalled;

  const std::wstring model = ReadModelName();
  if (model.empty()) return InstallOutcome::NoModelName;
  if (!IsPlainFileName(model)) return InstallOutcome::UnsuitableModelName;

  std::wstring programDirectory;
  if (!shell::GetProgramDirectory(&programDirectory)) return InstallOutcome::NoProgramDirectory;
  const std::wstring source = InFolder(programDirectory, model + kConfigurationExtension);
  if (!shell::CopyFileIfAbsent(source, target)) return InstallOutcome::CopyFailed;

  // Started only after a successful copy, so never twice for one installation.
  const std::wstring command = ToolCommandLine(programDirectory, shell::IsWindows64Bit());
  return shell::StartProgram(command, programDirectory) ? InstallOutcome::ToolStarted
                                                        : InstallOutcome::ToolNotStarted;
}

}  // namespace zq::installer
