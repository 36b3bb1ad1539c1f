#pragma once
// Loading of our sibling libraries by their Windows names.
// On POSIX a name such as "ZQCOMN64.dll" is looked up as "ZQCOMN64.so" with the
// dynamic loader's default search (our own library's RUNPATH is its own folder).
#include <cstdint>

namespace zq::platform {

using LibraryHandle = void*;

// Null when the library cannot be loaded; LastError() then tells why.
LibraryHandle LoadLibraryByName(const wchar_t* name);
void* FindSymbol(LibraryHandle library, const char* name);
void UnloadLibrary(LibraryHandle library);

// The module that contains `address`, without changing its reference count.
// Null when the query fails.
LibraryHandle ModuleOfAddress(const void* address);

// Keeps the module that contains `address` loaded until the process ends.
bool PinModuleOfAddress(const void* address);

// The calling thread's last system error code (GetLastError on Windows, errno-like
// code of the last failed seam call on POSIX).
uint32_t LastError();
void SetLastError(uint32_t code);

}  // namespace zq::platform
