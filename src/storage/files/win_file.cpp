// The file layer on Windows.
//
// The sharing modes are Windows' own, as the host opens its tables:
//   deny-none  FILE_SHARE_READ | FILE_SHARE_WRITE    deny-write  FILE_SHARE_READ
//   deny-read  FILE_SHARE_WRITE                      exclusive   no sharing
// so no mode bytes are needed, and a read-only open denies what its mode says like any other.
// Byte-range locks are LockFileEx locks, exclusive and never waiting, held per handle. Windows
// also refuses a read or write of bytes another handle holds locked; that gives the lock
// error too.
//
// Paths are UTF-8 and become UTF-16 here. There is no 260-character limit: a path that long
// is opened in its "\\?\" form, which Windows takes without the limit.
#include <windows.h>

#include <string>

#include "platform/ascii.h"
#include "platform/file_access.h"
#include "platform/folder.h"
#include "platform/win_wide.h"
#include "storage/error.h"
#include "storage/file.h"

namespace storage {
namespace {

int code_of_error(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
      return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return kBadPath;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return kAccessDenied;
    case ERROR_INVALID_HANDLE:
      return kInvalidHandle;
    case ERROR_CURRENT_DIRECTORY:
      return kRemoveCurrentDir;
    case ERROR_CANNOT_MAKE:
      return kDirectoryFull;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
      return kSeekFailed;
    case ERROR_CRC:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return kHardwareFault;
    case ERROR_SHARING_VIOLATION:
      return kSharingViolation;
    case ERROR_LOCK_VIOLATION:
      return kLockViolation;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return kDiskFull;
    case ERROR_HANDLE_EOF:
      return kEndOfFile;
    default:
      return kUnknown;
  }
}

int last_error_code() {
  return code_of_error(GetLastError());
}

// The full path of a wide one; false when Windows cannot make one.
bool full_path_of(const std::wstring& wide, std::wstring* full) {
  // No 260-character limit: ask for the length first.
  const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return false;
  std::wstring out(n, L'\0');
  const DWORD m = GetFullPathNameW(wide.c_str(), n, out.data(), nullptr);
  if (m == 0 || m >= n) return false;
  out.resize(m);
  *full = std::move(out);
  return true;
}

// The wide form to hand to the file calls: the path as given while its full form fits the
// old limit (folders may not be longer than 248 characters), else "\\?\C:\..." or
// "\\?\UNC\server\...", which Windows takes without the limit.
bool file_call_path(const std::string& path, std::wstring* out) {
  std::wstring wide, full;
  if (!platform::widen(path, &wide)) return false;
  if (wide.rfind(L"\\\\?\\", 0) == 0 || !full_path_of(wide, &full) || full.size() < MAX_PATH - 12) {
    *out = std::move(wide);
    return true;
  }
  *out = full.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
  return true;
}

OVERLAPPED at_offset(int64_t pos) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(static_cast<uint64_t>(pos));
  o.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(pos) >> 32);
  return o;
}

// ReadFile and WriteFile take at most a DWORD; larger requests go in pieces.
constexpr size_t kMaxPiece = 1u << 30;

class WinFile final : public File {
 public:
  WinFile(HANDLE h, bool denies_reading) : h_(h), denies_reading_(denies_reading) {}
  ~WinFile() override { CloseHandle(h_); }

  // The system enforces the share mode, for a read-only open as much as for a writer.
  bool keeps_others_out() const override { return denies_reading_; }

  int64_t read_at(int64_t pos, void* buf, size_t n) override {
    if (pos < 0) return kSeekFailed;
    size_t done = 0;
    while (done < n) {
      OVERLAPPED o = at_offset(pos + static_cast<int64_t>(done));
      DWORD got = 0;
      const DWORD want = static_cast<DWORD>(n - done < kMaxPiece ? n - done : kMaxPiece);
      if (!ReadFile(h_, static_cast<char*>(buf) + done, want, &got, &o)) {
        const DWORD e = GetLastError();
        if (e == ERROR_HANDLE_EOF) break;
        return done > 0 ? static_cast<int64_t>(done) : code_of_error(e);
      }
      if (got == 0) break;
      done += got;
    }
    return static_cast<int64_t>(done);
  }

  int64_t write_at(int64_t pos, const void* buf, size_t n) override {
    if (pos < 0) return kSeekFailed;
    size_t done = 0;
    while (done < n) {
      OVERLAPPED o = at_offset(pos + static_cast<int64_t>(done));
      DWORD put = 0;
      const DWORD want = static_cast<DWORD>(n - done < kMaxPiece ? n - done : kMaxPiece);
      if (!WriteFile(h_, static_cast<const char*>(buf) + done, want, &put, &o)) {
        return done > 0 ? static_cast<int64_t>(done) : last_error_code();
      }
      if (put == 0) break;
      done += put;
    }
    return static_cast<int64_t>(done);
  }

