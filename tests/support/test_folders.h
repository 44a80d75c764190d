// A file system whose folder calls a test counts, stamps and holds: a drive as slow as the test
// makes it, for the checks of tools' programs that must never hold up the window.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "storage/file_wrapper.h"

namespace test_support {

// Counts the folder calls; stamps are the test's to set (none set: the folder keeps none). A
// held drive answers nothing until let go.
class TestFolders final : public storage::FileSystemWrapper {
 public:
  TestFolders() : FileSystemWrapper(storage::native_file_system()) {}

  std::vector<std::string> folder_entries(const std::string& dir) override {
    wait();
    ++listings;
    return inner().folder_entries(dir);
  }
  platform::PathKind path_kind(const std::string& path) override {
    wait();
    ++kinds;
    return inner().path_kind(path);
  }
  std::string folder_stamp(const std::string& dir) override {
    wait();
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = stamps_.find(std::filesystem::path(dir).filename().string());
    return it == stamps_.end() ? "" : it->second;
  }

  void set_stamp(const std::string& folder_name, const std::string& stamp) {
    std::lock_guard<std::mutex> lock(mutex_);
    stamps_[folder_name] = stamp;
  }
  void hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  void let_go() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }
  // Some call is waiting for let_go.
  bool waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_ > 0;
  }

  std::atomic<int> listings{0}, kinds{0};

 private:
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    released_.wait(lock, [this] { return !held_; });
    --waiting_;
  }

  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  int waiting_ = 0;
  std::map<std::string, std::string> stamps_;
};

}  // namespace test_support
