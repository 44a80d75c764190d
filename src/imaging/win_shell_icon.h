// The shell's icons as the late icon source on Windows (Windows builds only), in place of the
// desktop icon theme that the Qt layer injects on Linux: install it with
// set_theme_icon_provider(&shell_icon_provider()).
#pragma once

#include <windows.h>

#include "imaging/imaging.h"
#include "imaging/raster.h"

namespace imaging {

ThemeIconProvider& shell_icon_provider();

namespace detail {
// An icon drawn at size x size as straight RGBA; false when it cannot be drawn.
bool render_icon(HICON icon, int size, Raster& out);
}  // namespace detail

}  // namespace imaging
