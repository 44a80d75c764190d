#include "editing/messages.h"

#include "platform/gbk.h"

namespace editing {

view::MessageAnswer inform(view::WindowPort& port, std::string_view utf8, view::MessageIcon icon,
                           view::MessageButtons buttons, std::string_view caption) {
  return port.show_message(
      {platform::gbk_literal(utf8), platform::gbk_literal(caption), icon, buttons});
}

view::MessageAnswer ask(view::WindowPort& port, std::string_view utf8,
                        view::MessageAnswer preferred) {
  view::Message m{platform::gbk_literal(utf8), platform::gbk_literal(kCaptionInfo),
                  view::MessageIcon::question, view::MessageButtons::yes_no};
  m.preferred = preferred;
  return port.show_message(m);
}

void inform_host_text(view::WindowPort& port, std::string_view gbk, view::MessageIcon icon) {
  port.show_message(
      {std::string(gbk), platform::gbk_literal(kCaptionInfo), icon, view::MessageButtons::ok});
}

}  // namespace editing
