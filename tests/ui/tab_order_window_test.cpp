// Tab in the Qt window goes where view::next_focus says, as in the Win32 window: round the
// shown panel in its reading order, through its icon slots, never onto the list under the
// panel nor onto any hidden control; with no panel the list keeps the keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/assembly.h"
#include "toolbox_fixture.h"
#include "ui/main_window.h"
#include "ui/window_port.h"
#include "view/focus.h"
#include "view/names.h"

namespace {

namespace names = view::names;

QString q(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

class TabOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box.create("CPU工具", {app_test::sample_tool("甲"), app_test::sample_tool("乙")});
    ASSERT_FALSE(manager.start().has_value());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Boxes (Ctrl+N's hint among them) are answered as they come.
    QObject::connect(&answerer, &QTimer::timeout, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
    });
    answerer.start(20);
  }
  void TearDown() override { manager.shutdown(); }

  QWidget* widget(std::string_view name) { return window.widget(q(name)); }
  // The layout name of the very widget that has the keyboard, "" for none of the layout's.
  std::string focused() {
    const QWidget* w = QApplication::focusWidget();
    if (!w || window.widget(w->objectName()) != w) return {};
    return w->objectName().toStdString();
  }
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : &window, k, modifiers);
  }

  // Presses Tab (Shift+Tab `backwards`) `count` times; each time the keyboard must land where
  // view::next_focus said it would from where it was, on a shown control of `panel`. The
  // controls landed on, in order.
  std::vector<std::string> walk(std::string_view panel, size_t count, bool backwards) {
    std::vector<std::string> walked;
    for (size_t step = 0; step < count; ++step) {
      const std::string from = focused();
      const std::string expected(view::next_focus(port, from, backwards));
      key(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
      const std::string now = focused();
      EXPECT_EQ(now, expected) << "from " << from << (backwards ? " (Shift+Tab)" : " (Tab)");
      QWidget* w = widget(now);
      EXPECT_TRUE(w && w->isVisible()) << now;
      EXPECT_NE(now, names::kToolList);
      EXPECT_EQ(view::panel_of(now), panel) << now;
      walked.push_back(now);
    }
    return walked;
  }

  app_test::Toolbox box;
  ui::MainWindow window;
  ui::QtWindowPort port{window};
  app::Assembly manager{port, &window, &window, {box.dir(), box.dir()}};
  QTimer answerer;
};

TEST_F(TabOrderTest, EachPanelGoesRoundInTheOrderNextFocusGivesThroughItsSlots) {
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
    ASSERT_EQ(focused(), view::first_edit(way.panel));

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
TEST_F(TabOrderTest, ADisabledControlIsPassedOver) {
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
TEST_F(TabOrderTest, WithNoPanelTheListKeepsTheKeyboard) {
  ASSERT_EQ(view::shown_panel(port), "");
  widget(names::kToolList)->setFocus();
  for (bool backwards : {false, true}) {
    key(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_EQ(focused(), names::kToolList);
  }
}

}  // namespace
