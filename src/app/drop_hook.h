// The intake of files dropped on the main window: the paths of one drop reach the handler
// together, in the order the desktop gives them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "view/drop_source.h"

namespace app {

class DropHook {
 public:
  using Handler = std::function<void(const std::vector<std::string>& native_paths)>;

  DropHook() = default;
  ~DropHook() { detach_drop_hook(); }
  DropHook(const DropHook&) = delete;
  DropHook& operator=(const DropHook&) = delete;

  // Does nothing when attached already: the first attachment stays.
  void attach_drop_hook(view::DropSource& window, Handler handler);
  // Does nothing when not attached.
  void detach_drop_hook();
  bool attached() const { return window_ != nullptr; }

 private:
  void on_drop(const std::vector<std::string>& paths) const;

  view::DropSource* window_ = nullptr;
  Handler handler_;
};

}  // namespace app
