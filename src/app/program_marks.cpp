/*
 * Holds one tip per listed tool, filled by an editing::ProgramCheck that runs in the background.
 * start builds a new checker only when the toolbox folder changes, seeds the tips from what
 * earlier checks found for the same stored paths, waits up to wait_ms and takes whatever has come
 * in. take is then called again to fold in later results until the check is done, and at that
 * point known_ is cut down to this list's paths. Every tip change goes through found, which keeps
 * missing_ at the count of non-empty tips.
 */
#include "app/program_marks.h"

#include "editing/tool_file_check.h"

namespace app {

void ProgramMarks::start(const std::string& toolbox_dir, std::vector<std::string> paths,
                         int wait_ms) {
  if (!check_ || dir_ != toolbox_dir) {
    check_.reset();
    check_ = std::make_unique<editing::ProgramCheck>(editing::toolbox_dir(toolbox_dir), fs_);
    dir_ = toolbox_dir;
    known_.clear();
  }
  paths_ = std::move(paths);
  tips_.assign(paths_.size(), {});
  missing_ = 0;
  for (size_t i = 0; i < paths_.size(); ++i)
    if (auto k = known_.find(paths_[i]); k != known_.end()) found(i, k->second);
  check_->start(paths_);
  checking_ = true;
  check_->wait(wait_ms);
  take();
}

void ProgramMarks::clear() {
  if (check_) check_->stop();
  paths_.clear();
  tips_.clear();
  missing_ = 0;
  checking_ = false;
}

bool ProgramMarks::found(size_t index, std::string tip) {
  std::string& now = tips_[index];
  if (now == tip) return false;
  // Example: a tip going from "" to text adds 1, from text to "" takes 1 away, and a change
  // between two texts leaves the count alone.
  missing_ += (tip.empty() ? 0 : 1) - (now.empty() ? 0 : 1);
  now = std::move(tip);
  return true;
}

std::vector<size_t> ProgramMarks::take() {
  std::vector<size_t> changed;
  if (!checking_) return changed;
  // Done first: every result is in before it says so.
  const bool done = check_->done();
  for (editing::ProgramCheck::Result& r : check_->take()) {
    if (r.index >= tips_.size()) continue;
    known_.insert_or_assign(paths_[r.index], r.tip);
    if (found(r.index, std::move(r.tip))) changed.push_back(r.index);
  }
  if (done) {
    checking_ = false;
    // Only the paths of this list stay known: the map never outgrows the category.
    std::unordered_map<std::string, std::string> kept;
    for (size_t i = 0; i < paths_.size(); ++i) kept.insert_or_assign(paths_[i], tips_[i]);
    known_.swap(kept);
  }
  return changed;
}

}  // namespace app
