// The message boxes of the shell and the panels: this program's texts (UTF-8 in the sources)
// shown through the window port in GBK, with the caption every box has unless it names
// another.
#pragma once

#include <string_view>

#include "view/window_port.h"

namespace editing {

inline constexpr std::string_view kCaptionInfo = "信息：";
inline constexpr std::string_view kCaptionError = "错误";

view::MessageAnswer inform(view::WindowPort& port, std::string_view utf8, view::MessageIcon icon,
                           view::MessageButtons buttons = view::MessageButtons::ok,
                           std::string_view caption = kCaptionInfo);

// A text already in GBK, such as a refusal the port composed.
void inform_host_text(view::WindowPort& port, std::string_view gbk, view::MessageIcon icon);

}  // namespace editing
