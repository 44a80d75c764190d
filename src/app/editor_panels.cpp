/*
 * Plugs editing::Panels into a Shell. This object is the panels' host, and each PanelHost call is
 * forwarded to the shell. The constructor puts the add and view openers into the shell's hooks and
 * binds every panel control's events in the shell's event table. With a drop hook and a drop
 * source, starting attaches the drop intake and stopping detaches it.
 */
#include "app/editor_panels.h"

#include "app/catalogue.h"
#include "view/names.h"

namespace app {

namespace names = view::names;

// -1 when the shell's open base name is none of the catalogue's eleven.
int EditorPanels::open_category_row() {
  return category_row(shell_.open_category());
}

// shell_ is declared before panels_, so it is already set when panels_ is built with this object
// as its host.
EditorPanels::EditorPanels(Shell& shell, DropHook* drop_hook, view::DropSource* drop_source)
    : shell_(shell), panels_(*this) {
  // Every hook and handler captures p by reference. They stay valid only while this object lives.
  editing::Panels& p = panels_;
  EventTable& e = shell.events();
  ShellHooks& hooks = shell.hooks();
  hooks.open_add_panel = [&p](std::string_view path) { p.open_add_panel(path); };
  hooks.open_view_panel = [&p] { p.open_view_panel(); };
  // Unless both pointers are given, the started and stopping hooks are left as they were, and
  // dropped files reach no panel.
  if (drop_hook && drop_source) {
    hooks.started = [drop_hook, drop_source, &p] {
      // attach_drop_hook does nothing when already attached, so a repeated start keeps the first
      // handler.
      drop_hook->attach_drop_hook(
          *drop_source, [&p](const std::vector<std::string>& paths) { p.on_drop(paths); });
    };
    hooks.stopping = [drop_hook] { drop_hook->detach_drop_hook(); };
  }

  e.bind(names::kAddBrowse, Event::clicked, [&p] { p.on_add_browse(); });
  e.bind(names::kAddConfirm, Event::clicked, [&p] { p.on_add_confirm(); });
  e.bind(names::kAddCancel, Event::clicked, [&p] { p.on_add_cancel(); });
  // The add panel's close button and its cancel button run the same handler.
  e.bind(names::kAddClose, Event::clicked, [&p] { p.on_add_cancel(); });
  e.bind(names::kAddHelp, Event::clicked, [&p] { p.show_help(); });
  // The slot number reaches the handler as the event's argument.
  e.bind(names::kAddSlots, Event::slot_double_clicked,
         EventTable::Handler([&p](int slot) { p.on_add_slot_double_clicked(slot); }));
  e.bind(names::kAddSlots, Event::slot_cleared,
         EventTable::Handler([&p](int slot) { p.on_add_slot_cleared(slot); }));

  e.bind(names::kViewSave, Event::clicked, [&p] { p.on_view_save(); });
  e.bind(names::kViewCancel, Event::clicked, [&p] { p.on_view_cancel(); });
  // As with the add panel, closing the view panel cancels it.
  e.bind(names::kViewClose, Event::clicked, [&p] { p.on_view_cancel(); });
  e.bind(names::kViewHelp, Event::clicked, [&p] { p.show_help(); });
  e.bind(names::kViewBrowse, Event::clicked, [&p] { p.on_view_browse(); });
  e.bind(names::kViewExtract, Event::clicked, [&p] { p.extract_slot_icons(); });
  e.bind(names::kViewSlots, Event::slot_double_clicked,
         EventTable::Handler([&p](int slot) { p.on_view_slot_double_clicked(slot); }));
  e.bind(names::kViewSlots, Event::slot_right_pressed,
         EventTable::Handler([&p](int slot) { p.on_view_slot_right_pressed(slot); }));
  e.bind(names::kViewSlots, Event::slot_cleared,
         EventTable::Handler([&p](int slot) { p.on_view_slot_cleared(slot); }));
  e.bind(names::kViewTitle, Event::double_clicked, [&p] { p.on_view_title_double_clicked(); });

  e.bind(names::kRenameText, Event::text_changed, [&p] { p.on_rename_text_changed(); });
  e.bind(names::kRenameSave, Event::clicked, [&p] { p.on_rename_save(); });
  e.bind(names::kRenameClose, Event::clicked, [&p] { p.on_rename_close(); });
}

}  // namespace app
