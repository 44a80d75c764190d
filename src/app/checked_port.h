// What both windows' ports keep alike: every name checked against the layout before a call
// does anything, each name the layout lacks noted once; the host bytes of every text set
// through the port, so a text the user did not edit goes back byte for byte; the file
// dialogs' filters and folders; and the request to close. A port over a toolkit adds its widgets.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "platform/gbk.h"
#include "view/window_port.h"

namespace app {

class CheckedPort : public view::WindowPort {
 public:
  void set_text(std::string_view control, std::string_view text) final;
  std::string text(std::string_view control) final;
  std::string text_refusal(std::string_view control) final;
  void set_dialog_filter(std::string_view dialog, std::string_view filter) final;
  std::string dialog_filter(std::string_view dialog) final;
  void set_dialog_folder(std::string_view dialog, std::string_view folder) final;
  std::string dialog_folder(std::string_view dialog) final;
  void request_close() final;

  bool close_requested() const { return close_requested_; }
  // Every name given that the layout lacks (or has as another kind); such a call does
  // nothing, and debug builds say so once per name (warn).
  const std::set<std::string, std::less<>>& unknown_names() const { return unknown_names_; }

 protected:
  // True when the layout has `name` as `target`.
  bool known(view::Target target, std::string_view name);

  // Shows `utf8` (lines broken by CR LF) in a text control the layout has; false when the
  // window has none of that name.
  virtual bool show_text(std::string_view control, const std::string& utf8) = 0;
  // What a text control shows now (UTF-8, lines broken by CR LF).
  virtual std::string shown_text(std::string_view control) = 0;
  // Closes the window once the running handler has returned.
  virtual void close_window() = 0;
  // A line for the developer (a misspelt name), where the toolkit shows such lines.
  virtual void warn(const std::string& note) = 0;

 private:
  // The host bytes of what the control shows; false when GBK cannot hold it.
  bool host_text(std::string_view control, std::string* gbk, std::string* shown);

  std::map<std::string, platform::EditableText, std::less<>> texts_;
  std::map<std::string, std::string, std::less<>> filters_;
  std::map<std::string, std::string, std::less<>> folders_;
  std::set<std::string, std::less<>> unknown_names_;
  bool close_requested_ = false;
};

}  // namespace app
