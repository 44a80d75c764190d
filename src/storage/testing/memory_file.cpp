/*
 * Keeps files as shared byte strings in a map by path, with a LockSet of byte-range locks for each
 * path, so that tests can run file code without a disk. open hands out a MemoryFile holding shared
 * pointers to the file's bytes and to its path's LockSet, so all opens of one path see the same
 * bytes and the same locks, and each keeps them after remove or rename. Every name operation takes
 * names_mutex_, which is recursive because create calls open while holding it. Locks are told
 * apart by the MemoryFile that took them, so two opens of one file can conflict but one open never
 * conflicts with itself.
 */
#include "storage/testing/memory_file.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/ascii.h"
#include "storage/error.h"

namespace storage {

struct MemoryFileSystem::LockSet {
  struct Range {
    const void* owner;
    int64_t pos, len;
  };
  std::vector<Range> ranges;

  // Ranges are half-open, [pos, pos + len); two overlap when each starts before the other ends.
  // The same owner's ranges are skipped, so an open may lock bytes it already holds.
  bool conflicts(const void* owner, int64_t pos, int64_t len) const {
    for (const Range& r : ranges) {
      if (r.owner != owner && r.pos < pos + len && pos < r.pos + r.len) return true;
    }
    return false;
  }
  // Removes the owner's bytes in [pos, pos + len), splitting ranges as needed.
  void remove(const void* owner, int64_t pos, int64_t len) {
    // Rebuilds the list: other owners' ranges and ranges outside the window stay whole, and an
    // overlapping range keeps only its parts before and after the window. Example: {A, 10, 20}
    // less (A, 15, 5) leaves {A, 10, 5} and {A, 20, 10}.
    std::vector<Range> out;
    for (const Range& r : ranges) {
      if (r.owner != owner || r.pos >= pos + len || pos >= r.pos + r.len) {
        out.push_back(r);
        continue;
      }
      if (r.pos < pos) out.push_back({owner, r.pos, pos - r.pos});
      if (r.pos + r.len > pos + len) out.push_back({owner, pos + len, r.pos + r.len - pos - len});
    }
    ranges.swap(out);
  }
};

namespace {

class MemoryFile final : public File {
 public:
  MemoryFile(std::shared_ptr<std::string> data, std::shared_ptr<MemoryFileSystem::LockSet> locks,
             bool writable, int64_t max_length)
      : data_(std::move(data)), locks_(std::move(locks)), writable_(writable), max_(max_length) {}
  // Removing [0, INT64_MAX) drops every range this open still holds, so closing it releases its
  // locks.
  ~MemoryFile() override { locks_->remove(this, 0, INT64_MAX); }

  int64_t read_at(int64_t pos, void* buf, size_t n) override {
    if (pos < 0) return kSeekFailed;
    // A read at or past the end gives 0 bytes; otherwise k is cut to what is left, e.g. size 10,
    // pos 7, n 8 reads 3.
    if (pos >= static_cast<int64_t>(data_->size())) return 0;
    size_t k = std::min(n, data_->size() - static_cast<size_t>(pos));
    std::memcpy(buf, data_->data() + pos, k);
    return static_cast<int64_t>(k);
  }
  int64_t write_at(int64_t pos, const void* buf, size_t n) override {
    if (!writable_) return kAccessDenied;
    if (pos < 0) return kSeekFailed;
    // The end of the write is checked against the cap: with max_ 100, pos 90 and n 20 the end 110
    // fails, while an end of exactly 100 passes. A write past the end grows the file and fills any
    // gap with zero bytes.
    if (pos + static_cast<int64_t>(n) > max_) return kDiskFull;
    if (data_->size() < pos + n) data_->resize(pos + n, '\0');
    std::memcpy(data_->data() + pos, buf, n);
    return static_cast<int64_t>(n);
  }
  int64_t length() override { return static_cast<int64_t>(data_->size()); }
  int truncate(int64_t length) override {
    if (!writable_) return kAccessDenied;
    if (length < 0) return kSeekFailed;
    if (length > max_) return kDiskFull;
    data_->resize(static_cast<size_t>(length), '\0');
    return 0;
  }
  int sync() override { return 0; }
  int lock(int64_t pos, int64_t len) override {
    // Only other opens' ranges can refuse a lock; a granted range is appended as is, so
    // overlapping locks of one open stack and one unlock over them drops them all.
    if (locks_->conflicts(this, pos, len)) return kLockViolation;
    locks_->ranges.push_back({this, pos, len});
    return 0;
  }
  int unlock(int64_t pos, int64_t len) override {
    locks_->remove(this, pos, len);
    return 0;
  }

