/*
 * Tests make_folder, folder_entries and entry_exists inside a fresh folder under the system temp
 * directory. SetUp creates that folder with make_folder itself, so if it fails every test stops
 * before running, and TearDown deletes the whole tree. Paths are UTF-8 byte strings built with
 * native_join. They become std::filesystem paths only for the steps the standard library does
 * directly, such as writing a file or making a link.
 */
#include "platform/folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/host_path.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class Folder : public testing::Test {
 protected:
  void SetUp() override {
    // A random number in the name keeps separate runs from sharing one folder, except by chance.
    const std::u8string u =
        (fs::temp_directory_path() / ("folder-test-" + std::to_string(std::random_device{}())))
            .u8string();
    // Copies the char8_t bytes into a plain std::string unchanged, because the platform functions
    // take UTF-8 in char.
    dir_.assign(u.begin(), u.end());
    ASSERT_TRUE(make_folder(dir_));
  }
  void TearDown() override { fs::remove_all(fs_path(dir_)); }
  // Does the reverse of the conversion in SetUp, so std::filesystem sees the same UTF-8 name.
  static fs::path fs_path(const std::string& native) {
    return fs::path(std::u8string(native.begin(), native.end()));
  }
  std::string in(const std::string& name) const { return native_join(dir_, name); }
  std::string dir_;
};

TEST_F(Folder, MakesFoldersAndListsTheirEntries) {
  EXPECT_TRUE(make_folder(in("工具箱")));
  // Creating a folder that already exists counts as success.
  EXPECT_TRUE(make_folder(in("工具箱")));  // already there
  EXPECT_TRUE(make_folder(in("工具箱/List")));
  std::ofstream(fs_path(in("岚澄.txt"))) << "x";
  EXPECT_FALSE(make_folder(in("岚澄.txt")));   // a file of that name
  EXPECT_FALSE(make_folder(in("没有/List")));  // no parent
  // An empty path names nothing, so making it fails.
  EXPECT_FALSE(make_folder(""));
  std::vector<std::string> names = folder_entries(dir_);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"岚澄.txt", "工具箱"}));
  EXPECT_EQ(folder_entries(in("工具箱")), std::vector<std::string>{"List"});
  EXPECT_TRUE(folder_entries(in("没有")).empty());
  // A file, like a missing name, gives an empty list rather than an error.
  EXPECT_TRUE(folder_entries(in("岚澄.txt")).empty());  // a file is no folder
}

TEST_F(Folder, EntriesOfAnyKindExist) {
  std::ofstream(fs_path(in("岚澄.txt"))) << "x";
  EXPECT_TRUE(entry_exists(in("岚澄.txt")));
  EXPECT_TRUE(entry_exists(dir_));
  EXPECT_FALSE(entry_exists(in("没有")));
  // An empty path is not an entry, even though the working directory exists.
  EXPECT_FALSE(entry_exists(""));
  if constexpr (fs::path::preferred_separator == '/') {
    // A link that leads nowhere is an entry all the same (Windows lets only some make one).
    fs::create_symlink("nowhere", fs_path(in("link")));
    EXPECT_TRUE(entry_exists(in("link")));
  } else {
    EXPECT_FALSE(entry_exists(in("bad\xff")));  // no UTF-16 form: names nothing
  }
}

}  // namespace
}  // namespace platform
