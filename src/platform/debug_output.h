#pragma once
// The debugger output: OutputDebugStringW on Windows, standard error on POSIX.
namespace zq::platform {
void WriteDebugOutput(const wchar_t* text);
}
