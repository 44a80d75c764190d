// The layout's bound events against the handlers the application binds by name.
#include <gtest/gtest.h>

#include <set>
#include <span>

#include "app/assembly.h"
#include "fake_window.h"
#include "toolbox_fixture.h"
#include "view/layout.h"

namespace {

using Binding = std::pair<std::string, view::Event>;

std::string describe(const Binding& b) {
  static const char* const kNames[] = {
      "clicked", "double_clicked",      "right_clicked",      "item_selected", "text_changed",
      "tick",    "slot_double_clicked", "slot_right_pressed", "row_dragged",   "slot_cleared"};
  return b.first + " " + kNames[static_cast<int>(b.second)];
}

// A click on every item that runs (one opening a submenu does not: its rows do).
void add_item_clicks(std::span<const view::MenuItem> items, std::set<Binding>* out) {
  for (const view::MenuItem& item : items) {
    if (!item.submenu.empty())
      add_item_clicks(item.submenu, out);
    else if (item.caption != "-")
      out->insert({std::string(view::item_name(item)), view::Event::clicked});
  }
}

// What the window reports: each control's marked events and a click on every menu item.
std::set<Binding> layout_events() {
  std::set<Binding> out;
  for (const view::Control& c : view::controls())
    for (int i = 0; i < c.event_count; ++i) out.insert({std::string(c.name), c.events[i]});
  for (const view::Menu& m : view::menus()) add_item_clicks(m.items, &out);
  return out;
}

TEST(LayoutEvents, EveryBoundEventHasAHandlerAndEveryHandlerAnEvent) {
  app_test::Toolbox box;
  box.create("CPU工具", {});
  app_test::FakeWindow window;
  app::Assembly manager(window, nullptr, &window, {box.dir(), box.dir()});
  ASSERT_FALSE(manager.start().has_value());
  const std::vector<Binding> bound = manager.shell().events().bindings();
  const std::set<Binding> handled(bound.begin(), bound.end());
  const std::set<Binding> reported = layout_events();

  for (const Binding& b : reported)
    EXPECT_TRUE(handled.count(b)) << describe(b) << " reaches no handler";
  for (const Binding& b : handled)
    EXPECT_TRUE(reported.count(b)) << describe(b) << " has a handler the layout never reports";
}

}  // namespace
