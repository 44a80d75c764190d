// Files named by native paths (UTF-8), the same way on every system: what the imaging layer,
// the shortcut reader, the panels and the command-line programs read and write. Only regular
// files are opened, and opening never blocks (a FIFO or device is refused).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class PathKind { missing, file, directory, other };
PathKind path_kind(const std::string& native_path);

// Whether the entry itself is a link to elsewhere: a symbolic link, or on Windows any
// reparse point (a junction too). path_kind and the reads follow links; this does not.
bool is_link(const std::string& native_path);

// What the file system knows a folder by, whatever path spells it (a link, a substituted drive
// or a share's path to it): its device or volume and its file number, as text; "" when they
// cannot be read.
std::string folder_identity(const std::string& native_path);

// A stamp of a folder that changes whenever an entry is added to it, removed from it or
// renamed in it, for keeping what was read of it; "" when the system keeps no such stamp
// (on Windows only NTFS and ReFS update a folder's time when its entries change) or the folder
// changed in the last few seconds (its time may not move for the next change).
std::string folder_stamp(const std::string& native_path);

class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // False when the path is empty, missing, not a regular file or cannot be read.
  bool open(const std::string& native_path);
  bool is_open() const { return handle_ != kClosed; }
  std::uint64_t size() const { return size_; }
  // All of [offset, offset + n) or false.
  bool read_at(std::uint64_t offset, void* dst, std::size_t n) const;

 private:
  void close();
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;  // a file descriptor or a Windows handle
  std::uint64_t size_ = 0;
};

// The first at most `max_bytes` bytes of a regular file; false when it cannot be read.
bool read_file_head(const std::string& native_path, std::size_t max_bytes, std::string* bytes);

// The whole of a regular file; false when it cannot be read or holds more than `max_bytes`.
bool read_whole_file(const std::string& native_path, std::size_t max_bytes, std::string* bytes);

// Makes the regular file, or replaces what it holds, with `bytes`; false when it cannot be
// written. A folder, device or FIFO of that name is left alone.
bool write_whole_file(const std::string& native_path, std::string_view bytes);

// Gives the file `from` the name `to`, replacing the file of that name if there is one, in
// one step: a reader sees the old file or the new one. False when it cannot be done.
bool replace_file(const std::string& from, const std::string& to);

}  // namespace platform
