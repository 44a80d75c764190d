/*
 * Gives Qt's accessibility bridge the layout's roles for this program's own widget classes,
 * through a factory Qt asks for each object's interface; qt_role turns a layout role into Qt's
 * role.
 */
#include "ui/accessible.h"

#include <QAccessibleWidget>

#include "ui/widgets.h"

namespace ui {

QAccessible::Role qt_role(view::Role role) {
  switch (role) {
    case view::Role::list:
      return QAccessible::Tree;
    case view::Role::edit:
      return QAccessible::EditableText;
    case view::Role::combo:
      return QAccessible::ComboBox;
    case view::Role::button:
      return QAccessible::Button;
    case view::Role::icon_box:
      return QAccessible::Grouping;
    case view::Role::icon_slot:
      return QAccessible::Graphic;
    case view::Role::text:
      return QAccessible::StaticText;
    case view::Role::group:
      return QAccessible::Grouping;
    case view::Role::none:
      break;
  }
  return QAccessible::NoRole;
}

namespace {

// Compares Qt's class name with each widget class's meta-object name; nullptr for anything else,
// non-widgets included, leaves the object to Qt's other factories.
QAccessibleInterface* our_widgets(const QString& class_name, QObject* object) {
  auto* w = qobject_cast<QWidget*>(object);
  if (!w) return nullptr;
  if (class_name == QLatin1String(IconSlot::staticMetaObject.className()))
    return new QAccessibleWidget(w, qt_role(view::Role::icon_slot));
  if (class_name == QLatin1String(AnimationBox::staticMetaObject.className()))
    return new QAccessibleWidget(w, qt_role(view::Role::icon_box));
  if (class_name == QLatin1String(HolderWidget::staticMetaObject.className()))
    return new QAccessibleWidget(w, qt_role(view::Role::group));
  return nullptr;
}

}  // namespace

void install_accessible_roles() {
  // The static local's initializer runs once, so the factory is registered a single time however
  // often this is called.
  static const bool installed = [] {
    QAccessible::installFactory(our_widgets);
    return true;
  }();
  (void)installed;
}

}  // namespace ui
