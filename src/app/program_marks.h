// What the list knows of its tools' programs. The check runs on a thread of its own
// (editing::ProgramCheck), so a slow drive never holds up the window; meanwhile each tool shows
// what the last check found for its stored 路径, and the rows change as the results come.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "editing/program_check.h"
#include "storage/file.h"

namespace app {

class ProgramMarks {
 public:
  explicit ProgramMarks(storage::FileSystem& fs) : fs_(fs) {}

  // Starts checking the programs of `paths` (stored 路径, GBK) below the toolbox folder
  // `toolbox_dir` (native), dropping the check under way, and waits at most `wait_ms` for it:
  // a check quick enough is shown whole at once.
  void start(const std::string& toolbox_dir, std::vector<std::string> paths, int wait_ms);
  // Forgets the tools: nothing is listed.
  void clear();
  // The tip of the tool at `index` as known now: "" while its program is there (or not known).
  const std::string& tip(size_t index) const { return tips_[index]; }
  size_t size() const { return tips_.size(); }
  int missing() const { return missing_; }
  // The check has results still to come.
  bool checking() const { return checking_; }
  // Takes the results come since the last take: the indexes whose tip changed, ascending.
  std::vector<size_t> take();

 private:
  // Records a result; true when the tool's tip changed.
  bool found(size_t index, std::string tip);

  storage::FileSystem& fs_;
  std::string dir_;
  std::unique_ptr<editing::ProgramCheck> check_;
  std::vector<std::string> paths_;
  std::vector<std::string> tips_;
  int missing_ = 0;
  bool checking_ = false;
  // What the checks found of each stored 路径, for the next list to show before its check ends.
  std::unordered_map<std::string, std::string> known_;
};

}  // namespace app
