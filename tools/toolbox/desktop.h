// What the toolbox command needs of the desktop, as the manager's window has it there: text
// widths in the window's measuring font (so a display name comes out as the window computes
// it) and the icons the desktop gives files. The Qt window's on Linux, GDI and the shell's on
// Windows.
#pragma once

#include <memory>
#include <string_view>

namespace toolbox {

class Desktop {
 public:
  // The desktop's icons serve imaging's file icons while it lives.
  Desktop();
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Width in pixels of a one-line text (GBK) in the measuring font of 画板1.
  int text_width(std::string_view gbk) const;

 private:
  struct Session;
  std::unique_ptr<Session> session_;
};

}  // namespace toolbox
