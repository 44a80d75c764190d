/*
 * Wraps a file system, and every file it opens, so that chosen calls fail when counted. Calls on
 * FaultFileSystem and on each FaultFile go through should_fail. should_fail counts calls of the
 * armed kinds in seen_ and fires at the target count, or at every later one too when armed with
 * arm_from. A failing read or write either returns an error or moves only half the bytes. Each
 * FaultFile refers to its file system, so that file system must outlive the files it opened.
 */
#include "storage/testing/fault_file.h"

#include "storage/error.h"

namespace storage {

class FaultFile final : public FileWrapper {
 public:
  FaultFile(std::unique_ptr<File> inner, FaultFileSystem& fs)
      : FileWrapper(std::move(inner)), fs_(fs) {}

  int64_t read_at(int64_t pos, void* buf, size_t n) override {
    if (fails(FaultFileSystem::kRead, pos, static_cast<int64_t>(n))) {
      // A short transfer of fewer than 2 bytes would move nothing, so such a call fails with an
      // error instead.
      if (fs_.how_ == FaultFileSystem::How::error || n < 2) return kHardwareFault;
      return inner().read_at(pos, buf, n / 2);
    }
    return inner().read_at(pos, buf, n);
  }
  int64_t write_at(int64_t pos, const void* buf, size_t n) override {
    if (fails(FaultFileSystem::kWrite, pos, static_cast<int64_t>(n))) {
      if (fs_.how_ == FaultFileSystem::How::error || n < 2) return kDiskFull;
      return inner().write_at(pos, buf, n / 2);
    }
    return inner().write_at(pos, buf, n);
  }
  int64_t length() override {
    if (fails(FaultFileSystem::kLength, 0, 0)) return kHardwareFault;
    return inner().length();
  }
  int truncate(int64_t length) override {
    return fails(FaultFileSystem::kTruncate, length, 0) ? kHardwareFault : inner().truncate(length);
  }
  int sync() override {
    return fails(FaultFileSystem::kSync, 0, 0) ? kHardwareFault : inner().sync();
  }
  int lock(int64_t pos, int64_t len) override {
    return fails(FaultFileSystem::kLock, pos, len) ? kLockViolation : inner().lock(pos, len);
  }
  int unlock(int64_t pos, int64_t len) override {
    return fails(FaultFileSystem::kUnlock, pos, len) ? kHardwareFault : inner().unlock(pos, len);
  }

 private:
  bool fails(FaultFileSystem::Kind kind, int64_t pos, int64_t len) {
    // before_call runs on every file call, before counting, whether or not the call then fails.
    if (fs_.before_call) fs_.before_call(kind, pos, len);
    return fs_.should_fail(kind);
  }

  FaultFileSystem& fs_;
};

bool FaultFileSystem::should_fail(Kind kind) {
  // Calls of unarmed kinds are not counted at all.
  if (!(kinds_ & kind)) return false;
  ++seen_;
  // A target of 0 never fires, though armed kinds are still counted.
  if (target_ > 0 && (seen_ == target_ || (from_then_on_ && seen_ > target_))) {
    fired_ = true;
    return true;
  }
  return false;
}

int FaultFileSystem::wrap(int rc, std::unique_ptr<File>* out) {
  // Only a successful open or create is wrapped; on failure out is passed back untouched.
  if (rc == 0) *out = std::make_unique<FaultFile>(std::move(*out), *this);
  return rc;
}

int FaultFileSystem::open(const std::string& path, OpenMode mode, ShareMode share,
                          std::unique_ptr<File>* out) {
  if (should_fail(kOpen)) return kTooManyOpenFiles;
  return wrap(inner().open(path, mode, share, out), out);
}

int FaultFileSystem::create(const std::string& path, std::unique_ptr<File>* out) {
  if (should_fail(kCreate)) return kDiskFull;
  return wrap(inner().create(path, out), out);
}

int FaultFileSystem::remove(const std::string& path) {
  return should_fail(kRemove) ? kAccessDenied : inner().remove(path);
}

int FaultFileSystem::rename(const std::string& from, const std::string& to) {
  return should_fail(kRename) ? kAccessDenied : inner().rename(from, to);
}

int FaultFileSystem::exists(const std::string& path) {
  return should_fail(kExists) ? kHardwareFault : inner().exists(path);
}

int FaultFileSystem::sync_folder(const std::string& path) {
  return should_fail(kSyncFolder) ? kHardwareFault : inner().sync_folder(path);
}

}  // namespace storage
