// Files dropped on the window, as every window of the layout offers them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace view {

// While a receiver is set, the whole window accepts dropped files and folders and hands
// over their native paths, in order, once per drop. Without one it behaves as if it had
// never heard of drops.
class DropSource {
 public:
  using Receiver = std::function<void(const std::vector<std::string>& native_paths)>;
  virtual ~DropSource() = default;
  virtual void set_drop_receiver(Receiver receiver) = 0;
};

}  // namespace view