 private:
  std::shared_ptr<std::string> data_;
  std::shared_ptr<MemoryFileSystem::LockSet> locks_;
  bool writable_;
  int64_t max_;
};

// Where the last component of a path starts.
size_t name_start(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

int MemoryFileSystem::open(const std::string& path, OpenMode mode, ShareMode,
                           std::unique_ptr<File>* out) {
  std::lock_guard<std::recursive_mutex> lock(names_mutex_);
  auto it = files.find(path);
  if (it == files.end()) return kFileNotFound;
  // The lock set is made on the first open of a path and shared by later opens until remove drops
  // it.
  auto& l = locks_[path];
  if (!l) l = std::make_shared<LockSet>();
  *out = std::make_unique<MemoryFile>(it->second, l, mode == OpenMode::read_write, max_length);
  return 0;
}

int MemoryFileSystem::create(const std::string& path, std::unique_ptr<File>* out) {
  std::lock_guard<std::recursive_mutex> lock(names_mutex_);
  if (path.empty()) return kFileNotFound;
  if (files.count(path)) return kAccessDenied;
  // open takes names_mutex_ again on this thread, which the recursive mutex allows.
  add(path, "");
  return open(path, OpenMode::read_write, ShareMode::deny_none, out);
}

int MemoryFileSystem::remove(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(names_mutex_);
  // Opens keep their bytes and locks, as an unlinked file's descriptors do; a file made
  // later under the name is another file.
  if (!files.erase(path)) return kFileNotFound;
  locks_.erase(path);
  return 0;
}

int MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::recursive_mutex> lock(names_mutex_);
  auto it = files.find(from);
  if (it == files.end()) return kFileNotFound;
  if (to.empty()) return kFileNotFound;
  if (files.count(to)) return kAccessDenied;
  // The shared bytes and lock set move to the new name, so opens made before the rename keep
  // working on the same file and its locks.
  files[to] = it->second;
  files.erase(it);
  auto l = locks_.find(from);
  if (l != locks_.end()) {
    locks_[to] = l->second;
    locks_.erase(l);
  }
  return 0;
}

// Only the last component ignores case; the folder part is matched exactly.
std::string MemoryFileSystem::find_ignoring_case(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(names_mutex_);
  if (files.count(path)) return path;
  // Example: for "d/sub/A.TXT" start is 6 and folder is "d/sub/"; a candidate needs the same
  // length and folder, and only the part after the folder is compared ignoring ASCII case. An
  // exact match is returned first; otherwise the first candidate in map order wins.
  const size_t start = name_start(path);
  const std::string_view folder = std::string_view(path).substr(0, start);
  for (const auto& [name, data] : files) {
    if (name.size() != path.size() || name_start(name) != start ||
        std::string_view(name).substr(0, start) != folder) {
      continue;
    }
    if (platform::ascii_iequal(std::string_view(name).substr(start),
                               std::string_view(path).substr(start))) {
      return name;
    }
  }
  return "";
}

std::vector<std::string> MemoryFileSystem::folder_entries(const std::string& dir) {
  std::lock_guard<std::recursive_mutex> lock(names_mutex_);
  // Keys are sorted, so every path under the prefix follows lower_bound together; each gives the
  // component right after the prefix (find gives npos for a file directly inside, so the rest is
  // taken), and repeats next to each other are dropped. Example: "d/a/x", "d/a/y" and "d/b" under
  // "d" give "a" and "b".
  const std::string prefix = dir.ends_with('/') ? dir : dir + "/";
  std::vector<std::string> names;
  for (auto it = files.lower_bound(prefix); it != files.end() && it->first.starts_with(prefix);
       ++it) {
    std::string name =
        it->first.substr(prefix.size(), it->first.find('/', prefix.size()) - prefix.size());
    if (names.empty() || names.back() != name) names.push_back(std::move(name));
  }
  return names;
}

platform::PathKind MemoryFileSystem::path_kind(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(names_mutex_);
  if (files.count(path)) return platform::PathKind::file;
  // A path is a folder when some file's path starts with it plus a slash: with only "d/x" stored,
  // "d" is a directory and "e" is missing.
  const std::string prefix = path.ends_with('/') ? path : path + "/";
  const auto below = files.lower_bound(prefix);
  return below != files.end() && below->first.starts_with(prefix) ? platform::PathKind::directory
                                                                  : platform::PathKind::missing;
}

}  // namespace storage
