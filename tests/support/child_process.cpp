/*
 * Runs a program as a child process and drains its standard output and standard error, each on a
 * thread of its own, into buffers guarded by one mutex. read_line hands out complete lines from
 * the output buffer as they arrive. finish closes the child's input, waits for it (stopping it
 * after the limit), joins both readers and returns the status with both outputs. After the first
 * call, finish and the destructor only return the stored result.
 */
#include "child_process.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "os_process.h"
#include "platform/host_path.h"

namespace test_process {

using detail::OsProcess;

// Both outputs are read by threads of their own from the start, so a program that fills one
// pipe while the test waits on the other never blocks.
struct ChildProcess::Impl {
  OsProcess os;
  bool started = false, finished = false;
  std::mutex m;
  std::condition_variable changed;
  // Indexed by OsProcess::Stream, like `ended` and `readers`.
  std::string output[2];
  bool ended[2] = {false, false};
  std::thread readers[2];
  ProcessResult result;

  void read_all(OsProcess::Stream s) {
    char buffer[4096];
    for (;;) {
      // A result of 0 marks the end of the stream and ends this reader.
      const std::size_t n = os.read(s, buffer, sizeof buffer);
      std::lock_guard lock(m);
      if (n == 0) {
        ended[s] = true;
      } else {
        output[s].append(buffer, n);
      }
      // Notifies after every chunk, so a waiting read_line wakes as soon as a newline may be
      // there.
      changed.notify_all();
      if (n == 0) return;
    }
  }
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           Language language)
    : impl_(std::make_unique<Impl>()) {
  impl_->started = impl_->os.start(program, args, language);
  for (OsProcess::Stream s : {OsProcess::out, OsProcess::err})
    impl_->readers[s] = std::thread([impl = impl_.get(), s] { impl->read_all(s); });
}

ChildProcess::~ChildProcess() {
  finish();
}

bool ChildProcess::started() const {
  return impl_->started;
}

std::string ChildProcess::read_line(milliseconds limit) {
  std::unique_lock lock(impl_->m);
  std::string& out = impl_->output[OsProcess::out];
  // The wait ends on a newline, at the end of output, or at the limit.
  impl_->changed.wait_for(lock, limit, [&] {
    return out.find('\n') != std::string::npos || impl_->ended[OsProcess::out];
  });
  const std::size_t end = out.find('\n');
  // On a timeout or an unterminated last line this returns "" and leaves the partial text
  // buffered.
  if (end == std::string::npos) return "";
  std::string line = out.substr(0, end);
  out.erase(0, end + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

ProcessResult ChildProcess::finish(milliseconds limit) {
  Impl& i = *impl_;
  if (i.finished) return i.result;
  i.finished = true;
  // The input is closed first, so a child that reads until end of input can exit.
  i.os.close_input();
  int status = -1;
  // If the wait runs past the limit, the child is stopped and reaped, and the status is reported
  // as -1 whatever it ended with.
  if (!i.os.wait(limit, &status)) {
    i.os.stop();
    i.os.wait(milliseconds(10000), &status);
    status = -1;
  }
  // The readers are joined only after the wait, once the child's exit has ended both streams.
  for (std::thread& t : i.readers) t.join();
  i.result.status = status;
  i.result.out = std::move(i.output[OsProcess::out]);
  i.result.err = std::move(i.output[OsProcess::err]);
  return i.result;
}

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          milliseconds limit) {
  // The temporary's destructor calls finish again, which only returns the stored result.
  return ChildProcess(program, args).finish(limit);
}

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          Language language, milliseconds limit) {
  return ChildProcess(program, args, language).finish(limit);
}

std::string beside_test_program(std::string_view relative) {
  std::string path = platform::program_directory("");
  path += static_cast<char>(std::filesystem::path::preferred_separator);
  for (char c : relative)
    path += c == '/' ? static_cast<char>(std::filesystem::path::preferred_separator) : c;
  return path;
}

}  // namespace test_process
