/*
 * Implements the file-access layer on Windows. Every function first turns its UTF-8 native path
 * into UTF-16 with widen, and an empty path or one that is not valid UTF-8 counts as missing or as
 * a failure. path_kind, is_link, folder_identity and folder_stamp query attributes or a briefly
 * opened handle, and give an empty or negative answer on any failure. ReadOnlyFile keeps one
 * handle and the size it had at open until close or destruction, and read_at reads at absolute
 * offsets against that size. write_whole_file and replace_file write and swap whole files.
 */
#include <windows.h>

#include <cstdio>

#include "platform/file_access.h"
#include "platform/win_wide.h"

namespace platform {

PathKind path_kind(const std::string& native_path) {
  std::wstring wide;
  if (native_path.empty() || !widen(native_path, &wide)) return PathKind::missing;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return PathKind::missing;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::directory;
  // A device name is reported as other, never as a file.
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return PathKind::other;
  return PathKind::file;
}

// Opens the folder itself with no access rights (FILE_FLAG_BACKUP_SEMANTICS lets a directory open)
// to read its volume serial and 64-bit file index. An all-zero index counts as unknown and gives
// an empty string.
std::string folder_identity(const std::string& native_path) {
  std::wstring wide;
  if (native_path.empty() || !widen(native_path, &wide)) return {};
  HANDLE folder =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(folder, &info) &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                     (info.nFileIndexHigh != 0 || info.nFileIndexLow != 0);
  CloseHandle(folder);
  if (!known) return {};
  char text[32];
  // Eight hex digits of serial, a dash, then sixteen of index: serial 0x1a2b with index high 0 and
  // low 5 gives 00001a2b-0000000000000005, which is 25 characters within the 32.
  std::snprintf(text, sizeof text, "%08lx-%08lx%08lx", info.dwVolumeSerialNumber,
                info.nFileIndexHigh, info.nFileIndexLow);
  return text;
}

namespace {
constexpr long long kSettledTicks = 25000000;  // 2.5 s in 100 ns
}  // namespace

// Same identity as folder_identity, plus the folder's last-write time. It is given only when the
// file system is NTFS or ReFS and that time has settled.
std::string folder_stamp(const std::string& native_path) {
  std::wstring wide;
  if (native_path.empty() || !widen(native_path, &wide)) return {};
  HANDLE folder =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  wchar_t system[MAX_PATH + 1] = {};
  const bool known = GetFileInformationByHandle(folder, &info) &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                     GetVolumeInformationByHandleW(folder, nullptr, 0, nullptr, nullptr, nullptr,
                                                   system, MAX_PATH + 1);
  CloseHandle(folder);
  // FAT and exFAT leave a folder's time as it was when its entries change.
  const std::wstring name = system;
  if (!known || (name != L"NTFS" && name != L"ReFS")) return {};
  // A folder changed a moment ago may change again under the same time.
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& t) {
    return static_cast<long long>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                  t.dwLowDateTime);
  };
  // Age in 100 ns ticks, now minus last write. It is refused within 2.5 s either side of now:
  // written 1 s ago gives 10,000,000, below 25,000,000, so the stamp is empty, and so is one
  // written up to 2.5 s ahead.
  const long long age = ticks(now) - ticks(info.ftLastWriteTime);
  if (age < kSettledTicks && age > -kSettledTicks) return {};
  // Identity, a dash, then the 16-digit write time: 42 characters within the 64.
  char text[64];
  std::snprintf(text, sizeof text, "%08lx-%08lx%08lx-%08lx%08lx", info.dwVolumeSerialNumber,
                info.nFileIndexHigh, info.nFileIndexLow, info.ftLastWriteTime.dwHighDateTime,
                info.ftLastWriteTime.dwLowDateTime);
  return text;
}

// Any reparse point answers true, junctions included, and a missing path answers false.
bool is_link(const std::string& native_path) {
  std::wstring wide;
  if (native_path.empty() || !widen(native_path, &wide)) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

ReadOnlyFile::~ReadOnlyFile() {
  close();
}

// Can be called again on a closed file. Size goes back to 0, so read_at refuses every range
// afterwards.
void ReadOnlyFile::close() {
  if (handle_ != kClosed) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kClosed;
  size_ = 0;
}

bool ReadOnlyFile::open(const std::string& native_path) {
  // Any file already open is closed first, so a failed open leaves this object closed.
  close();
  std::wstring wide;
  if (native_path.empty() || !widen(native_path, &wide)) return false;
  // Others may go on reading, writing and deleting the file meanwhile, as with a POSIX open.
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  // Pipes, consoles and devices are not disk files; folders do not open without
  // FILE_FLAG_BACKUP_SEMANTICS.
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size) || size.QuadPart < 0) {
    CloseHandle(h);
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  size_ = static_cast<std::uint64_t>(size.QuadPart);
  return true;
}

bool ReadOnlyFile::read_at(std::uint64_t offset, void* dst, std::size_t n) const {
  // Written as n > size_ - offset so it cannot overflow: offset 10 with size 100 allows n up to
  // 90. A zero-length read at offset == size_ succeeds.
  if (handle_ == kClosed || offset > size_ || n > size_ - offset) return false;
  auto* p = static_cast<char*>(dst);
  while (n > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    // At most 2^30 bytes per call, so the count always fits a DWORD.
    const DWORD want = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
    DWORD got = 0;
    // A read returning 0 bytes means the file ended before the range did, for example because it
    // shrank since open. This is a failure, not an endless loop.
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), p, want, &got, &at) || got == 0) return false;
    p += got;
    n -= got;
    offset += got;
  }
  return true;
}

bool write_whole_file(const std::string& native_path, std::string_view bytes) {
  std::wstring wide;
  if (native_path.empty() || !widen(native_path, &wide)) return false;
  // Cut only once it is known to be a disk file: OPEN_ALWAYS, then the end set to 0.
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // SetEndOfFile at the fresh handle's position 0 empties the file, but only after it is known to
  // be a disk file.
  bool ok = GetFileType(h) == FILE_TYPE_DISK && SetEndOfFile(h);
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  while (ok && n > 0) {
    const DWORD want = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
    DWORD put = 0;
    // A short write is not an error: the loop goes on from where it stopped.
    ok = WriteFile(h, p, want, &put, nullptr) && put > 0;
    p += put;
    n -= put;
  }
  // The handle is closed even after a failed write, and a failed close makes the whole call fail.
  return CloseHandle(h) && ok;
}

bool replace_file(const std::string& from, const std::string& to) {
  std::wstring wide_from, wide_to;
  if (from.empty() || to.empty() || !widen(from, &wide_from) || !widen(to, &wide_to)) return false;
  // Replaces an existing target; write-through makes the call return only after the move is
  // flushed.
  return MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace platform
