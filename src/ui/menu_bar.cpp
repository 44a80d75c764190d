/*
 * Builds the window's menu bar from view::menus(), recursing into submenus. Every menu and item
 * gets its layout name as object name and an entry in a name lookup. Separators get neither.
 * Choosing a plain item calls the Chosen callback with that name.
 */
#include "ui/menu_bar.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "ui/widgets.h"
#include "view/keys.h"

namespace ui {

QList<QKeySequence> key_sequences(std::string_view key) {
  // Enter maps to both the keypad key and the main Return key; any other key text is parsed in
  // portable form, such as "Ctrl+S".
  if (key == "Enter") return {QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)};
  return {QKeySequence(qs(key), QKeySequence::PortableText)};
}

MenuBar::MenuBar(QMenuBar* bar, Chosen chosen) : bar_(bar), chosen_(std::move(chosen)) {
  for (const view::Menu& m : view::menus()) {
    QMenu* menu = bar_->addMenu(qs(view::menu_bar_caption(m)));
    menu->setObjectName(qs(m.caption));
    menus_.insert(qs(m.caption), menu);
    add_items(menu, m.items);
  }
}

void MenuBar::add_items(QMenu* menu, std::span<const view::MenuItem> items) {
  for (const view::MenuItem& item : items) {
    // A caption of "-" is a separator, so it gets no name, action or lookup entry.
    if (item.caption == "-") {
      menu->addSeparator();
      continue;
    }
    const QString name = qs(view::item_name(item));
    if (!item.submenu.empty()) {
      // The item opens its submenu; its own action stands for it (shown, enabled).
      QMenu* submenu = menu->addMenu(qs(item.caption));
      submenu->setObjectName(name);
      // The submenu's own action is what the lookup returns, so showing or enabling that name acts
      // on the item that opens the submenu.
      submenu->menuAction()->setObjectName(name);
      actions_.insert(name, submenu->menuAction());
      add_items(submenu, item.submenu);
      continue;
    }
    QAction* action = menu->addAction(qs(item.caption));
    action->setObjectName(name);
    actions_.insert(name, action);
    QObject::connect(action, &QAction::triggered, bar_, [this, name] { chosen_(name); });
    if (!item.shortcut.empty()) {
      action->setShortcuts(key_sequences(item.shortcut));
      // With a widget context the shortcut fires only while its menu has the focus, so the
      // window's keys are left to its key handler.
      action->setShortcutContext(Qt::WidgetShortcut);
    }
  }
}

void MenuBar::open_first_menu() {
  const QList<QAction*> menus = bar_->actions();
  // Does nothing when the bar has no menus or the first one is disabled.
  if (!menus.isEmpty() && menus.first()->isEnabled()) bar_->setActiveAction(menus.first());
}

}  // namespace ui
