// Forwarding bases for a layer over a file or a file system: every call goes to the one
// underneath, so a layer overrides only what it changes (the cipher, fault and crash layers,
// the change buffer).
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "storage/file.h"

namespace storage {

// Owns the file underneath. A subclass overrides only the calls it changes and reaches the file
// underneath through these forwards or inner().
class FileWrapper : public File {
 public:
  explicit FileWrapper(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}

  int64_t read_at(int64_t pos, void* buf, size_t n) override {
    return inner_->read_at(pos, buf, n);
  }
  int64_t write_at(int64_t pos, const void* buf, size_t n) override {
    return inner_->write_at(pos, buf, n);
  }
  int64_t length() override { return inner_->length(); }
  int truncate(int64_t length) override { return inner_->truncate(length); }
  int sync() override { return inner_->sync(); }
  int lock(int64_t pos, int64_t len) override { return inner_->lock(pos, len); }
  int unlock(int64_t pos, int64_t len) override { return inner_->unlock(pos, len); }
  // Forwarded so that a layer over a file that really denies other opens still reports it; table
  // open reads this through the cipher layer to decide whether byte-range locks can be skipped.
  bool keeps_others_out() const override { return inner_->keeps_others_out(); }

  // The file underneath this layer, for a caller that must go below it, as table open hands the
  // unwrapped table file to rollback.
  File& inner() { return *inner_; }
  // Puts another file between this one and the file underneath.
  template <typename Fn>
  void wrap_inner(Fn make) {
    // make takes ownership of the current file underneath and its result replaces it. Table open
    // slips its read-only view of a cut-off change in this way, below the layers already built
    // over it, so later reads see that view.
    inner_ = make(std::move(inner_));
  }

 private:
  std::unique_ptr<File> inner_;
};

// Another name for a file that something else owns: every call goes to it.
class FileRef final : public File {
 public:
  // Holds only a reference, so f must outlive this object, and destroying the FileRef leaves f as
  // it was.
  explicit FileRef(File& f) : f_(f) {}
  int64_t read_at(int64_t pos, void* buf, size_t n) override { return f_.read_at(pos, buf, n); }
  int64_t write_at(int64_t pos, const void* buf, size_t n) override {
    return f_.write_at(pos, buf, n);
  }
  int64_t length() override { return f_.length(); }
  int truncate(int64_t length) override { return f_.truncate(length); }
  int sync() override { return f_.sync(); }
  int lock(int64_t pos, int64_t len) override { return f_.lock(pos, len); }
  int unlock(int64_t pos, int64_t len) override { return f_.unlock(pos, len); }
  bool keeps_others_out() const override { return f_.keeps_others_out(); }

 private:
  File& f_;
};

// Unlike FileWrapper it does not own what it wraps, so the wrapped file system must outlive this
// layer.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& inner) : inner_(inner) {}

  int open(const std::string& path, OpenMode mode, ShareMode share,
           std::unique_ptr<File>* out) override {
    return inner_.open(path, mode, share, out);
  }
  int create(const std::string& path, std::unique_ptr<File>* out) override {
    return inner_.create(path, out);
  }
  int remove(const std::string& path) override { return inner_.remove(path); }
  int rename(const std::string& from, const std::string& to) override {
    return inner_.rename(from, to);
  }
  int exists(const std::string& path) override { return inner_.exists(path); }
  int sync_folder(const std::string& path) override { return inner_.sync_folder(path); }
  std::string absolute_path(const std::string& path) override { return inner_.absolute_path(path); }
  std::string find_ignoring_case(const std::string& path) override {
    return inner_.find_ignoring_case(path);
  }
  uint32_t tick_count() override { return inner_.tick_count(); }
  void sleep_ms(int ms) override { inner_.sleep_ms(ms); }
  std::vector<std::string> folder_entries(const std::string& dir) override {
    return inner_.folder_entries(dir);
  }
  platform::PathKind path_kind(const std::string& path) override { return inner_.path_kind(path); }
  std::string folder_stamp(const std::string& dir) override { return inner_.folder_stamp(dir); }

  // The wrapped system, for calls that must go past this layer's overrides.
  FileSystem& inner() { return inner_; }

 private:
  FileSystem& inner_;
};

}  // namespace storage
