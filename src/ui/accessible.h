// What Qt's accessibility bridge reads of our own widget kinds: the roles of the layout's
// controls (view/access.h) in Qt's terms.
#pragma once

#include <QAccessible>

#include "view/access.h"

namespace ui {

QAccessible::Role qt_role(view::Role role);

// Our widgets (holders, icon slots and their box) read with their layout roles rather than as
// plain widgets. Once per program; later calls do nothing.
void install_accessible_roles();

}  // namespace ui
