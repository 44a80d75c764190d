// A machine that stops: from the k-th write or truncation on (counted over every file opened
// here), no call changes anything on disk any more, and the change in progress goes on
// without effect, abandoned with nothing undone, as if the power had gone at that moment.
// Writes and truncations are the pwrite and ftruncate calls of the POSIX layer, one for one,
// so a real process killed before its k-th such call leaves the same files.
//
// It also keeps what each file held at its last sync, and which files a folder sync made
// durable, so a test can build what a disk that lost its cache may hold: for each file either
// every write that reached it or only what was synced, and the files made or removed since
// the last folder sync there either as they are or as they were.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "storage/error.h"
#include "storage/file_wrapper.h"

namespace storage::testing {

class CrashFileSystem final : public FileSystemWrapper {
 public:
  using Files = std::map<std::string, std::string>;

  // k = 0: the machine never stops, the writes are only counted. `files` are the files on
  // the disk at the start, all durable.
  CrashFileSystem(FileSystem& inner, int64_t k, Files files = {})
      : FileSystemWrapper(inner), stop_at_(k), durable_(std::move(files)) {
    for (const auto& [path, bytes] : durable_) exists_.insert(path);
  }

  bool stopped() const { return stopped_; }
  int64_t writes() const { return writes_; }  // writes and truncations asked for
  // One disk a lost cache may leave, from `now` (the files as the writes left them): bit i of
  // `choice` keeps the writes of the i-th path of `now` and the durable ones (in name order),
  // and the bit after them the unsynced makings and removals. 1 << (that count + 1) choices.
  Files after_cache_loss(const Files& now, unsigned choice) const {
    std::set<std::string> paths(exists_);
    for (const auto& [path, bytes] : now) paths.insert(path);
    const bool keep_names = (choice >> paths.size()) & 1;
    Files out;
    unsigned bit = 0;
    for (const std::string& path : paths) {
      const bool keep_writes = (choice >> bit++) & 1;
      auto p = pending_.find(path);
      const bool there =
          p != pending_.end() && keep_names ? now.count(path) > 0 : exists_.count(path) > 0;
      if (!there) continue;
      auto d = durable_.find(path);
      if (keep_writes && now.count(path)) {
        out[path] = now.at(path);
      } else {
        out[path] = d == durable_.end() ? std::string() : d->second;
      }
    }
    return out;
  }
  size_t paths_seen(const Files& now) const {
    std::set<std::string> paths(exists_);
    for (const auto& [path, bytes] : now) paths.insert(path);
    return paths.size();
  }

  int open(const std::string& path, OpenMode mode, ShareMode share,
           std::unique_ptr<File>* out) override {
    return wrap(path, inner().open(path, mode, share, out), out);
  }
  int create(const std::string& path, std::unique_ptr<File>* out) override {
    if (stopped_) return kDiskFull;  // nothing new appears on a stopped disk
    int rc = wrap(path, inner().create(path, out), out);
    if (rc == 0) pending_[path] = true;
    return rc;
  }
  int remove(const std::string& path) override {
    if (stopped_) return 0;
    int rc = inner().remove(path);
    if (rc == 0) pending_[path] = false;
    return rc;
  }
  int rename(const std::string& from, const std::string& to) override {
    if (stopped_) return 0;
    int rc = inner().rename(from, to);
    if (rc != 0) return rc;
    pending_[from] = false;
    pending_[to] = true;
    auto d = durable_.find(from);
    if (d != durable_.end()) durable_[to] = d->second;
    return 0;
  }
  int sync_folder(const std::string& path) override {
    if (stopped_) return 0;
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->first.rfind(folder, 0) != 0) {
        ++it;
        continue;
      }
      if (it->second) {
        exists_.insert(it->first);
      } else {
        exists_.erase(it->first);
        durable_.erase(it->first);
      }
      it = pending_.erase(it);
    }
    return inner().sync_folder(path);
  }

 private:
  class CrashFile final : public FileWrapper {
   public:
    CrashFile(std::unique_ptr<File> inner, CrashFileSystem& fs, std::string path)
        : FileWrapper(std::move(inner)), fs_(fs), path_(std::move(path)) {}
    int64_t write_at(int64_t pos, const void* buf, size_t n) override {
      if (fs_.stop_here()) return static_cast<int64_t>(n);
      return inner().write_at(pos, buf, n);
    }
    int truncate(int64_t length) override { return fs_.stop_here() ? 0 : inner().truncate(length); }
    int sync() override {
      if (fs_.stopped_) return 0;
      const int64_t n = inner().length();
      std::string bytes(static_cast<size_t>(n < 0 ? 0 : n), '\0');
      if (n < 0 || inner().read_at(0, bytes.data(), bytes.size()) != n) return kHardwareFault;
      fs_.durable_[path_] = std::move(bytes);
      return inner().sync();
    }

   private:
    CrashFileSystem& fs_;
    std::string path_;
  };

  // Counts a write or truncation; true when the machine has stopped by then.
  bool stop_here() {
    ++writes_;
    if (stop_at_ > 0 && writes_ >= stop_at_) stopped_ = true;
    return stopped_;
  }
  int wrap(const std::string& path, int rc, std::unique_ptr<File>* out) {
    if (rc == 0) *out = std::make_unique<CrashFile>(std::move(*out), *this, path);
    return rc;
  }

  int64_t stop_at_;
  int64_t writes_ = 0;
  bool stopped_ = false;
  Files durable_;                        // each file as of its last sync
  std::set<std::string> exists_;         // the files a folder sync made durable
  std::map<std::string, bool> pending_;  // made (true) or removed since, not yet durable
};

// The files as a program sees them that has never heard of our journal (the host).
class JournalBlind final : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  int open(const std::string& path, OpenMode mode, ShareMode share,
           std::unique_ptr<File>* out) override {
    return hidden(path) ? kFileNotFound : inner().open(path, mode, share, out);
  }
  int exists(const std::string& path) override { return hidden(path) ? 0 : inner().exists(path); }
  std::string find_ignoring_case(const std::string& path) override {
    return hidden(path) ? "" : inner().find_ignoring_case(path);
  }

 private:
  static bool hidden(const std::string& path) { return path.find(".journal") != std::string::npos; }
};

}  // namespace storage::testing
