// The version resources of the shipped Windows binaries, read as Explorer and
// installers read them (GetFileVersionInfoW): file and product version equal to the
// header's version macros, and the description strings present.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_environment.h"
#include "zqdspapi.h"

namespace zq {
namespace {

// Loads the version resource of each binary and compares its fixed block and four strings with
// values built from the header's macros. Read fetches the whole resource into a buffer, requires a
// complete fixed block first, and then calls Text for each string on that same buffer. The test
// walks a list of paths with their expected file types, so another binary needs only another entry
// there.
struct VersionInfo {
  VS_FIXEDFILEINFO fixed{};
  std::wstring fileVersion, productVersion, description, originalName;
};

// The name is looked up in the US English, Unicode string table and in no other. VerQueryValueW
// hands back a pointer into the block, so the text is copied out; the reported length counts the
// terminating null, hence one less. A missing string comes back empty, which shows up as a failed
// comparison in the test and not as a failed read.
std::wstring Text(const std::vector<BYTE>& block, const wchar_t* name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
  if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value) return L"";
  return std::wstring(value, length > 0 ? length - 1 : 0);
}

bool Read(const std::filesystem::path& file, VersionInfo* info) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return false;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return false;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed) {
    return false;
  }
  // Copied by value because the pointer leads into block, which is freed on return.
  info->fixed = *fixed;
  info->fileVersion = Text(block, L"FileVersion");
  info->productVersion = Text(block, L"ProductVersion");
  info->description = Text(block, L"FileDescription");
  info->originalName = Text(block, L"OriginalFilename");
  return true;
}

// The i686 Tarnwick.exe that ships comes from the mingw32 build; the x86_64 one of this
// build carries the same resource.
TEST(WindowsVersionResource, ShippedBinariesCarryTheHeaderVersion) {
  // MAKELONG takes the low word first: 2.3.4 would give 0x00020003 here and 0x00040000 below, with
  // the patch number in the upper half.
  const DWORD high = MAKELONG(ZQDSPAPI_VERSION_MINOR, ZQDSPAPI_VERSION_MAJOR);
  const DWORD low = MAKELONG(0, ZQDSPAPI_VERSION_PATCH);
  const std::wstring text = std::to_wstring(ZQDSPAPI_VERSION_MAJOR) + L"." + std::to_wstring(ZQDSPAPI_VERSION_MINOR) +
                            L"." + std::to_wstring(ZQDSPAPI_VERSION_PATCH);
  const std::filesystem::path bin = test::BinDir();
  std::vector<std::pair<std::filesystem::path, DWORD>> files = {{bin / "Zelkav64.dll", VFT_DLL},
                                                                {bin / "Tarnwick.exe", VFT_APP}};
  const std::filesystem::path shipped = ZQ_SHIPPED_TARNWICK;
  if (std::filesystem::exists(shipped)) {
    files.push_back({shipped, VFT_APP});
  } else {
    std::printf("no i686 build: %s not checked\n", ZQ_SHIPPED_TARNWICK);
  }
  for (const auto& [file, type] : files) {
    VersionInfo info;
    ASSERT_TRUE(Read(file, &info)) << file << ": no version resource (error " << GetLastError() << ")";
    EXPECT_EQ(info.fixed.dwSignature, 0xFEEF04BDu) << file;
    EXPECT_EQ(info.fixed.dwFileVersionMS, high) << file;
    EXPECT_EQ(info.fixed.dwFileVersionLS, low) << file;
    EXPECT_EQ(info.fixed.dwProductVersionMS, high) << file;
    EXPECT_EQ(info.fixed.dwProductVersionLS, low) << file;
    EXPECT_EQ(info.fixed.dwFileType, type) << file;
    EXPECT_EQ(info.fileVersion, text) << file;
    EXPECT_EQ(info.productVersion, text) << file;
    EXPECT_FALSE(info.description.empty()) << file;
    EXPECT_EQ(info.originalName, file.filename().wstring()) << file;
  }
}

}  // namespace
}  // namespace zq
