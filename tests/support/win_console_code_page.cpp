// console_code_page CP PROGRAM [ARGS...]: runs PROGRAM on this program's console with the
// console's output code page set to CP, and ends with PROGRAM's exit status. A Windows program
// takes its user's language from its console's code page first; a test starts a program
// through this one to choose it (a console made for a started program has the system's code
// page, and under Wine no other console can be attached to).
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "win_start_process.h"

namespace {

// The command line after its first `words` words (a word in quotes counting as one).
const wchar_t* after_words(const wchar_t* line, int words) {
  for (int i = 0; i < words; ++i) {
    while (*line == L' ' || *line == L'\t') ++line;
    bool quoted = false;
    while (*line && (quoted || (*line != L' ' && *line != L'\t'))) {
      if (*line == L'"') quoted = !quoted;
      ++line;
    }
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

}  // namespace

int main() {
  const wchar_t* line = GetCommandLineW();
  const UINT code_page = static_cast<UINT>(std::wcstoul(after_words(line, 1), nullptr, 10));
  std::wstring command = after_words(line, 2);
  if (code_page == 0 || command.empty() || !SetConsoleOutputCP(code_page)) {
    std::fputs("console_code_page: usage: console_code_page CP PROGRAM [ARGS...]\n", stderr);
    return 125;
  }
  // In a job that ends with this program, so that stopping it stops PROGRAM too.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job) SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (!test_process::start_process(nullptr, command, TRUE, CREATE_SUSPENDED, &si, &pi)) {
    std::fprintf(stderr, "console_code_page: cannot start the program (error %lu)\n",
                 GetLastError());
    return 125;
  }
  if (job) AssignProcessToJobObject(job, pi.hProcess);
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD status = 125;
  GetExitCodeProcess(pi.hProcess, &status);
  return static_cast<int>(status);
}
