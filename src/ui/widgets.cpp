/*
 * Converts layout values to Qt: packed 0xRRGGBB colours and UTF-8 strings.
 */
#include "ui/widgets.h"

namespace ui {

QColor rgb(uint32_t colour) {
  return QColor((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

QString qs(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace ui
