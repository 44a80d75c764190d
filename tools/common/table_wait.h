// Waiting for a table another program holds. The host and our own programs take short locks
// and may open a table denying others; a command that meets one (a lock or sharing conflict,
// -13 or -12) tries again for a while rather than failing at once, then says the table is in
// use. The wait is the programs' own: the storage engine's lock wait time stays 0.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "command.h"

namespace tools {

inline constexpr OptionRule kWaitOption = {"--wait", true};
inline constexpr int kDefaultWaitSeconds = 10;

// The wait --wait SECONDS asks for (0 to 3600), else the default.
std::chrono::milliseconds wait_from(const Arguments& a);

class TableWait {
 public:
  explicit TableWait(std::chrono::milliseconds limit) : limit_(limit) {}

  // True, after a short sleep, when `error` is a lock or sharing conflict and the wait is not
  // over; the wait starts at the first conflict since the last success.
  bool again(int error);
  // What was waited for went through: the next conflict starts a new wait.
  void succeeded() { waiting_ = false; }
  // Runs `attempt` until it succeeds or fails otherwise than as again() allows; `error` gives
  // the code its failure left.
  bool retry(const std::function<bool()>& attempt, const std::function<int()>& error);

 private:
  std::chrono::milliseconds limit_;
  bool waiting_ = false;
  std::chrono::steady_clock::time_point first_{};
};

// What a storage error says to the user: "CODE TEXT", and what to do about it where there is
// something: a table still in use after the wait, a damaged side file (the commands that check
// and repair `table`).
std::string storage_error_text(int code, std::string_view table);

}  // namespace tools