  int64_t length() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h_, &size)) return last_error_code();
    return size.QuadPart;
  }

  int truncate(int64_t length) override {
    if (length < 0) return kSeekFailed;
    FILE_END_OF_FILE_INFO info;
    info.EndOfFile.QuadPart = length;
    if (!SetFileInformationByHandle(h_, FileEndOfFileInfo, &info, sizeof info))
      return last_error_code();
    return 0;
  }

  // Also writes the file's own folder entry (its size and, for a new file, its name): FAT
  // keeps them in the entry, NTFS in its log.
  int sync() override { return FlushFileBuffers(h_) ? 0 : last_error_code(); }

  int lock(int64_t pos, int64_t len) override {
    if (pos < 0 || len < 0) return kSeekFailed;
    OVERLAPPED o = at_offset(pos);
    const auto n = static_cast<uint64_t>(len);
    if (LockFileEx(h_, LOCKFILE_FAIL_IMMEDIATELY | LOCKFILE_EXCLUSIVE_LOCK, 0,
                   static_cast<DWORD>(n), static_cast<DWORD>(n >> 32), &o)) {
      return 0;
    }
    return lock_result(GetLastError());
  }

  int unlock(int64_t pos, int64_t len) override {
    if (pos < 0 || len < 0) return kSeekFailed;
    OVERLAPPED o = at_offset(pos);
    const auto n = static_cast<uint64_t>(len);
    if (UnlockFileEx(h_, 0, static_cast<DWORD>(n), static_cast<DWORD>(n >> 32), &o)) return 0;
    const DWORD e = GetLastError();
    // Nothing held there: nothing to release, as with a POSIX unlock.
    if (e == ERROR_NOT_LOCKED) return 0;
    return lock_result(e);
  }

 private:
  static int lock_result(DWORD e) {
    // LOCKFILE_FAIL_IMMEDIATELY reports a conflict as ERROR_LOCK_VIOLATION; some redirectors
    // say ERROR_IO_PENDING. A file system without locks counts as locked.
    if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return kLockViolation;
    if (e == ERROR_NOT_SUPPORTED || e == ERROR_INVALID_FUNCTION) return 0;
    return code_of_error(e);
  }

  HANDLE h_;
  bool denies_reading_;
};

DWORD share_flags(ShareMode share) {
  switch (share) {
    case ShareMode::deny_read:
      return FILE_SHARE_WRITE;
    case ShareMode::deny_write:
      return FILE_SHARE_READ;
    case ShareMode::exclusive:
      return 0;
    case ShareMode::deny_none:
    default:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
  }
}

class WinFileSystem final : public FileSystem {
 public:
  int open(const std::string& path, OpenMode mode, ShareMode share,
           std::unique_ptr<File>* out) override {
    if (path.empty()) return kFileNotFound;
    std::wstring wide;
    if (!file_call_path(path, &wide)) return kBadPath;
    const DWORD access = mode == OpenMode::read_write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    HANDLE h = CreateFileW(wide.c_str(), access, share_flags(share), nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_error_code();
    if (GetFileType(h) != FILE_TYPE_DISK) {  // a device or pipe is no table
      CloseHandle(h);
      return kAccessDenied;
    }
    const bool denies_reading = share == ShareMode::deny_read || share == ShareMode::exclusive;
    *out = std::make_unique<WinFile>(h, denies_reading);
    return 0;
  }

  int create(const std::string& path, std::unique_ptr<File>* out) override {
    if (path.empty()) return kFileNotFound;
    std::wstring wide;
    if (!file_call_path(path, &wide)) return kBadPath;
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD e = GetLastError();
      return e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS ? kAccessDenied : code_of_error(e);
    }
    *out = std::make_unique<WinFile>(h, false);
    return 0;
  }

  int remove(const std::string& path) override {
    if (path.empty()) return kFileNotFound;
    std::wstring wide;
    if (!file_call_path(path, &wide)) return kBadPath;
    return DeleteFileW(wide.c_str()) ? 0 : last_error_code();
  }

  int rename(const std::string& from, const std::string& to) override {
    if (from.empty() || to.empty()) return kFileNotFound;
    std::wstring wide_from, wide_to;
    if (!file_call_path(from, &wide_from) || !file_call_path(to, &wide_to)) return kBadPath;
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), 0)) return 0;
    const DWORD e = GetLastError();
    return e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS ? kAccessDenied : code_of_error(e);
  }

  int exists(const std::string& path) override {
    std::wstring wide;
    if (path.empty() || !file_call_path(path, &wide)) return 0;
    if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return 1;
    const DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? 0 : code_of_error(e);
  }

  // Windows has no call that flushes a folder: a file's FlushFileBuffers writes its own entry
  // (see WinFile::sync), and a removal is recorded by the file system as it sees fit.
  int sync_folder(const std::string&) override { return 0; }

  std::string absolute_path(const std::string& path) override {
    std::wstring wide, full;
    if (path.empty() || !platform::widen(path, &wide) || !full_path_of(wide, &full)) return path;
    return platform::narrow(full);
  }

  std::string find_ignoring_case(const std::string& path) override {
    std::wstring wide;
    if (path.empty() || !file_call_path(path, &wide)) return "";
    if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return path;
    // Names are compared here, not by the file system, which may itself tell case.
    const size_t sep = path.find_last_of("\\/");
    const std::string dir = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
    std::wstring name, pattern;
    if (!platform::widen(path.substr(sep == std::string::npos ? 0 : sep + 1), &name) ||
        !file_call_path(dir + "*", &pattern)) {
      return "";
    }
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return "";
    std::string result;
    do {
      if (platform::ascii_iequal(found.cFileName, name)) {
        result = dir + platform::narrow(found.cFileName);
        break;
      }
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return result;
  }

  uint32_t tick_count() override { return GetTickCount(); }

  void sleep_ms(int ms) override { Sleep(ms < 0 ? 0 : static_cast<DWORD>(ms)); }

  std::vector<std::string> folder_entries(const std::string& dir) override {
    return platform::folder_entries(dir);
  }
  platform::PathKind path_kind(const std::string& path) override {
    return platform::path_kind(path);
  }
  std::string folder_stamp(const std::string& dir) override { return platform::folder_stamp(dir); }
};

}  // namespace

FileSystem& native_file_system() {
  static WinFileSystem fs;
  return fs;
}

}  // namespace storage
