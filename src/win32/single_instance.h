// One window per toolbox folder: a second start of the manager in the same folder brings the
// first one's window to the front and ends, rather than opening the same tables twice. The
// folder is named by the file system's identity of it (volume and file index), so a drive
// letter and a substituted or network path to it are one folder; where that cannot be read,
// by its path as Windows compares paths (ignoring case), so Z:\TB and z:\tb are one folder.
#pragma once

#include <windows.h>

#include <string>

namespace win32 {

class SingleInstance {
 public:
  // Claims `program_dir` (UTF-8) for this process, for as long as the object lives.
  explicit SingleInstance(const std::string& program_dir);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when no other process holds the folder.
  bool first() const { return first_; }
  // The first one: names its window for the starts that follow.
  void publish(HWND window);
  // A later one: shows the first one's window (restored when minimized) in front. False when
  // it has not named its window within `wait_ms`.
  bool bring_first_to_front(DWORD wait_ms = 3000) const;

 private:
  std::wstring key_;
  HANDLE mutex_ = nullptr;
  HANDLE window_name_ = nullptr;  // a small named mapping holding the window's handle
  bool first_ = false;
};

}  // namespace win32
