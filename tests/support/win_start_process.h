#pragma once

// Starting a program from a Windows test. Under Wine a new process now and then dies before it
// is up (its loader finds an address it needs already taken) and CreateProcess fails; started
// again it comes up. A program that truly cannot start fails every time, as before.

#include <windows.h>

#include <string>

namespace test_process {

inline bool start_process(const wchar_t* program, std::wstring& command, BOOL inherit, DWORD flags,
                          STARTUPINFOW* startup, PROCESS_INFORMATION* process) {
  constexpr int kAttempts = 3;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (CreateProcessW(program, command.data(), nullptr, nullptr, inherit, flags, nullptr, nullptr,
                       startup, process))
      return true;
  }
  return false;
}

}  // namespace test_process
