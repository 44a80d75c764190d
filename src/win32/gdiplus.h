// GDI+ through its flat interface, for the pictures of the window.
#pragma once

#include <windows.h>
// After windows.h, which they need.
#include <objidl.h>

// GDI+'s headers want min and max, which NOMINMAX takes away.
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

namespace win32 {
namespace gp = Gdiplus::DllExports;
}  // namespace win32
