// The message boxes of the shell and the panels: this program's texts (UTF-8 in the sources)
// shown through the window port in GBK, with the caption every box has unless it names
// another.
#pragma once

#include <string>
#include <string_view>

#include "view/window_port.h"

namespace editing {

inline constexpr std::string_view kCaptionInfo = "信息：";
inline constexpr std::string_view kCaptionError = "错误";

// A change refused because the table could be opened for reading only.
inline constexpr std::string_view kReadOnlyText =
    "这个分类的数据库没有写入权限（文件只读，或在只读的磁盘上），只能查看，无法修改。";

// A change refused because the tool's record holds another tool by now.
inline constexpr std::string_view kToolMovedText =
    "这个工具已被其他程序（例如工具箱本身）改动或移动，未做任何更改。列表已重新读取，"
    "请核对后再试。";

// What failed (UTF-8) with the storage layer's code and its words:
// "无法写入 X（错误代码 -5：…）".
std::string failure_text(std::string_view what, int code);

// A change that failed with the toolbox folder's List gone (a stick pulled), said as such
// rather than as a permission problem: `toolbox_dir` is the folder (native, UTF-8).
std::string gone_toolbox_text(std::string_view toolbox_dir);

view::MessageAnswer inform(view::WindowPort& port, std::string_view utf8, view::MessageIcon icon,
                           view::MessageButtons buttons = view::MessageButtons::ok,
                           std::string_view caption = kCaptionInfo);

// A Yes/No question with the question icon and the caption "信息："; `preferred` is the answer
// Enter gives.
view::MessageAnswer ask(view::WindowPort& port, std::string_view utf8,
                        view::MessageAnswer preferred);

// A text already in GBK, such as a refusal the port composed.
void inform_host_text(view::WindowPort& port, std::string_view gbk, view::MessageIcon icon);

}  // namespace editing
