/*
 * Implements the port calls both windows share. Each call checks its name with known first and
 * does nothing for a name the layout lacks. Texts set through the port are kept as EditableText by
 * control name, so reading a text back can convert it through that stored value rather than from
 * UTF-8 alone. Dialog filters and folders live in plain maps by dialog name.
 */
#include "app/checked_port.h"

namespace app {

bool CheckedPort::known(view::Target target, std::string_view name) {
  if (view::layout_has(target, name)) return true;
  // A misspelt name would otherwise do nothing at all; say so once per name while developing.
  if (unknown_names_.emplace(name).second) {
#ifndef NDEBUG
    warn("the layout has no " + std::string(view::target_name(target)) + " named " +
         std::string(name));
#endif
  }
  // Release builds still add the name to unknown_names_; only the warning is left out.
  return false;
}

void CheckedPort::set_text(std::string_view control, std::string_view text) {
  if (!known(view::Target::text, control)) return;
  platform::EditableText editable{std::string(text)};
  // The EditableText is stored only once the window has shown it, so a refused text leaves any
  // earlier entry for that control unchanged.
  if (!show_text(control, editable.shown())) return;
  auto it = texts_.find(control);
  if (it == texts_.end())
    texts_.emplace(std::string(control), std::move(editable));
  else
    it->second = std::move(editable);
}

// An unknown control reads as empty. A control set through the port converts through its stored
// EditableText, given what it shows now; any other converts straight from UTF-8 to GBK.
bool CheckedPort::host_text(std::string_view control, std::string* gbk, std::string* shown) {
  *shown = known(view::Target::text, control) ? shown_text(control) : std::string();
  auto it = texts_.find(control);
  return it != texts_.end() ? it->second.to_gbk(*shown, gbk) : platform::utf8_to_gbk(*shown, gbk);
}

std::string CheckedPort::text(std::string_view control) {
  std::string gbk, shown;
  return host_text(control, &gbk, &shown) ? gbk : std::string();
}

// Empty when the shown text converts to GBK. Otherwise it returns, as GBK, the message
// gbk_refusal_message_by_code gives for that text.
std::string CheckedPort::text_refusal(std::string_view control) {
  std::string gbk, shown;
  if (host_text(control, &gbk, &shown)) return {};
  return platform::gbk_literal(platform::gbk_refusal_message_by_code(shown));
}

void CheckedPort::set_dialog_filter(std::string_view dialog, std::string_view filter) {
  if (known(view::Target::dialog, dialog)) filters_[std::string(dialog)] = std::string(filter);
}

void CheckedPort::set_dialog_folder(std::string_view dialog, std::string_view folder) {
  if (known(view::Target::dialog, dialog)) folders_[std::string(dialog)] = std::string(folder);
}

// Empty both for an unknown dialog and for a dialog never given a folder.
std::string CheckedPort::dialog_folder(std::string_view dialog) {
  if (!known(view::Target::dialog, dialog)) return {};
  auto it = folders_.find(dialog);
  return it == folders_.end() ? std::string() : it->second;
}

std::string CheckedPort::dialog_filter(std::string_view dialog) {
  if (!known(view::Target::dialog, dialog)) return {};
  auto it = filters_.find(dialog);
  return it == filters_.end() ? std::string() : it->second;
}

// The flag is set before close_window, so close_requested reads true while the running handler
// finishes.
void CheckedPort::request_close() {
  close_requested_ = true;
  close_window();
}

}  // namespace app
