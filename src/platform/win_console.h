// UTF-8 text shown on a Windows console, whatever its code page. Windows builds only.
#pragma once

#include <functional>
#include <streambuf>
#include <string_view>

namespace platform {

// A stream buffer that hands whole characters, as UTF-16, to `show` (WriteConsoleW in the
// programs). A character cut by the end of a write waits for its rest. A byte that starts no
// character shows as U+FFFD, and so does a sequence that is no character (its lead byte with
// the continuation bytes that follow it), a cut one left at the end included.
class Utf8ConsoleBuffer : public std::streambuf {
 public:
  using Show = std::function<void(std::wstring_view)>;
  explicit Utf8ConsoleBuffer(Show show);
  ~Utf8ConsoleBuffer() override;
  Utf8ConsoleBuffer(const Utf8ConsoleBuffer&) = delete;
  Utf8ConsoleBuffer& operator=(const Utf8ConsoleBuffer&) = delete;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  // Shows the whole characters held, and with `all` the rest too.
  void show_held(bool all);

  Show show_;
  char buffer_[1024];
};

}  // namespace platform
