// The menu bar with the layout's menus and their items, each menu and item named by its layout
// name (item_name), an item with a submenu standing for it; an item chosen is reported by
// name. An item's key is shown after its caption and taken while its menu is open; in the
// window the keys go through the window's key handler (MainWindow::build_keys).
#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <functional>
#include <span>
#include <string_view>

#include "view/layout.h"

class QAction;
class QMenu;
class QMenuBar;

namespace ui {

// The keys a layout key stands for; "Enter" is both the main and the keypad one.
QList<QKeySequence> key_sequences(std::string_view key);

class MenuBar {
 public:
  using Chosen = std::function<void(const QString& item)>;
  // Fills `bar` (the window's) with the layout's menus.
  MenuBar(QMenuBar* bar, Chosen chosen);
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;

  QMenu* menu(const QString& name) const { return menus_.value(name); }
  QAction* action(const QString& name) const { return actions_.value(name); }
  // Opens the bar at its first menu, as F10 does on Windows.
  void open_first_menu();

 private:
  // The items of a menu, a submenu for each item that has one.
  void add_items(QMenu* menu, std::span<const view::MenuItem> items);

  QMenuBar* bar_;
  Chosen chosen_;
  QHash<QString, QMenu*> menus_;
  QHash<QString, QAction*> actions_;
};

}  // namespace ui
