// What the imaging tests share besides their fixtures: a temporary folder and the started
// imaging layer.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "imaging/imaging.h"

namespace fixtures {

// Native paths are UTF-8 strings; std::filesystem takes them as such only through u8string.
inline std::filesystem::path path_of(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string native_of(const std::filesystem::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

// How a Windows program names a native path: itself on Windows, through Wine's Z: drive
// elsewhere.
inline std::string windows_path_of(const std::string& native) {
  if constexpr (std::filesystem::path::preferred_separator == '\\') {
    return native;
  } else {
    std::string w = "Z:" + native;
    for (char& c : w)
      if (c == '/') c = '\\';
    return w;
  }
}

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::random_device seed;
    for (;;) {
      path = std::filesystem::temp_directory_path() /
             ("imaging_test_" + std::to_string(seed()) + std::to_string(seed()));
      if (std::filesystem::create_directory(path)) break;
    }
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  // The folder, or a file in it, as a native path.
  std::string native(const std::string& name = "") const {
    return native_of(name.empty() ? path : path / path_of(name));
  }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path / path_of(name), std::ios::binary) << bytes;
    return native(name);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path / path_of(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// Starts the imaging layer for the whole test program.
class StartedImaging : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(imaging::start_imaging()); }
  void TearDown() override { imaging::stop_imaging(); }
};

}  // namespace fixtures
