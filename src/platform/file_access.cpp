#include "platform/file_access.h"

#include <algorithm>

namespace platform {

bool read_file_head(const std::string& native_path, std::size_t max_bytes, std::string* bytes) {
  ReadOnlyFile file;
  if (!file.open(native_path)) return false;
  std::string out(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), max_bytes)), '\0');
  if (!out.empty() && !file.read_at(0, out.data(), out.size())) return false;
  *bytes = std::move(out);
  return true;
}

}  // namespace platform
