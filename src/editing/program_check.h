// Looks for tools' programs on a thread of its own, so that a slow drive never holds up the
// window: the window starts a check and takes the results as they come. One check at a time;
// a new one drops the one under way. What it learns of each folder is kept between checks
// while the folder stays as it was (tool_file_check.h).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "editing/tool_file_check.h"
#include "storage/file.h"

namespace editing {

class ProgramCheck {
 public:
  ProgramCheck(ToolboxDir dir, storage::FileSystem& fs);
  // Drops the check under way, waiting for the file call it is in.
  ~ProgramCheck();
  ProgramCheck(const ProgramCheck&) = delete;
  ProgramCheck& operator=(const ProgramCheck&) = delete;

  // Starts looking for the programs of these stored 路径 (GBK), in their order.
  void start(std::vector<std::string> stored_paths);
  // Drops the check under way: none of its results is given any more.
  void stop();

  struct Result {
    size_t index;     // in the paths started with
    std::string tip;  // missing_program_tip's: "" when the program is there
  };
  // The results found since the last take, in order.
  std::vector<Result> take();
  // Every result of the check has been found (true when none was started).
  bool done();
  // Waits at most `ms` for every result to be found; done().
  bool wait(int ms);

 private:
  void run();
  void check(const std::vector<std::string>& paths, uint64_t number);

  ToolFileChecker checker_;  // the thread's alone
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  // Guarded by mutex_:
  uint64_t number_ = 0;  // of the newest check
  std::vector<std::string> waiting_;
  bool started_ = false;  // waiting_ holds a check not yet begun
  bool done_ = true;
  bool quit_ = false;
  std::vector<Result> results_;
  std::thread thread_;
};

}  // namespace editing
