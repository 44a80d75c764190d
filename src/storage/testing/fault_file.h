// A file system that fails chosen calls, for tests of what survives a failure. Every call on
// it and on the files it opened is counted by kind; the k-th one of the armed kinds fails
// (with an error, or as a short read or write), either alone or with every later one of
// those kinds too (a full disk). All other calls pass through.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "storage/file_wrapper.h"

namespace storage {

class FaultFileSystem final : public FileSystemWrapper {
 public:
  enum Kind : unsigned {
    kRead = 1,
    kWrite = 2,
    kTruncate = 4,
    kLock = 8,
    kUnlock = 16,
    kLength = 32,
    kSync = 64,
    kOpen = 128,
    kCreate = 256,
    kRemove = 512,
    kSyncFolder = 1024,
    kExists = 2048,
    kRename = 4096,
    kAll = 8191,
  };
  enum class How { error, short_transfer };

  explicit FaultFileSystem(FileSystem& inner) : FileSystemWrapper(inner) {}

  // Fails the k-th (1-based) call of the kinds in `kinds` only; 0 disarms.
  void arm(int64_t k, unsigned kinds = kAll, How how = How::error) { set(k, kinds, how, false); }
  // Fails the k-th call of those kinds and every later one.
  void arm_from(int64_t k, unsigned kinds = kAll, How how = How::error) {
    set(k, kinds, how, true);
  }
  int64_t calls() const { return seen_; }  // calls of the armed kinds so far
  bool fired() const { return fired_; }

  // Called before every call on a file opened here, with the kind and the byte range, so a
  // test can let another program act at an exact moment.
  std::function<void(Kind kind, int64_t pos, int64_t len)> before_call;

  int open(const std::string& path, OpenMode mode, ShareMode share,
           std::unique_ptr<File>* out) override;
  int create(const std::string& path, std::unique_ptr<File>* out) override;
  int remove(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int sync_folder(const std::string& path) override;
  int exists(const std::string& path) override;
  // Time passes only by sleeping, so lock retries cost the tests nothing.
  uint32_t tick_count() override { return ticks_; }
  void sleep_ms(int ms) override { ticks_ += static_cast<uint32_t>(ms); }

 private:
  friend class FaultFile;

  void set(int64_t k, unsigned kinds, How how, bool from_then_on) {
    target_ = k;
    kinds_ = kinds;
    how_ = how;
    from_then_on_ = from_then_on;
    seen_ = 0;
    fired_ = false;
  }
  // Counts a call of `kind` and tells whether it is to fail.
  bool should_fail(Kind kind);
  int wrap(int rc, std::unique_ptr<File>* out);

  int64_t target_ = 0;
  unsigned kinds_ = kAll;
  How how_ = How::error;
  bool from_then_on_ = false;
  int64_t seen_ = 0;
  bool fired_ = false;
  uint32_t ticks_ = 0;
};

}  // namespace storage
