// The piece of child_process.h each system does its own way: a started program with a pipe on each
// of its three standard streams.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "child_process.h"

namespace test_process::detail {

class OsProcess {
 public:
  enum Stream { out = 0, err = 1 };

  OsProcess() = default;
  ~OsProcess();  // closes what is left open; the program must have ended
  OsProcess(const OsProcess&) = delete;
  OsProcess& operator=(const OsProcess&) = delete;

  bool start(const std::string& program, const std::vector<std::string>& args, Language language);
  // Waits for bytes of one output; 0 at its end. Each stream is read by one thread only. On
  // Windows an output also ends once the program has ended and the pipe stays empty for a
  // moment: a process the program started (Wine's desktop, for one) may hold a copy of its
  // end, and the pipe would never read as ended.
  std::size_t read(Stream s, char* buffer, std::size_t n);
  void close_input();
  // True and the exit status (-1 when it did not exit by itself) once the program has ended;
  // false when it still runs after `limit`.
  bool wait(std::chrono::milliseconds limit, int* status);
  void stop();

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t process_ = kNone;  // a process id or a process handle
  std::intptr_t input_ = kNone;
  std::intptr_t output_[2] = {kNone, kNone};
  std::atomic<bool> ended_{false};  // wait() saw the program end
};

}  // namespace test_process::detail
