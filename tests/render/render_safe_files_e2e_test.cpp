// zelkav-render against a hostile or unlucky file system: what -o names is replaced only
// when it is a regular file, keeps its mode, and any legal name works; nothing the
// render keeps in the temporary folder goes through a name planted there beforehand; a
// full disk is reported with the system's reason.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "render_run.h"
#include "support/test_environment.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool IsRiff(const std::string& path) { return Read(path).rfind("RIFF", 0) == 0; }

class RenderSafeFilesTest : public ::testing::Test {
 protected:
  Outcome Render(std::vector<std::string> args) {
    args.insert(args.begin(), {"--demo-seconds", "0.1"});
    return RunRenderer(dir_.path(), args);
  }
  // Nothing of a render is left in the folder but what it was asked to write.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".zr-", 0) == 0) names.push_back(name);
    }
    return names;
  }
  TempDir dir_;
};

TEST_F(RenderSafeFilesTest, OnlyRegularFilesAreReplacedKeepingTheirModeAndAnyLegalNameWorks) {
  const std::string victim = dir_.File("victim.wav");
  std::ofstream(victim) << "the linked file";
  const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;  // plants the output's name
    std::vector<std::string> extra;
    const char* says;  // empty: rendered
    std::function<void(const std::string&)> check;
  } kCases[] = {
      {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, {},
       "fifo.wav is a FIFO; only a regular file is replaced",
       [](const std::string& p) { EXPECT_TRUE(fs::is_fifo(p)); }},
      {"socket",
       [&](const std::string& p) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
         ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << p;
       },
       {}, "socket.wav is a socket; only a regular file is replaced",
       [](const std::string& p) { EXPECT_TRUE(fs::is_socket(p)); }},
      {"folder", [](const std::string& p) { fs::create_directory(p); }, {},
       "folder.wav is a folder; only a regular file is replaced",
       [](const std::string& p) { EXPECT_TRUE(fs::is_directory(p)); }},
      {"link", [&](const std::string& p) { fs::create_symlink(victim, p); }, {}, "",
       [&](const std::string& p) {
         EXPECT_TRUE(fs::is_symlink(p)) << "the link stays a link";
         EXPECT_TRUE(IsRiff(victim)) << "the file it names is the render";
       }},
      {"dangling", [&](const std::string& p) { fs::create_symlink(dir_.File("nowhere/x.wav"), p); }, {},
       "dangling.wav is a symbolic link to nothing that exists",
       [&](const std::string& p) { EXPECT_TRUE(fs::is_symlink(p)); }},
      {"readonly",
       [](const std::string& p) {
         std::ofstream(p) << "kept";
         chmod(p.c_str(), 0444);
       },
       {}, "readonly.wav is write-protected; --force replaces it",
       [](const std::string& p) { EXPECT_EQ(Read(p), "kept"); }},
      {"forced",
       [](const std::string& p) {
         std::ofstream(p) << "old";
         chmod(p.c_str(), 0444);
       },
       {"--force"}, "",
       [](const std::string& p) {
         EXPECT_TRUE(IsRiff(p));
         EXPECT_EQ(ModeOf(p), 0444u);
       }},
      {"private",
       [](const std::string& p) {
         std::ofstream(p) << "old";
         chmod(p.c_str(), 0600);
       },
       {}, "",
       [](const std::string& p) {
         EXPECT_TRUE(IsRiff(p));
         EXPECT_EQ(ModeOf(p), 0600u) << "the replaced file's mode";
       }},
      {"n", [](const std::string&) {}, {}, "", [](const std::string& p) { EXPECT_TRUE(IsRiff(p)); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The 255-byte name: the longest a file name may be.
    const std::string name = std::string(c.name) == "n" ? std::string(251, 'n') + ".wav" : c.name + std::string(".wav");
    const std::string path = dir_.File(name);
    c.make(path);
    std::vector<std::string> args = {"-o", name};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Outcome outcome = Render(args);
    if (*c.says) {
      EXPECT_NE(outcome.status, 0) << outcome.text;
      EXPECT_TRUE(outcome.Says(c.says)) << outcome.text;
    } else {
      EXPECT_EQ(outcome.status, 0) << outcome.text;
    }
    c.check(path);
    EXPECT_TRUE(Leftovers().empty());
  }
  close(socketFd);
}

