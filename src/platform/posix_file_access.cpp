#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_access.h"

namespace platform {

PathKind path_kind(const std::string& native_path) {
  struct stat st {};
  if (native_path.empty() || ::stat(native_path.c_str(), &st) != 0) return PathKind::missing;
  if (S_ISREG(st.st_mode)) return PathKind::file;
  if (S_ISDIR(st.st_mode)) return PathKind::directory;
  return PathKind::other;
}

std::string folder_identity(const std::string& native_path) {
  struct stat st {};
  if (native_path.empty() || ::stat(native_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return {};
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + "-" +
         std::to_string(static_cast<unsigned long long>(st.st_ino));
}

namespace {
constexpr long long kSettledNs = 2500000000LL;
}  // namespace

std::string folder_stamp(const std::string& native_path) {
  struct stat st {};
  if (native_path.empty() || ::stat(native_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return {};
  // A folder changed within the time its clock can tell apart (two seconds on FAT) may change
  // again under the same time.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long long age_ns = (static_cast<long long>(now.tv_sec) - st.st_mtim.tv_sec) * 1000000000LL +
                           (now.tv_nsec - st.st_mtim.tv_nsec);
  if (age_ns < kSettledNs && age_ns > -kSettledNs) return {};
  // The folder itself too: one put in its place is another folder.
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + "-" +
         std::to_string(static_cast<unsigned long long>(st.st_ino)) + "-" +
         std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + "." +
         std::to_string(static_cast<long long>(st.st_mtim.tv_nsec));
}

bool is_link(const std::string& native_path) {
  struct stat st {};
  return !native_path.empty() && ::lstat(native_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

ReadOnlyFile::~ReadOnlyFile() {
  close();
}

void ReadOnlyFile::close() {
  if (handle_ != kClosed) ::close(static_cast<int>(handle_));
  handle_ = kClosed;
  size_ = 0;
}

bool ReadOnlyFile::open(const std::string& native_path) {
  close();
  if (native_path.empty()) return false;
  // O_NONBLOCK: a FIFO or device must not block the open; only regular files are kept.
  const int fd = ::open(native_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  handle_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool ReadOnlyFile::read_at(std::uint64_t offset, void* dst, std::size_t n) const {
  if (handle_ == kClosed || offset > size_ || n > size_ - offset) return false;
  auto* p = static_cast<char*>(dst);
  while (n > 0) {
    const ssize_t got = ::pread(static_cast<int>(handle_), p, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

bool write_whole_file(const std::string& native_path, std::string_view bytes) {
  if (native_path.empty()) return false;
  // Not truncated at the open: only once it is known to be a regular file. O_NONBLOCK keeps a
  // FIFO without a reader from blocking the open.
  const int fd = ::open(native_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) == 0;
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  while (ok && n > 0) {
    const ssize_t put = ::write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    ok = put > 0;
    if (ok) {
      p += put;
      n -= static_cast<std::size_t>(put);
    }
  }
  return ::close(fd) == 0 && ok;
}

bool replace_file(const std::string& from, const std::string& to) {
  return !from.empty() && !to.empty() && ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace platform
