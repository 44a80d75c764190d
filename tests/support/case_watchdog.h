// A bound on one test case: a case still running after its time names itself, prints what
// `describe` says of the program's state, and ends the program, so that a hang costs a minute
// and a clear line instead of the test run's whole time limit. A test waiting on a window that
// never answers (or a thread stuck after a stack overflow) cannot end the case itself; this
// thread can.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace test_support {

class CaseWatchdog {
 public:
  // Seconds a case may take: TOOLMGR_CASE_SECONDS, else `seconds`.
  static int limit(int seconds) {
    if (const char* s = std::getenv("TOOLMGR_CASE_SECONDS"); s && std::atoi(s) > 0)
      return std::atoi(s);
    return seconds;
  }

  // `describe` runs on the watchdog's thread once the time is up; `end` ends the program
  // (it must not wait on the stuck thread).
  CaseWatchdog(int seconds, std::function<std::string()> describe, std::function<void(int)> end)
      : seconds_(seconds) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    name_ = info ? std::string(info->test_suite_name()) + "." + info->name() : "(no case)";
    thread_ = std::thread([this, describe = std::move(describe), end = std::move(end)] {
      std::unique_lock lock(mutex_);
      if (cv_.wait_for(lock, std::chrono::seconds(seconds_), [this] { return done_; })) return;
      std::fprintf(stderr, "\n[  HANG    ] %s did not end within %d s\n", name_.c_str(), seconds_);
      if (describe) std::fprintf(stderr, "%s", describe().c_str());
      std::fprintf(stderr, "[  FAILED  ] %s (ended by its watchdog)\n", name_.c_str());
      std::fflush(stderr);
      std::fflush(stdout);
      end(kExitCode);
    });
  }
  ~CaseWatchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  CaseWatchdog(const CaseWatchdog&) = delete;
  CaseWatchdog& operator=(const CaseWatchdog&) = delete;

  static constexpr int kExitCode = 124;  // as timeout(1) ends a command

 private:
  int seconds_;
  std::string name_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace test_support