// As root a device can be made anywhere, and "-o /dev/null" would have replaced the
// machine's: a device of the test's own stands for it.
TEST_F(RenderSafeFilesTest, ADeviceIsRefusedByName) {
  const std::string device = dir_.File("nulldev.wav");
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "mknod needs root here";
  const Outcome outcome = Render({"-o", "nulldev.wav"});
  EXPECT_NE(outcome.status, 0);
  EXPECT_TRUE(outcome.Says("nulldev.wav is a character device; only a regular file is replaced")) << outcome.text;
  EXPECT_TRUE(fs::is_character_file(device));
}

// Links and files planted at every name the renderer once used in the temporary folder
// ($TMPDIR/zelkav-render-<pid>.reg, zelkav-render-board.bin, zelkav-render-board/)
// are never written through, and two board renders do not share a board.
TEST_F(RenderSafeFilesTest, PlantedNamesInTheTemporaryFolderAreNeverWrittenThrough) {
  const std::string tmp = dir_.File("tmp"), victims = dir_.File("victims");
  fs::create_directory(tmp);
  fs::create_directory(victims);
  ScopedEnv temporary("TMPDIR", tmp);
  ScopedEnv noRegistry("ZQ_REGISTRY_FILE", nullptr);
  ScopedEnv noBoard("ZQ_RTKUSB_BOARD_FILE", nullptr);
  const std::string victim = victims + "/file";
  std::ofstream(victim) << "victim";
  fs::create_symlink(victim, tmp + "/zelkav-render-board.bin");
  fs::create_symlink(victims, tmp + "/zelkav-render-board");
  // The registry file's name took the renderer's process id: plant the next ones.
  int lastPid = 0;
  std::ifstream("/proc/sys/kernel/ns_last_pid") >> lastPid;
  for (int pid = lastPid + 1; pid <= lastPid + 400; ++pid) {
    fs::create_symlink(victim, tmp + "/zelkav-render-" + std::to_string(pid) + ".reg");
  }
  std::vector<std::string> boardFolders;
  for (const char* mode : {"sim", "offload", "board", "board"}) {
    const Outcome outcome = Render({"-o", std::string(mode) + ".wav", "--mode", mode});
    ASSERT_EQ(outcome.status, 0) << outcome.text;
    const std::string marker = "the register address file goes to ";
    if (const size_t at = outcome.text.find(marker); at != std::string::npos) {
      const size_t from = at + marker.size();
      boardFolders.push_back(outcome.text.substr(from, outcome.text.find(" when", from) - from));
    }
  }
  EXPECT_EQ(Read(victim), "victim");
  EXPECT_EQ(std::distance(fs::directory_iterator(victims), fs::directory_iterator()), 1) << "the planted folder gained files";
  ASSERT_EQ(boardFolders.size(), 2u);
  EXPECT_NE(boardFolders[0], boardFolders[1]) << "two board renders shared a folder";
  for (const std::string& folder : boardFolders) {
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(tmp));
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_TRUE(fs::is_regular_file(folder + "/_5677_addr_to_param.txt"));
    EXPECT_FALSE(fs::exists(folder + "/board.bin")) << "the board memory is the render's scratch";
  }
  // What is left: the planted names and the two kept board folders, no scratch folder.
  for (const auto& entry : fs::directory_iterator(tmp)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(fs::is_symlink(entry.path()) || name.rfind("zelkav-render-board-", 0) == 0) << name;
  }
}

// A full disk (a small tmpfs of a mount namespace of the test's own) names the
// system's reason and leaves nothing behind.
TEST_F(RenderSafeFilesTest, AFullDiskGivesTheSystemsReason) {
  const std::string full = dir_.File("full");
  fs::create_directory(full);
  const std::string renderer = BinDir() + "/zelkav-render";
  const std::string command = "unshare --mount --map-root-user sh -c 'mount -t tmpfs -o size=64k tmpfs " + full +
                              " && cd " + full + " && " + renderer +
                              " --demo-seconds 2 -o out.wav; echo status $?; ls -A' 2>&1";
  if (std::system("unshare --mount --map-root-user true 2>/dev/null") != 0) {
    GTEST_SKIP() << "no mount namespace here (unshare refused)";
  }
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
  }
  EXPECT_NE(text.find("zelkav-render: writing out.wav failed: No space left on device"), std::string::npos) << text;
  EXPECT_NE(text.find("status 1\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.find("status 1\n") + 9), "") << "the partial file was left behind";
}

}  // namespace
}  // namespace zq::test
