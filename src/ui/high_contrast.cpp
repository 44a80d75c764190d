/*
 * Decides whether the desktop wants high contrast and, if it does, copies the desktop palette into
 * the layout's system colours. high_contrast_colours checks the GTK_THEME variable first and then
 * tries a palette test. That test needs a pure black or white window, and text at a contrast ratio
 * of at least 15. contrast_ratio gets the ratio by gamma-expanding each channel and weighting the
 * channels into a luminance.
 */
#include "ui/high_contrast.h"

#include <QByteArray>
#include <QColor>
#include <cmath>

namespace ui {

namespace {

// Drops the alpha byte so colours compare as 0xRRGGBB; opaque white gives 0xFFFFFF.
uint32_t rgb_of(const QColor& c) {
  return static_cast<uint32_t>(c.rgb()) & 0xFFFFFF;
}

double luminance(uint32_t colour) {
  auto channel = [](uint32_t v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel((colour >> 16) & 0xFF) + 0.7152 * channel((colour >> 8) & 0xFF) +
         0.0722 * channel(colour & 0xFF);
}

bool theme_asks() {
  // Lower-cased, so any capitalisation of the theme name matches.
  const QByteArray theme = qgetenv("GTK_THEME").toLower();
  return theme.contains("highcontrast") || theme.contains("contrasthigh");
}

// A scheme of pure black or white behind text at least 15:1 from it (the light default
// schemes use a grey window).
bool palette_asks(const QPalette& p) {
  const uint32_t window = rgb_of(p.color(QPalette::Active, QPalette::Window));
  const uint32_t text = rgb_of(p.color(QPalette::Active, QPalette::WindowText));
  return (window == 0 || window == 0xFFFFFF) && contrast_ratio(window, text) >= 15;
}

}  // namespace

double contrast_ratio(uint32_t a, uint32_t b) {
  double la = luminance(a), lb = luminance(b);
  // Brighter first, so the ratio is never below 1: black against white gives (1 + 0.05) / (0 +
  // 0.05) = 21.
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

std::optional<view::SystemColours> high_contrast_colours(const QPalette& desktop) {
  if (!theme_asks() && !palette_asks(desktop)) return std::nullopt;
  const auto c = [&desktop](QPalette::ColorRole role,
                            QPalette::ColorGroup group = QPalette::Active) {
    return rgb_of(desktop.color(group, role));
  };
  return view::SystemColours{.window = c(QPalette::Window),
                             .window_text = c(QPalette::WindowText),
                             .button_face = c(QPalette::Button),
                             .button_text = c(QPalette::ButtonText),
                             .highlight = c(QPalette::Highlight),
                             .highlight_text = c(QPalette::HighlightedText),
                             .grey_text = c(QPalette::WindowText, QPalette::Disabled)};
}

}  // namespace ui
