// Tab in the Qt window goes where view::next_focus says, as in the Win32 window: round the
// shown panel in its reading order, through its icon slots, never onto the list under the
// panel nor onto any hidden control; with no panel the list keeps the keyboard.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "view/focus.h"
#include "view/names.h"
#include "window_test_base.h"

namespace {

using namespace ui_test;
namespace names = view::names;

TEST_F(TabOrderWindowTest, EachPanelGoesRoundInTheOrderNextFocusGivesThroughItsSlots) {
  struct Way {
    const char* name;
    std::function<void()> open;
    std::string_view panel;
    std::string_view icon_slots;  // the panel's icon slots, "" for none
  };
  const Way ways[] = {
      {"Ctrl+N", [&] { key(Qt::Key_N, Qt::ControlModifier); }, names::kAddPanel, names::kAddSlots},
      {"Enter", [&] { key(Qt::Key_Return); }, names::kViewPanel, names::kViewSlots},
      {"F2",
       [&] {
         key(Qt::Key_Return);
         key(Qt::Key_F2);
       },
       names::kRenamePanel, ""},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    widget(names::kToolList)->setFocus();
    port.select_row(names::kToolList, 0);
    way.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(view::shown_panel(port), way.panel);
    ASSERT_EQ(focused_control(), view::first_edit(way.panel));

    // The panel's enabled controls in reading order, from the one after the first edit box.
    std::vector<std::string> round;
    for (std::string_view name : view::tab_order(way.panel))
      if (port.enabled(name)) round.emplace_back(name);
    ASSERT_GT(round.size(), 2u);
    const auto first = std::find(round.begin(), round.end(), view::first_edit(way.panel));
    ASSERT_NE(first, round.end());
    std::rotate(round.begin(), first + 1, round.end());
    if (!way.icon_slots.empty()) {
      EXPECT_NE(std::find(round.begin(), round.end(), way.icon_slots), round.end());
    }

    // Twice round forwards, then back the same way.
    const std::vector<std::string> forwards = walk(way.panel, 2 * round.size(), false);
    ASSERT_EQ(forwards.size(), 2 * round.size());
    EXPECT_EQ(std::vector(forwards.begin(), forwards.begin() + round.size()), round);
    EXPECT_EQ(std::vector(forwards.begin() + round.size(), forwards.end()), round);
    const std::vector<std::string> backwards = walk(way.panel, round.size(), true);
    std::vector<std::string> expected_back(round.rbegin() + 1, round.rend());
    expected_back.push_back(round.back());
    EXPECT_EQ(backwards, expected_back);

    // Escape closes the panel (the rename panel goes back to the view panel first).
    for (int i = 0; i < 2 && !view::shown_panel(port).empty(); ++i) key(Qt::Key_Escape);
    ASSERT_EQ(view::shown_panel(port), "");
  }
}

// A control the panel has disabled is passed over; enabled again, Tab stops on it again.
TEST_F(TabOrderWindowTest, ADisabledControlIsPassedOver) {
  key(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_EQ(view::shown_panel(port), names::kAddPanel);
  const auto enabled = [&] {
    const std::vector<std::string_view> order = view::tab_order(names::kAddPanel);
    return static_cast<size_t>(std::count_if(order.begin(), order.end(),
                                             [&](std::string_view c) { return port.enabled(c); }));
  };
  port.set_enabled(names::kAddBrowse, false);
  std::vector<std::string> walked = walk(names::kAddPanel, enabled(), false);
  EXPECT_EQ(std::count(walked.begin(), walked.end(), names::kAddBrowse), 0);
  EXPECT_EQ(std::count(walked.begin(), walked.end(), names::kAddSlots), 1);

  port.set_enabled(names::kAddBrowse, true);
  walked = walk(names::kAddPanel, enabled(), false);
  EXPECT_EQ(std::count(walked.begin(), walked.end(), names::kAddBrowse), 1);
}

// With no panel shown the list is the one stop: Tab leaves the keyboard on it.
TEST_F(TabOrderWindowTest, WithNoPanelTheListKeepsTheKeyboard) {
  ASSERT_EQ(view::shown_panel(port), "");
  widget(names::kToolList)->setFocus();
  for (bool backwards : {false, true}) {
    key(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_EQ(focused_control(), names::kToolList);
  }
}

}  // namespace
