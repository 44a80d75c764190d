#include "ui/fonts.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <cstdio>

#include "platform/gbk.h"
#include "view/layout.h"
#include "view/names.h"

namespace ui {

namespace {

QString qs(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

QFont layout_font(int pixel_height) {
  // The face is substituted by an installed CJK sans font at the same pixel height.
  static const bool substituted = [] {
    QFont::insertSubstitutions(qs(view::kFontFace), {QStringLiteral("WenQuanYi Micro Hei"),
                                                     QStringLiteral("Noto Sans CJK SC"),
                                                     QStringLiteral("Droid Sans Fallback")});
    return true;
  }();
  (void)substituted;
  QFont f(qs(view::kFontFace));
  f.setPixelSize(pixel_height);
  f.setWeight(QFont::Normal);
  f.setItalic(false);
  f.setUnderline(false);
  f.setStrikeOut(false);
  return f;
}

int measure_text_width(std::string_view gbk) {
  const QFont font =
      layout_font(view::font_pixel_height(view::find_control(view::names::kMeasureSurface)->font));
  return QFontMetrics(font).horizontalAdvance(QString::fromStdString(platform::gbk_to_utf8(gbk)));
}

OffscreenApplication::OffscreenApplication() {
  if (QCoreApplication::instance()) return;
  // No display is needed to measure, and a command's output carries none of Qt's notes
  // about its platform.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) fprintf(stderr, "%s\n", qPrintable(text));
  });
  static int argc = 1;
  static char name[] = "toolbox";
  static char* argv[] = {name, nullptr};
  application_ = std::make_unique<QApplication>(argc, argv);
}

OffscreenApplication::~OffscreenApplication() = default;

}  // namespace ui
