/*
 * Shows the program's message boxes through the window port and builds the texts for them. Texts
 * written in UTF-8 in the sources are turned into GBK by gbk_literal before the port shows them.
 * inform_host_text alone passes its body through as given. failure_text appends the storage code
 * and its words in full-width brackets.
 */
#include "editing/messages.h"

#include "platform/gbk.h"
#include "storage/error.h"

namespace editing {

std::string failure_text(std::string_view what, int code) {
  return std::string(what) + "（错误代码 " + std::to_string(code) + "：" +
         std::string(storage::error_text(code)) + "）";
}

std::string gone_toolbox_text(std::string_view toolbox_dir) {
  return "找不到工具箱文件夹“" + std::string(toolbox_dir) +
         "”中的 List 文件夹（U 盘可能已被拔出），未做任何更改。请重新插入后再试。";
}

view::MessageAnswer inform(view::WindowPort& port, std::string_view utf8, view::MessageIcon icon,
                           view::MessageButtons buttons, std::string_view caption) {
  return port.show_message(
      {platform::gbk_literal(utf8), platform::gbk_literal(caption), icon, buttons});
}

view::MessageAnswer ask(view::WindowPort& port, std::string_view utf8,
                        view::MessageAnswer preferred) {
  // Only the answer that Enter gives comes from the caller; the question icon, the 信息： caption and
  // the yes/no buttons are fixed.
  view::Message m{platform::gbk_literal(utf8), platform::gbk_literal(kCaptionInfo),
                  view::MessageIcon::question, view::MessageButtons::yes_no};
  m.preferred = preferred;
  return port.show_message(m);
}

void inform_host_text(view::WindowPort& port, std::string_view gbk, view::MessageIcon icon) {
  // Only the caption is converted, because the body is already in GBK.
  port.show_message(
      {std::string(gbk), platform::gbk_literal(kCaptionInfo), icon, view::MessageButtons::ok});
}

}  // namespace editing
