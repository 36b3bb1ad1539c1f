#pragma once
// Replaces an entry of the test program's own import table, so that the library code
// linked into it (and only that program, not the DLLs it loads) calls a test double
// instead of a system function. Returns the original address, or null when the
// program does not import that function.
namespace zq::test {
void* PatchImport(const char* dllName, const char* functionName, void* replacement);
}
