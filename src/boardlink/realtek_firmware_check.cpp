#include "boardlink/realtek_firmware_check.h"

#include <cstring>
#include <cwchar>

#include "boardlink/param_table.h"
#include "boardlink/realtek_board_layout.h"
#include "diag/trace_target.h"
#include "platform/processes.h"

namespace zq {
namespace {

bool FirmwareIsCurrent(const ParamTable& table) {
  return table.checkWord0 == kExpectedCheckWord0 && table.checkWord1 == kExpectedCheckWord1 &&
         table.versionBytes[2] == kBoardFirmwareRevision;
}

// The dump tool's parameters: "r alc5677_software_check.bin 0x5FFCB440 10".
std::wstring DumpParameters() {
  wchar_t text[128];
  std::swprintf(text, sizeof text / sizeof text[0], L"r %ls 0x%X %X", kSoftwareCheckFileName, kSoftwareCheckAddress,
                kSoftwareCheckBytes);
  return text;
}

// A tool is started only from the host program's folder: without that folder a bare
// name would be looked for in the current folder.
bool StartTool(const std::wstring& directory, const std::wstring& tool, const std::wstring& parameters,
               platform::ProgramWindow window) {
  return !directory.empty() && platform::OpenProgramAndWait(tool, parameters, directory, window);
}

void ReadDump(ParamTable& table, const std::wstring& directory, DBG_TRACE* trace) {
  const std::wstring tool = directory + kDumpToolName;
  const std::wstring parameters = DumpParameters();
  const std::wstring dumpFile = directory + kSoftwareCheckFileName;
  // A file left by an earlier dump would pass for this board's block when the tool
  // fails to write a new one.
  if (!directory.empty()) platform::RemoveFileAt(dumpFile);
  if (!StartTool(directory, tool, parameters, platform::ProgramWindow::Hidden)) {
    ZQ_TRACE(trace, L"Filed to execute '%s' with command line arguments '%s'.\n", tool.c_str(), parameters.c_str());
    return;
  }
  uint8_t block[kSoftwareCheckBytes] = {};
  const int64_t read = platform::ReadFileHead(dumpFile, block, sizeof block);
  if (read < 0) {
    ZQ_TRACE(trace, L"Filed to open %s file.\n", dumpFile.c_str());
    return;
  }
  // A short file fills what it holds; the rest of the block stays cleared.
  StoreSoftwareCheckBlock(table, block);
  ZQ_TRACE(trace, L"Done.\n");
}

}  // namespace

void StoreSoftwareCheckBlock(ParamTable& table, const uint8_t (&block)[kSoftwareCheckBytes]) {
  uint32_t words[3];
  std::memcpy(words, block, sizeof words);
  table.checkWord0 = words[0];
  table.checkWord1 = words[1];
  table.version = words[2];
  std::memcpy(table.versionBytes, block + sizeof words, sizeof table.versionBytes);
}

void ClearSoftwareCheckBlock(ParamTable& table) {
  const uint8_t zero[kSoftwareCheckBytes] = {};
  StoreSoftwareCheckBlock(table, zero);
}

void RunFirmwareCheck(ParamTable& table, const std::wstring& directory, DBG_TRACE* trace) {
  ZQ_TRACE(trace, L"Reading firmware check-id and its version...\n");
  ClearSoftwareCheckBlock(table);
  platform::TerminateProcessesByName(kDumpToolName);  // a dump still hanging from an earlier attempt
  ReadDump(table, directory, trace);
  if (FirmwareIsCurrent(table)) return;

  ZQ_TRACE(trace, L"Incorrect firmware or its version, re-programming...\n");
  const std::wstring tool = directory + kProgrammingToolName;
  // The programming step ends with "Done." whatever the tool did (its result is not
  // examined); a tool that could not be started is named first, as the dump tool is.
  if (!StartTool(directory, tool, L"", platform::ProgramWindow::Restore)) {
    ZQ_TRACE(trace, L"Filed to execute '%s' with command line arguments '%s'.\n", tool.c_str(), L"");
  }
  ZQ_TRACE(trace, L"Done.\n");
  // The dumped block describes the software that was just replaced: the board check
  // reads the programmed board's own block instead.
  ClearSoftwareCheckBlock(table);
}

}  // namespace zq
