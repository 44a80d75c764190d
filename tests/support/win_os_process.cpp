#include <windows.h>

#include "os_process.h"
#include "platform/win_wide.h"
#include "win_start_process.h"

namespace test_process::detail {
namespace {

HANDLE handle(std::intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}

void close_handle(std::intptr_t& h) {
  if (h != -1) CloseHandle(handle(h));
  h = -1;
}

// One argument as the C runtime and CommandLineToArgvW split it again: quoted when it holds
// a space, a tab or a quote, or is empty, with the backslashes before a quote doubled.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// The program that gives a started program a console of the code page asked for (437 speaks
// English, 936 Chinese): a console made for a started program has the system's code page.
std::string code_page_launcher() {
  return beside_test_program(CONSOLE_CODE_PAGE_FROM_TESTS);
}

}  // namespace

OsProcess::~OsProcess() {
  close_handle(input_);
  close_handle(output_[0]);
  close_handle(output_[1]);
  close_handle(process_);
}

bool OsProcess::start(const std::string& program, const std::vector<std::string>& args,
                      Language language) {
  std::wstring wide_program, command;
  if (!platform::widen(program, &wide_program)) return false;
  command = quoted(wide_program);
  if (language != Language::as_test) {
    std::wstring launcher;
    if (!platform::widen(code_page_launcher(), &launcher)) return false;
    command = quoted(launcher) + (language == Language::english ? L" 437 " : L" 936 ") + command;
    wide_program = launcher;
  }
  for (const std::string& a : args) {
    std::wstring w;
    if (!platform::widen(a, &w)) return false;
    command += L" " + quoted(w);
  }
  // The child's ends are inherited; ours are not, so a program started later (while this one
  // runs) cannot keep this one's input open.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE child[3], ours[3];
  for (int i = 0; i < 3; ++i) {
    HANDLE read_end, write_end;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
      for (int j = 0; j < i; ++j) CloseHandle(child[j]), CloseHandle(ours[j]);
      return false;
    }
    child[i] = i == 0 ? read_end : write_end;
    ours[i] = i == 0 ? write_end : read_end;
    SetHandleInformation(ours[i], HANDLE_FLAG_INHERIT, 0);
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = child[0];
  si.hStdOutput = child[1];
  si.hStdError = child[2];
  PROCESS_INFORMATION pi{};
  const bool ok = start_process(wide_program.c_str(), command, TRUE, CREATE_NO_WINDOW, &si, &pi);
  for (HANDLE h : child) CloseHandle(h);
  input_ = reinterpret_cast<std::intptr_t>(ours[0]);
  output_[out] = reinterpret_cast<std::intptr_t>(ours[1]);
  output_[err] = reinterpret_cast<std::intptr_t>(ours[2]);
  if (!ok) return false;  // the output ends read as ended at once
  CloseHandle(pi.hThread);
  process_ = reinterpret_cast<std::intptr_t>(pi.hProcess);
  return true;
}

std::size_t OsProcess::read(Stream s, char* buffer, std::size_t n) {
  const DWORD want = n > 65536 ? 65536 : static_cast<DWORD>(n);
  // Everything the program wrote is in the pipe when it ends; 200 ms empty after that is
  // the end even while another process holds the pipe open.
  constexpr int kEmptyPollsAfterEnd = 20;
  int empty_after_end = 0;
  for (;;) {
    DWORD available = 0;
    // A broken pipe is the end.
    if (!PeekNamedPipe(handle(output_[s]), nullptr, 0, nullptr, &available, nullptr)) return 0;
    if (available > 0) {
      DWORD got = 0;
      if (!ReadFile(handle(output_[s]), buffer, available < want ? available : want, &got, nullptr))
        return 0;
      if (got > 0) return got;
      continue;
    }
    if (ended_ && ++empty_after_end > kEmptyPollsAfterEnd) return 0;
    Sleep(10);
  }
}

void OsProcess::close_input() {
  close_handle(input_);
}

bool OsProcess::wait(std::chrono::milliseconds limit, int* status) {
  if (process_ == kNone) {
    *status = -1;
    return true;
  }
  if (WaitForSingleObject(handle(process_), static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
    return false;
  DWORD code = 0;
  *status = GetExitCodeProcess(handle(process_), &code) ? static_cast<int>(code) : -1;
  close_handle(process_);
  ended_ = true;
  return true;
}

void OsProcess::stop() {
  if (process_ != kNone) TerminateProcess(handle(process_), static_cast<UINT>(-1));
}

}  // namespace test_process::detail
