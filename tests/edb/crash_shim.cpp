// Preloaded into a program, kills it just before its k-th pwrite or ftruncate call
// (TOOLMGR_KILL_AT_WRITE=k), as pulling the plug would stop it there.
#include <dlfcn.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>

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

}  // namespace

extern "C" {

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
