// Fixtures for the storage tests: temporary folders and tables made for a test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "storage/create.h"
#include "storage/database.h"
#include "storage/testing/memory_file.h"

namespace storage {
class MemoryFileSystem;
}

namespace storage::testing {

inline constexpr char kPassword[] = "kestrova907";

// The eight fields of the host's table (editing/tool_record.h).
std::vector<NewField> tool_fields();

// Makes a protected tool table at `path` with `records` tools named tool0, tool1, ...
void make_tool_table(const std::string& path, int records);

// A native path (UTF-8) for std::filesystem, which takes one as such only through u8string.
std::filesystem::path fs_path(const std::string& native);

// Makes a protected tool table at `path` on `fs`, its first field `name_size` bytes, holding
// `records` tools: tool0, tool1, ..., a 1300-byte icon on every second, a 400-byte 48 px icon
// on every third, a few blocks on the free list, and every ninth marked deleted when `marks`
// is set. The table is closed again.
void make_sample_tools(FileSystem& fs, const std::string& path, int records, bool marks,
                       int32_t name_size = 260);

// The files of a memory file system by name, with their bytes; and a file system made to hold
// just those (a crash test's snapshots of the disk).
using Files = std::map<std::string, std::string>;
Files files_of(const MemoryFileSystem& fs);
void put_files(const Files& files, MemoryFileSystem* fs);

// A protected tool table at `path` in memory holding `tools` tools, tool i with id i + 1 and
// an icon of `icon` bytes (pattern(icon, i)), its files written as the engine writes them
// (blocks chained in order, none free, none leaked): far quicker than storing each value
// through the engine, for tables of many tools or large values.
void make_tools_directly(MemoryFileSystem& disk, const std::string& path, int tools, size_t icon);

// A fresh temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  // A name in the folder (UTF-8), with the system's own separator.
  std::string file(const std::string& name) const {
    return path_ + static_cast<char>(std::filesystem::path::preferred_separator) + name;
  }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
// Deciphered bytes of a protected file.
std::string plain_bytes(const std::string& path, std::string_view password);
// Writes plain bytes enciphered for `password` (from offset 4 on).
void write_enciphered(const std::string& path, std::string plain, std::string_view password);

// Runs the integrity check of a table made by create (CheckOptions::as_created); a failure
// lists the problems.
::testing::AssertionResult table_is_sound(const std::string& path,
                                          std::string_view password = kPassword);

std::string pattern(size_t n, int seed);  // deterministic bytes

}  // namespace storage::testing
