#include "ui/program_icon.h"

#include <QDirIterator>

// The resource is linked from a static library, where nothing else would keep it; its
// initialiser is declared in the global namespace.
static void init_program_icons() {
  Q_INIT_RESOURCE(program_icons);
}

namespace ui {

QIcon program_icon() {
  init_program_icons();
  QIcon icon;
  // The sizes are chosen once, in the build (src/ui/CMakeLists.txt).
  QDirIterator it(QStringLiteral(":/toolmgr/icons"));
  while (it.hasNext()) icon.addFile(it.next());
  return icon;
}

}  // namespace ui
