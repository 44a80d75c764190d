// A line on the terminal saying how far a long import or carry has got: the category, and its
// tools done of all. Only on a terminal (standard error), only once a category has taken more
// than a moment, and redrawn a few times a second at most.
#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

namespace toolbox {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  // Shown on `out` when `shown`: standard error, when it is a terminal.
  ProgressLine(std::ostream& out, bool shown) : out_(out), shown_(shown) {}
  ~ProgressLine() { clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void start(std::string label, size_t total, Clock::time_point now = Clock::now());
  void advance(Clock::time_point now = Clock::now());  // one more tool done
  // Takes the line off the terminal, before other output and at the end.
  void clear();

 private:
  void draw();

  std::ostream& out_;
  bool shown_;
  std::string label_;
  size_t done_ = 0, total_ = 0;
  Clock::time_point started_, drawn_;
  size_t width_ = 0;  // bytes of the line on the terminal
};

}  // namespace toolbox
