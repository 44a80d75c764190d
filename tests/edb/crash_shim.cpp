// Preloaded into a program, kills it just before its k-th pwrite or ftruncate call
// (TOOLMGR_KILL_AT_WRITE=k), as pulling the plug would stop it there. It can also refuse to
// make any file named *.journal, as a folder we may not write in does
// (TOOLMGR_REFUSE_JOURNAL=1), and note each fsync and fdatasync as a line of the file
// TOOLMGR_SYNC_LOG names.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

long g_calls = 0;

void before_write() {
  static const long at = [] {
    const char* s = std::getenv("TOOLMGR_KILL_AT_WRITE");
    return s ? std::atol(s) : 0L;
  }();
  if (at > 0 && ++g_calls == at) raise(SIGKILL);
}

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char*, int, ...);

bool refused(const char* path, int flags) {
  static const bool refuse = std::getenv("TOOLMGR_REFUSE_JOURNAL") != nullptr;
  const size_t n = std::strlen(path);
  return refuse && (flags & O_CREAT) && n >= 8 && std::strcmp(path + n - 8, ".journal") == 0;
}

int open_with(const char* name, const char* path, int flags, va_list args) {
  const mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(args, int)) : 0;
  if (refused(path, flags)) {
    errno = EACCES;
    return -1;
  }
  return next<OpenFn>(name)(path, flags, mode);
}

void note_sync() {
  const char* log = std::getenv("TOOLMGR_SYNC_LOG");
  if (!log) return;
  const int fd = next<OpenFn>("open")(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!::write(fd, "sync\n", 5);
  ::close(fd);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = open_with("open", path, flags, args);
  va_end(args);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = open_with("open64", path, flags, args);
  va_end(args);
  return fd;
}

int fsync(int fd) {
  note_sync();
  return next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
  note_sync();
  return next<int (*)(int)>("fdatasync")(fd);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t pos) {
  before_write();
  static auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  return real(fd, buf, n, pos);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t pos) {
  before_write();
  static auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  return real(fd, buf, n, pos);
}

int ftruncate(int fd, off_t length) {
  before_write();
  static auto real = next<int (*)(int, off_t)>("ftruncate");
  return real(fd, length);
}

int ftruncate64(int fd, off_t length) {
  before_write();
  static auto real = next<int (*)(int, off_t)>("ftruncate64");
  return real(fd, length);
}

}  // extern "C"
