// Running another program from a test, the same way on every system: arguments as UTF-8
// with no shell between (so a table of cases runs alike on Linux and under Wine), standard
// output and error caught apart, and an end within a time limit rather than a hung test.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace test_process {

using std::chrono::milliseconds;

// The language a started program speaks to its user, as platform::user_reads_chinese decides
// it on the program's side: whatever the test itself was given, or one chosen, so that a test
// that reads the program's messages knows their language on any machine. On Linux it is set by
// LC_ALL; on Windows by the code page of the program's console, which comes first there (under
// Wine the user's language is the whole run's and cannot be chosen for one program).
enum class Language { as_test, english, chinese };

struct ProcessResult {
  int status = -1;  // the exit status; -1 when it did not start or was stopped
  std::string out, err;
};

// Runs `program` (a path) with `args` and an empty standard input.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          milliseconds limit = milliseconds(120000));
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          Language language, milliseconds limit = milliseconds(120000));

// A program that goes on running beside the test. Its standard input stays open until
// finish(), which it may take as the sign to end.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               Language language = Language::as_test);
  ~ChildProcess();  // finish() if not done yet
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const;
  // The next line of its standard output without its line end; "" at the output's end or
  // when none comes within `limit`.
  std::string read_line(milliseconds limit = milliseconds(60000));
  // Closes its input and waits for its end (stopping it after `limit`); the exit status and
  // whatever output was not read yet.
  ProcessResult finish(milliseconds limit = milliseconds(120000));

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A program of the build by its path relative to the folder of the running test program,
// with '/' separators: the folder layout holds wherever the build is run.
std::string beside_test_program(std::string_view relative);

}  // namespace test_process
