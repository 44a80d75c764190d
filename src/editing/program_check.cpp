/*
 * Runs missing_program_tip over a list of stored paths on a worker thread started in the
 * constructor. start, stop and the destructor each bump number_ under the mutex. The worker copies
 * number_ when it takes a list and compares it before every result, so a list it is working
 * through is abandoned once the number moves on. done_ and finished_ let the window poll or wait,
 * and the destructor sets quit_ and joins.
 */
#include "editing/program_check.h"

#include <chrono>

namespace editing {

ProgramCheck::ProgramCheck(ToolboxDir dir, storage::FileSystem& fs)
    : checker_(std::move(dir), fs), thread_([this] { run(); }) {}

ProgramCheck::~ProgramCheck() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    // The bump makes a check under way return at its next result, so join waits only for the
    // current file call.
    ++number_;
  }
  wake_.notify_all();
  thread_.join();
}

void ProgramCheck::start(std::vector<std::string> stored_paths) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++number_;
    // A start that comes before the worker has taken the previous list simply overwrites waiting_.
    waiting_ = std::move(stored_paths);
    started_ = true;
    done_ = false;
    results_.clear();
  }
  wake_.notify_all();
}

// wake_ is not notified: started_ is now false, so the worker keeps sleeping.
void ProgramCheck::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++number_;
  waiting_.clear();
  started_ = false;
  done_ = true;
  results_.clear();
}

std::vector<ProgramCheck::Result> ProgramCheck::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Result> out;
  out.swap(results_);
  return out;
}

bool ProgramCheck::done() {
  std::lock_guard<std::mutex> lock(mutex_);
  return done_;
}

bool ProgramCheck::wait(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return finished_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; });
}

void ProgramCheck::run() {
  for (;;) {
    std::vector<std::string> paths;
    uint64_t number;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return quit_ || started_; });
      if (quit_) return;
      // The list, the cleared flag and the number are taken in one lock, so number belongs to
      // exactly this list.
      paths.swap(waiting_);
      started_ = false;
      number = number_;
    }
    check(paths, number);
  }
}

void ProgramCheck::check(const std::vector<std::string>& paths, uint64_t number) {
  checker_.look_again();
  for (size_t i = 0; i < paths.size(); ++i) {
    std::string tip = missing_program_tip(checker_, paths[i]);
    std::lock_guard<std::mutex> lock(mutex_);
    if (number != number_) return;  // dropped, or another check waits
    results_.push_back({i, std::move(tip)});
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (number != number_) return;
    // done_ is set only while this check is still the newest, so a dropped check never marks a
    // newer one done.
    done_ = true;
  }
  finished_.notify_all();
}

}  // namespace editing
