// What a screen reader reads of the window's controls: each answers WM_GETOBJECT with the
// system's standard accessible object, named, given its role and described as
// view/access.h says, so the same words are read as in the Qt window.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "view/access.h"

namespace win32 {

struct AccessibleParts {
  // Parts of the control without a window of their own (the icon slots): how many, each
  // read as view::slot_name with its state as description. Null: none.
  std::function<int()> slot_count;
  std::function<bool(int slot)> slot_has_picture;
  // A description of the control's own child `child` (a list's row + 1); "" for none.
  std::function<std::wstring(long child)> child_description;
};

// Lasts as long as the control's window.
void make_accessible(HWND control, const view::Control& c, AccessibleParts parts = {});

// IAccessible's interface id.
extern const IID kAccessibleIid;

// The role view::Role stands for among the system's roles.
long system_role(view::Role role);

}  // namespace win32
