// The file layer under the storage engine: existing files opened with a sharing mode, new
// files made and removed, positioned reads and writes, length, truncation, durability and
// non-waiting byte-range locks. The engine reaches files only through it.
//
// Every call returns a non-negative result or a negative error code of storage/error.h
// (-1 or the platform causes -3 ... -15), so the engine can hand the cause on unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_access.h"

namespace storage {

enum class OpenMode { read_only, read_write };

// The host's four sharing modes. See files/posix_file.cpp and files/win_file.cpp for what they mean
// on each system.
enum class ShareMode : int { deny_none = 1, deny_read = 2, deny_write = 3, exclusive = 4 };

class File {
 public:
  virtual ~File() = default;
  // Bytes read (0 at or past the end) or a negative code.
  virtual int64_t read_at(int64_t pos, void* buf, size_t n) = 0;
  // Bytes written or a negative code. Writing past the end fills the gap with 0 bytes.
  virtual int64_t write_at(int64_t pos, const void* buf, size_t n) = 0;
  virtual int64_t length() = 0;
  // Cuts the file, or lengthens it with 0 bytes.
  virtual int truncate(int64_t length) = 0;
  // Makes the bytes and the length written so far durable: they survive the machine stopping.
  virtual int sync() = 0;
  // Non-waiting exclusive byte-range lock: 0, kLockViolation when another holder has a
  // byte of the range, or another negative code. A lock the platform does not support
  // counts as taken.
  virtual int lock(int64_t pos, int64_t len) = 0;
  virtual int unlock(int64_t pos, int64_t len) = 0;
  // True when this open really holds a sharing mode that keeps every other open of the file
  // out (one that denies reading), so byte-range locks on it guard against no one who keeps
  // the sharing rules. A mode asked for but not obtained in full, or not kept at all, is false.
  virtual bool keeps_others_out() const { return false; }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file, never creates one. kSharingViolation when the sharing mode
  // conflicts with another open of the same file.
  virtual int open(const std::string& path, OpenMode mode, ShareMode share,
                   std::unique_ptr<File>* out) = 0;
  // Makes a new empty file and opens it read-write, denying nothing. An existing file is
  // never replaced: kAccessDenied.
  virtual int create(const std::string& path, std::unique_ptr<File>* out) = 0;
  // Removes a file: 0, kFileNotFound when there is none, or another code.
  virtual int remove(const std::string& path) = 0;
  // Gives a file another name in the same folder. An existing file is never replaced:
  // kAccessDenied when `to` is taken, kFileNotFound when `from` is not there.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // 1 when a file of exactly this name exists, 0 when none does, or a negative code: one look
  // at the folder, cheap enough before every change.
  virtual int exists(const std::string& path) = 0;
  // Makes the folder entry of `path` durable, so a file made or removed there stays made or
  // removed when the machine stops.
  virtual int sync_folder(const std::string& path) = 0;
  // Absolute form of a path (not resolving symbolic links).
  virtual std::string absolute_path(const std::string& path) = 0;
  // The path of an existing file whose name matches the last component of `path`
  // ignoring ASCII case (the exact name first); "" when there is none. The folders on the
  // way are matched as the system matches them.
  virtual std::string find_ignoring_case(const std::string& path) = 0;
  virtual uint32_t tick_count() = 0;  // milliseconds, wrapping
  virtual void sleep_ms(int ms) = 0;
  // Folders beyond the tables, where tools' programs are looked for: a folder's entry names
  // (none when it cannot be read), what a path is (links followed), and a stamp that changes
  // whenever the folder's entries do ("" when the system keeps none).
  virtual std::vector<std::string> folder_entries(const std::string& dir) = 0;
  virtual platform::PathKind path_kind(const std::string& path) = 0;
  virtual std::string folder_stamp(const std::string& dir) = 0;
};

// The process's real file system: POSIX with open-file-description locks (files/posix_file.cpp),
// or Windows (files/win_file.cpp).
FileSystem& native_file_system();
// The POSIX one by its own name, for the code that only runs there.
FileSystem& posix_file_system();

}  // namespace storage
