// The tool manager: one window over the category tables of the host toolbox the program sits
// in, or in the working directory, or in the folder named on the command line; started
// outside any, it asks for one. One window per toolbox folder.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>
#include <cstdio>
#include <cstring>

#include "app/assembly.h"
#include "app/toolbox_folder.h"
#include "imaging/imaging.h"
#include "platform/host_path.h"
#include "toolmgr_version.h"
#include "ui/dialogs.h"
#include "ui/fatal.h"
#include "ui/main_window.h"
#include "ui/program_icon.h"
#include "ui/screenshot.h"
#include "ui/single_instance.h"
#include "ui/theme_icons.h"
#include "ui/toolbox_chooser.h"
#include "ui/window_port.h"

namespace {

constexpr char kUsage[] =
    "usage: toolmgr [DIR]\n"
    "  the window over the toolbox folder DIR (the one with List and Skin); without DIR,\n"
    "  the folder the program was started from, else the working directory, else the one\n"
    "  chosen in a folder dialog (the last few are remembered). A second start in the same\n"
    "  toolbox brings its window to the front.\n"
    "options: --help, -h; --version; and Qt's own (-platform NAME, ...).\n"
    "exit status: 0 closed; 2 a usage error\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts: they need no display.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("toolmgr %s\n", toolmgr::kVersion);
    return 0;
  }
  app::ShellOptions options{platform::program_directory(argc > 0 ? argv[0] : "")};
  QApplication application(argc, argv);  // takes Qt's own options out of the arguments
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() > 2 || (arguments.size() == 2 && arguments[1].startsWith('-'))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (arguments.size() == 2) {
    // The toolbox named is the program's folder too: tools' paths are read against it.
    // Absolute, but its links kept, as the program's own folder is.
    options.program_dir =
        QFile::encodeName(QDir::cleanPath(QFileInfo(arguments[1]).absoluteFilePath()))
            .toStdString();
    options.start_dir = options.program_dir;
  }
  QApplication::setWindowIcon(ui::program_icon());
  // Wayland finds the icon and the name through the desktop entry.
  QGuiApplication::setDesktopFileName(QStringLiteral("toolmgr"));
  const auto qt_translations = ui::install_qt_translations(QLocale::system());

  ui::install_fatal_handler();
  ui::QtThemeIconProvider theme_icons;
  imaging::set_theme_icon_provider(&theme_icons);

  // Outside a toolbox the user chooses one, where a dialog can be answered; where none can,
  // the start-up says the program belongs in a toolbox folder.
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("toolmgr"),
                     QStringLiteral("toolmgr"));
  std::optional<std::string> folder =
      app::served_toolbox_folder(*options.file_system, options.program_dir, options.start_dir);
  if (!folder && ui::can_ask_for_a_folder()) {
    folder = ui::choose_toolbox_folder(settings);
    if (!folder) return 0;
  }
  std::optional<ui::SingleInstance> instance;
  if (folder) {
    options.program_dir = options.start_dir = *folder;
    instance.emplace(*folder);
    if (!instance->first()) {
      // This toolbox has its window already: that one comes to the front instead.
      instance->bring_first_to_front();
      return 0;
    }
    ui::remember_toolbox(settings, *folder);
  }

  ui::MainWindow window;
  ui::QtWindowPort port(window);
  app::Assembly manager(port, &window, &window, options);
  if (std::optional<int> code = manager.start()) return *code;
  int code = 0;
  if (!port.close_requested()) {
    window.show();
    window.centre_on_screen();
    if (instance) instance->serve(&window);
    ui::arm_screenshot_from_environment(window);
    code = application.exec();
  }
  manager.shutdown();
  imaging::set_theme_icon_provider(nullptr);
  return code;
}
