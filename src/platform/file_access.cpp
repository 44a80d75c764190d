/*
 * Reads a regular file's start or the whole of it through ReadOnlyFile, sizing the read from the
 * file's size; on any failure *bytes is left untouched.
 */
#include "platform/file_access.h"

#include <algorithm>

namespace platform {
namespace {

// The first `n` bytes of an open file, n at most its size.
bool read_start(const ReadOnlyFile& file, std::uint64_t n, std::string* bytes) {
  std::string out(static_cast<std::size_t>(n), '\0');
  // An empty file skips read_at and succeeds with an empty string.
  if (!out.empty() && !file.read_at(0, out.data(), out.size())) return false;
  *bytes = std::move(out);
  return true;
}

}  // namespace

bool read_file_head(const std::string& native_path, std::size_t max_bytes, std::string* bytes) {
  ReadOnlyFile file;
  return file.open(native_path) &&
         read_start(file, std::min<std::uint64_t>(file.size(), max_bytes), bytes);
}

bool read_whole_file(const std::string& native_path, std::size_t max_bytes, std::string* bytes) {
  ReadOnlyFile file;
  return file.open(native_path) && file.size() <= max_bytes && read_start(file, file.size(), bytes);
}

}  // namespace platform
