#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <thread>

#include "os_process.h"

extern char** environ;

namespace test_process::detail {
namespace {

void close_fd(std::intptr_t& fd) {
  if (fd != -1) ::close(static_cast<int>(fd));
  fd = -1;
}

}  // namespace

OsProcess::~OsProcess() {
  close_fd(input_);
  close_fd(output_[0]);
  close_fd(output_[1]);
}

namespace {

// The test's environment, with LC_ALL naming the language chosen: it comes before LC_MESSAGES
// and LANG. C.UTF-8 rather than C, which Qt would warn of.
std::vector<std::string> environment_for(Language language) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (language == Language::as_test || !std::string_view(*e).starts_with("LC_ALL="))
      env.emplace_back(*e);
  if (language == Language::english) env.emplace_back("LC_ALL=C.UTF-8");
  if (language == Language::chinese) env.emplace_back("LC_ALL=zh_CN.UTF-8");
  return env;
}

}  // namespace

bool OsProcess::start(const std::string& program, const std::vector<std::string>& args,
                      Language language) {
  // Each pipe: [0] the reading end, [1] the writing end. Every end is closed on exec but the
  // three the child gets as its standard streams.
  int pipes[3][2];
  for (int i = 0; i < 3; ++i) {
    if (::pipe2(pipes[i], O_CLOEXEC) != 0) {
      for (int j = 0; j < i; ++j) ::close(pipes[j][0]), ::close(pipes[j][1]);
      return false;
    }
  }
  // A child that is gone when its input is closed must not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipes[0][0], 0);
  posix_spawn_file_actions_adddup2(&actions, pipes[1][1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipes[2][1], 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = environment_for(language);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipes[0][0]), ::close(pipes[1][1]), ::close(pipes[2][1]);
  input_ = pipes[0][1];
  output_[out] = pipes[1][0];
  output_[err] = pipes[2][0];
  if (rc != 0) return false;  // the output ends read as ended at once
  process_ = pid;
  return true;
}

std::size_t OsProcess::read(Stream s, char* buffer, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(output_[s]), buffer, n);
    if (got < 0 && errno == EINTR) continue;
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
}

void OsProcess::close_input() {
  close_fd(input_);
}

bool OsProcess::wait(std::chrono::milliseconds limit, int* status) {
  if (process_ == kNone) {
    *status = -1;
    return true;
  }
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int st = 0;
    const pid_t r = ::waitpid(static_cast<pid_t>(process_), &st, WNOHANG);
    if (r == static_cast<pid_t>(process_) || (r < 0 && errno != EINTR)) {
      *status = r > 0 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      process_ = kNone;
      ended_ = true;
      return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void OsProcess::stop() {
  if (process_ != kNone) ::kill(static_cast<pid_t>(process_), SIGKILL);
}

}  // namespace test_process::detail
