// The program directory on POSIX systems: the started path of argv[0], not the resolved one.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/host_path.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Compares device and inode numbers, so two spellings of one file (through a symlink, or with and
// without "..") count as the same; false when either cannot be stat'ed.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Only a regular file with execute permission matches, so a directory named like the program along
// PATH is skipped.
bool is_executable_file(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// Directory part of an absolute path, lexically tidied ("." and ".." folded, doubled
// separators merged), without a trailing separator.
std::string directory_of(const std::string& file) {
  // Tidied without touching the disk: "/a/b/../c/prog" gives "/a/c".
  std::string dir = fs::path(file).lexically_normal().parent_path().generic_string();
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string join(std::string_view dir, std::string_view name) {
  std::string p(dir);
  if (p.empty() || p.back() != '/') p += '/';
  p += name;
  return p;
}

}  // namespace

std::string program_directory_from(std::string_view argv0, std::string_view working_dir,
                                   std::string_view path_env, std::string_view self_exe) {
  const std::string self(self_exe);
  std::string started;
  // A name with a slash is taken as a path, as a shell does, and is not searched along PATH.
  if (argv0.find('/') != std::string_view::npos) {
    started = argv0.front() == '/' ? std::string(argv0) : join(working_dir, argv0);
  } else if (!argv0.empty()) {
    // A bare name was found along PATH; an empty entry means the working directory.
    size_t begin = 0;
    // The `<=` lets an empty entry after a trailing colon be tried: "/bin:" tries "/bin", then the
    // working directory.
    while (begin <= path_env.size()) {
      size_t end = path_env.find(':', begin);
      if (end == std::string_view::npos) end = path_env.size();
      std::string_view entry = path_env.substr(begin, end - begin);
      std::string dir = entry.empty()          ? std::string(working_dir)
                        : entry.front() == '/' ? std::string(entry)
                                               : join(working_dir, entry);
      std::string candidate = join(dir, argv0);
      if (is_executable_file(candidate)) {
        started = candidate;
        break;
      }
      begin = end + 1;
    }
  }
  // The started path wins only when it is the running executable, which keeps the folder of a
  // symlink used to start the program; otherwise the resolved executable is used.
  if (!started.empty() && (self.empty() || same_file(started, self))) return directory_of(started);
  if (!self.empty()) return directory_of(self);
  return started.empty() ? std::string(working_dir) : directory_of(started);
}

std::string program_directory(std::string_view argv0) {
  std::error_code ec;
  std::string cwd = fs::current_path(ec).string();
  // When /proc/self/exe cannot be read, `self` is empty and the started path alone decides.
  std::string self = fs::read_symlink("/proc/self/exe", ec).string();
  if (ec) self.clear();
  const char* path = std::getenv("PATH");
  return program_directory_from(argv0, cwd, path ? path : "", self);
}

}  // namespace platform
