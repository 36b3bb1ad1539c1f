#include "board_memory.h"

#include "board_knobs.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zq::rtkusb {
namespace {

constexpr char kMagic[8] = {'Z', 'Q', 'R', 'T', 'K', 'U', 'S', 'B'};
constexpr uint64_t kFileSize = sizeof(BoardHeader) + uint64_t{kWindowSize};

thread_local std::string t_error;

bool Fail(const std::string& why) {
  t_error = why;
  return false;
}

#if defined(_WIN32)
using Native = HANDLE;
const Native kNoFile = INVALID_HANDLE_VALUE;

Native OpenFile(const std::string& path, bool create) {
  return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
void CloseFile(Native f) { CloseHandle(f); }
bool TryLock(Native f, bool exclusive) {
  OVERLAPPED at = {};
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  return LockFileEx(f, flags, 0, MAXDWORD, MAXDWORD, &at) != FALSE;
}
void Unlock(Native f) {
  OVERLAPPED at = {};
  UnlockFileEx(f, 0, MAXDWORD, MAXDWORD, &at);
}
uint64_t FileSize(Native f) {
  LARGE_INTEGER size{};
  return GetFileSizeEx(f, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}
bool ReadAt(Native f, uint64_t offset, void* data, size_t size) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD done = 0;
  return ReadFile(f, data, static_cast<DWORD>(size), &done, &at) && done == size;
}
bool WriteAt(Native f, uint64_t offset, const void* data, size_t size) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD done = 0;
  return WriteFile(f, data, static_cast<DWORD>(size), &done, &at) && done == size;
}
#else
using Native = int;
const Native kNoFile = -1;

Native OpenFile(const std::string& path, bool create) {
  return ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
}
void CloseFile(Native f) { ::close(f); }
bool TryLock(Native f, bool exclusive) { return ::flock(f, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0; }
void Unlock(Native f) { ::flock(f, LOCK_UN); }
uint64_t FileSize(Native f) {
  struct stat info;
  return ::fstat(f, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}
bool ReadAt(Native f, uint64_t offset, void* data, size_t size) {
  return ::pread(f, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}
bool WriteAt(Native f, uint64_t offset, const void* data, size_t size) {
  return ::pwrite(f, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}
#endif

class FileAccess final : public BoardAccess {
 public:
  FileAccess(Native file, const BoardHeader& header) : file_(file), header_(header) {}
  bool Read(uint32_t address, void* data, size_t size) override {
    if (!InWindow(address, size)) return Fail("address outside the board memory");
    return ReadAt(file_, sizeof(BoardHeader) + (address - kWindowBase), data, size) || Fail("board file read failed");
  }
  bool Write(uint32_t address, const void* data, size_t size) override {
    if (!InWindow(address, size)) return Fail("address outside the board memory");
    return WriteAt(file_, sizeof(BoardHeader) + (address - kWindowBase), data, size) ||
           Fail("board file write failed");
  }
  const BoardHeader& Header() const override { return header_; }
  bool SetInstalledVersion(uint32_t version) override {
    header_.installedVersion = version;
    return WriteAt(file_, 0, &header_, sizeof header_) || Fail("board file write failed");
  }

 private:
  Native file_;
  BoardHeader header_;
};

bool HeaderIsBoard(const BoardHeader& h) {
  return std::memcmp(h.magic, kMagic, sizeof kMagic) == 0 && h.windowBase == kWindowBase &&
         h.windowSize == kWindowSize;
}

// Waits for the lock a bounded time: a board held elsewhere does not hang the caller.
bool LockWithin(Native file, bool exclusive) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoardLockWaitMs);
  while (!TryLock(file, exclusive)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

bool InWindow(uint32_t address, size_t size) {
  return address >= kWindowBase && uint64_t{address} + size <= uint64_t{kWindowBase} + kWindowSize;
}

std::string BoardFilePath() { return EnvironmentValue("ZQ_RTKUSB_BOARD_FILE"); }

const std::string& LastBoardError() { return t_error; }

bool WithBoard(bool exclusive, const std::function<bool(BoardAccess&)>& use) {
  const std::string path = BoardFilePath();
  if (path.empty()) return Fail("ZQ_RTKUSB_BOARD_FILE is not set: no board is connected");
  const Native file = OpenFile(path, false);
  if (file == kNoFile) return Fail("no board memory file " + path);
  bool result = false;
  if (!LockWithin(file, exclusive)) {
    result = Fail("the board memory is locked by another process");
  } else {
    BoardHeader header{};
    if (FileSize(file) < kFileSize || !ReadAt(file, 0, &header, sizeof header) || !HeaderIsBoard(header)) {
      result = Fail("the board memory file " + path + " is too short or not a board");
    } else {
      FileAccess access(file, header);
      result = use(access);
    }
    Unlock(file);
  }
  CloseFile(file);
  return result;
}

bool PowerUpBoard() {
  const std::string path = BoardFilePath();
  if (path.empty()) return Fail("ZQ_RTKUSB_BOARD_FILE is not set: no board is connected");
  const Native file = OpenFile(path, true);
  if (file == kNoFile) return Fail("cannot create the board memory file " + path);
  bool result = false;
  if (!LockWithin(file, true)) {
    result = Fail("the board memory is locked by another process");
  } else {
    BoardHeader header{};
    const bool intact =
        FileSize(file) >= kFileSize && ReadAt(file, 0, &header, sizeof header) && HeaderIsBoard(header);
    result = intact;
    if (!intact) {
      header = BoardHeader{};
      std::memcpy(header.magic, kMagic, sizeof kMagic);
      header.windowBase = kWindowBase;
      header.windowSize = kWindowSize;
      const std::vector<char> zero(kWindowSize, 0);
      result = (WriteAt(file, 0, &header, sizeof header) && WriteAt(file, sizeof header, zero.data(), zero.size())) ||
               Fail("cannot write the board memory file " + path);
    }
    Unlock(file);
  }
  CloseFile(file);
  return result;
}

#if defined(_WIN32)
bool ReadBoard(uint32_t address, void* data, size_t size) {
  return WithBoard(false, [&](BoardAccess& board) { return board.Read(address, data, size); });
}

bool WriteBoard(uint32_t address, const void* data, size_t size) {
  return WithBoard(true, [&](BoardAccess& board) { return board.Write(address, data, size); });
}
#else
namespace {

// Single accesses come by the thousand (a preset is some 940 register writes), and
// opening, checking and closing the file for each costs seven system calls. They keep
// the file open instead, with the same lock around each access: four calls. The file
// is opened again when the variable names another path or the file was removed, and
// its header checked again when its size or identity changed.
class KeptBoardFile {
 public:
  ~KeptBoardFile() { Close(); }

  bool Access(bool exclusive, uint32_t address, size_t size, const std::function<bool(Native, uint64_t)>& op) {
    std::lock_guard guard(lock_);  // one lock per open file covers every thread of the process
    const std::string path = BoardFilePath();
    if (path.empty()) return Fail("ZQ_RTKUSB_BOARD_FILE is not set: no board is connected");
    struct stat info {};
    if (file_ != kNoFile && (path != path_ || ::fstat(file_, &info) != 0 || info.st_nlink == 0)) Close();
    if (file_ == kNoFile) {
      file_ = OpenFile(path, false);
      if (file_ == kNoFile) return Fail("no board memory file " + path);
      path_ = path;
      checkedSize_ = 0;
      if (::fstat(file_, &info) != 0) info = {};
    }
    if (!LockWithin(file_, exclusive)) return Fail("the board memory is locked by another process");
    bool result = false;
    const auto fileSize = static_cast<uint64_t>(info.st_size);
    if (fileSize < kFileSize || (fileSize != checkedSize_ && !CheckHeader())) {
      result = Fail("the board memory file " + path + " is too short or not a board");
    } else if (!InWindow(address, size)) {
      result = Fail("address outside the board memory");
    } else {
      checkedSize_ = fileSize;
      result = op(file_, sizeof(BoardHeader) + (address - kWindowBase));
    }
    Unlock(file_);
    return result;
  }

 private:
  bool CheckHeader() {
    BoardHeader header{};
    return ReadAt(file_, 0, &header, sizeof header) && HeaderIsBoard(header);
  }
  void Close() {
    if (file_ != kNoFile) CloseFile(file_);
    file_ = kNoFile;
  }

  std::mutex lock_;
  Native file_ = kNoFile;
  std::string path_;
  uint64_t checkedSize_ = 0;  // the size at which the header was last found intact
};

KeptBoardFile& Kept() {
  static KeptBoardFile kept;
  return kept;
}

}  // namespace

bool ReadBoard(uint32_t address, void* data, size_t size) {
  return Kept().Access(false, address, size, [&](Native file, uint64_t offset) {
    return ReadAt(file, offset, data, size) || Fail("board file read failed");
  });
}

bool WriteBoard(uint32_t address, const void* data, size_t size) {
  return Kept().Access(true, address, size, [&](Native file, uint64_t offset) {
    return WriteAt(file, offset, data, size) || Fail("board file write failed");
  });
}
#endif

}  // namespace zq::rtkusb
