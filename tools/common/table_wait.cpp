/*
 * Implements waiting for a table another program holds, and the text of storage errors. again
 * measures the wait from the first conflict since the last success and sleeps 50 ms before each
 * new try. retry drives an attempt through again, and calls succeeded when the attempt finally
 * goes through, so a later conflict starts a fresh wait.
 */
#include "table_wait.h"

#include <thread>

#include "say.h"
#include "storage/error.h"

namespace tools {

std::chrono::milliseconds wait_from(const Arguments& a) {
  if (!a.has(kWaitOption.name)) return std::chrono::seconds(kDefaultWaitSeconds);
  // --wait is capped at an hour. With 0, again gives up at the very first conflict.
  return std::chrono::seconds(parse_number(a.value(kWaitOption.name), 0, 3600, "--wait"));
}

bool TableWait::again(int error) {
  if (!storage::is_lock_conflict(error)) return false;
  const auto now = std::chrono::steady_clock::now();
  if (!waiting_) {
    waiting_ = true;
    first_ = now;
  }
  // The first conflict sets first_ to now. With a 10 s limit, tries repeat about every 50 ms until
  // 10 s have passed; with a limit of 0 this check is already true, so nothing is retried.
  if (now - first_ >= limit_) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return true;
}

bool TableWait::retry(const std::function<bool()>& attempt, const std::function<int()>& error) {
  // error() is read only after a failed attempt, so it gives that attempt's code.
  while (!attempt())
    if (!again(error())) return false;
  succeeded();
  return true;
}

std::string storage_error_text(int code, std::string_view table) {
  std::string text = std::to_string(code) + " " + std::string(storage::error_text(code));
  if (storage::is_lock_conflict(code))
    return text + say(" (the table is in use by another program; try again when it is closed, "
                      "or wait longer with --wait SECONDS)",
                      "（表正被另一个程序使用；请在它关闭后再试，或用 --wait 秒数 等得更久）");
  // The one place that names the way out of a damaged side file.
  if (code == storage::kSideFileDamaged)
    return text + say(" (edb check {1} shows the damage, edb repair {1} mends what can be "
                      "mended)",
                      "（edb check {1} 显示损坏之处，edb repair {1} 修复能修复的部分）", table);
  return text;
}

}  // namespace tools
