// The Linux library as a plugin host meets it: its dynamic symbol table holds the
// fifteen exports of the module-definition file and nothing else, and dlclose really
// unmaps it, round after round.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "support/test_environment.h"
#include "zqdspapi.h"

namespace zq {
namespace {

std::set<std::string> DefExports() {
  std::ifstream def(ZQ_SOURCE_DIR "/src/dspapi/Zelkav64.def");
  const std::regex name("^[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*$");
  std::set<std::string> names;
  std::smatch match;
  for (std::string line; std::getline(def, line);) {
    if (std::regex_match(line, match, name)) names.insert(match[1]);
  }
  return names;
}

std::string LibraryPath() { return test::BinDir() + "/libZelkav64.so." + std::to_string(ZQDSPAPI_VERSION_MAJOR); }

// Every defined dynamic symbol, whatever its kind: weak (W, V), GNU-unique (u) and
// data symbols count as much as functions, since each can bind another module to ours.
TEST(SharedLibrary, DefinesExactlyTheFifteenExports) {
  std::set<std::string> defined;
  std::string kinds;
  const std::string command = "nm -D --defined-only " + LibraryPath();
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    char kind = 0;
    char name[400] = {};
    if (std::sscanf(line, "%*s %c %399s", &kind, name) == 2) {
      defined.insert(name);
      kinds += kind;
    }
  }
  ASSERT_EQ(pclose(pipe), 0) << command;
  const std::set<std::string> exports = DefExports();
  ASSERT_EQ(exports.size(), 15u);
  EXPECT_EQ(defined, exports);
  EXPECT_EQ(kinds, std::string(15, 'T'));
}

bool Mapped(const std::string& realPath) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(realPath) != std::string::npos) return true;
  }
  return false;
}

// Each round loads the library, runs a graph through its exports and unloads it: the
// mapping must be gone after every dlclose, or a host could never reload a new build.
TEST(SharedLibrary, DlcloseUnmapsItEveryRound) {
  test::TestRegistry registry;
  char resolved[4096];
  ASSERT_NE(realpath(LibraryPath().c_str(), resolved), nullptr) << LibraryPath();
  const std::string realPath = resolved;
  ASSERT_FALSE(Mapped(realPath)) << "this test must be the first to load the library";
  for (int round = 1; round <= 3; ++round) {
    void* library = dlopen(realPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    ASSERT_TRUE(Mapped(realPath));
    auto initialize = reinterpret_cast<decltype(&ZQDSPAPI_Initialize)>(dlsym(library, "ZQDSPAPI_Initialize"));
    auto create = reinterpret_cast<decltype(&ZQDSPAPI_CreateComponent)>(dlsym(library, "ZQDSPAPI_CreateComponent"));
    auto dispose = reinterpret_cast<decltype(&ZQDSPAPI_DisposeComponent)>(dlsym(library, "ZQDSPAPI_DisposeComponent"));
    auto release = reinterpret_cast<decltype(&ZQDSPAPI_Free)>(dlsym(library, "ZQDSPAPI_Free"));
    ASSERT_TRUE(initialize && create && dispose && release);
    void* graph = initialize(0, "iSST", "", nullptr, nullptr, ZQDSPAPI_HOST_STANDALONE);
    ASSERT_NE(graph, nullptr);
    create(graph, ZQ_COMPONENT_IMMERSIVE, 0, 48000, 48000);
    dispose(graph, ZQ_COMPONENT_IMMERSIVE, 0);
    release(graph);
    ASSERT_EQ(dlclose(library), 0) << dlerror();
    EXPECT_FALSE(Mapped(realPath)) << "still mapped after dlclose, round " << round;
  }
}

// The one exception the guide names: a hardware graph on the USB board platform pins
// the library (the board's library may call back into it), so it stays mapped. The
// library is loaded alone from a folder of its own, without the board's stand-in.
TEST(SharedLibrary, UsbBoardHardwareGraphPinsIt) {
  test::TestRegistry registry;
  test::TempDir alone;
  char resolved[4096];
  ASSERT_NE(realpath(LibraryPath().c_str(), resolved), nullptr) << LibraryPath();
  const std::string copy = alone.File("libZelkav64.so");
  std::filesystem::copy_file(resolved, copy);
  void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto initialize = reinterpret_cast<decltype(&ZQDSPAPI_Initialize)>(dlsym(library, "ZQDSPAPI_Initialize"));
  auto release = reinterpret_cast<decltype(&ZQDSPAPI_Free)>(dlsym(library, "ZQDSPAPI_Free"));
  ASSERT_TRUE(initialize && release);
  void* graph = initialize(ZQDSPAPI_FLAG_HARDWARE, "RTKUSB", "", nullptr, nullptr, ZQDSPAPI_HOST_STANDALONE);
  ASSERT_NE(graph, nullptr);
  release(graph);
  ASSERT_EQ(dlclose(library), 0) << dlerror();
  EXPECT_TRUE(Mapped(copy));
}

}  // namespace
}  // namespace zq
