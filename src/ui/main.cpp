// The tool manager: one window over the category tables of the host toolbox in the working
// directory.
#include <QApplication>
#include <QLocale>
#include <QTranslator>

#include "app/assembly.h"
#include "imaging/imaging.h"
#include "platform/host_path.h"
#include "ui/dialogs.h"
#include "ui/fatal.h"
#include "ui/main_window.h"
#include "ui/program_icon.h"
#include "ui/screenshot.h"
#include "ui/theme_icons.h"
#include "ui/window_port.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setWindowIcon(ui::program_icon());
  // Wayland finds the icon and the name through the desktop entry.
  QGuiApplication::setDesktopFileName(QStringLiteral("toolmgr"));
  const auto qt_translations = ui::install_qt_translations(QLocale::system());

  ui::install_fatal_handler();
  ui::QtThemeIconProvider theme_icons;
  imaging::set_theme_icon_provider(&theme_icons);

  ui::MainWindow window;
  ui::QtWindowPort port(window);
  app::Assembly manager(port, &window, &window,
                        {platform::program_directory(argc > 0 ? argv[0] : "")});
  if (std::optional<int> code = manager.start()) return *code;
  int code = 0;
  if (!port.close_requested()) {
    window.show();
    window.centre_on_screen();
    ui::arm_screenshot_from_environment(window);
    code = application.exec();
  }
  manager.shutdown();
  imaging::set_theme_icon_provider(nullptr);
  return code;
}
