#include "progress_line.h"

#include "say.h"

namespace toolbox {
namespace {

// Quicker than that, a line would only flicker.
constexpr auto kMoment = std::chrono::seconds(1);
constexpr auto kRedraw = std::chrono::milliseconds(200);

}  // namespace

void ProgressLine::start(std::string label, size_t total, Clock::time_point now) {
  clear();
  label_ = std::move(label);
  done_ = 0;
  total_ = total;
  started_ = now;
}

void ProgressLine::advance(Clock::time_point now) {
  ++done_;
  if (!shown_ || now - started_ < kMoment || (width_ > 0 && now - drawn_ < kRedraw)) return;
  drawn_ = now;
  draw();
}

void ProgressLine::draw() {
  const std::string line =
      "toolbox: " + tools::say("{1}: {2}/{3} tools", "{1}：{2}/{3} 个工具", label_, done_, total_);
  // Bytes are at least as many as the columns they take, so this covers the old line.
  const size_t pad = width_ > line.size() ? width_ - line.size() : 0;
  out_ << '\r' << line << std::string(pad, ' ') << std::flush;
  width_ = line.size() + pad;
}

void ProgressLine::clear() {
  if (width_ == 0) return;
  out_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
  width_ = 0;
}

}  // namespace toolbox
