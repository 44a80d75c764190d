// The Qt window for a screen reader and for the keyboard alone: every control's accessible
// name and role, a missing program said in words, Tab round each panel through the icon
// slots and never onto the list, the focus colour, access keys, and high contrast.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>
#include <functional>

#include "app/assembly.h"
#include "toolbox_fixture.h"
#include "ui/main_window.h"
#include "ui/widgets.h"
#include "ui/window_port.h"
#include "view/access.h"
#include "view/focus.h"
#include "view/names.h"

namespace {

using app_test::sample_tool;
namespace names = view::names;

QString q(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

class AccessWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::Tool here = sample_tool("在");
    here.path = "岚澄工具箱目录\\here.exe";
    std::ofstream(app_test::fs_path(box.dir() + "/here.exe")) << "MZ";
    box.create("CPU工具", {here, sample_tool("缺")});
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
  QString focused() {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
  }
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : &window, k, modifiers);
  }
  static QAccessibleInterface* reader(QObject* o) {
    return QAccessible::queryAccessibleInterface(o);
  }
  // The colour of a pixel of the widget as it draws itself now.
  static QRgb pixel(QWidget* w, int x, int y) { return w->grab().toImage().pixel(x, y) & 0xFFFFFF; }

  app_test::Toolbox box;
  ui::MainWindow window;
  ui::QtWindowPort port{window};
  app::Assembly manager{port, &window, &window, {box.dir(), box.dir()}};
  QTimer answerer;
};

TEST_F(AccessWindowTest, EveryControlReadsItsNameAndRole) {
  const std::pair<view::Kind, QAccessible::Role> roles[] = {
      {view::Kind::edit, QAccessible::EditableText},
      {view::Kind::combo, QAccessible::ComboBox},
      {view::Kind::flat_button, QAccessible::Button},
      {view::Kind::animation_box, QAccessible::Grouping},
      {view::Kind::list_view, QAccessible::Tree},
      {view::Kind::panel, QAccessible::Grouping},
      {view::Kind::label, QAccessible::StaticText},
  };
  for (const view::Control& c : view::controls()) {
    for (const auto& [kind, role] : roles) {
      if (c.kind != kind) continue;
      QAccessibleInterface* r = reader(widget(c.name));
      ASSERT_NE(r, nullptr) << c.name;
      EXPECT_EQ(r->role(), role) << c.name;
      const std::string name = view::accessible_name(c);
      if (!name.empty()) {
        EXPECT_EQ(r->text(QAccessible::Name), q(name)) << c.name;
      }
      if (view::takes_focus(c)) {
        EXPECT_FALSE(r->text(QAccessible::Name).isEmpty()) << c.name;
      }
    }
  }
  const std::pair<const char*, const char*> spoken[] = {
      {"修改_工具名", "工具名"},
      {"添加_说明", "说明"},
      {"组合框1", "分类"},
      {"超级列表框1", "工具列表"},
      {"关闭按钮_查看修改", "关闭"},
      {"超级按钮2", "浏览…"},
      {"一键提取图标按钮", "一键提取文件图标"},
      {"保存修改按钮", "保存修改"},
  };
  for (const auto& [control, name] : spoken)
    EXPECT_EQ(reader(widget(control))->text(QAccessible::Name), q(name)) << control;

  // An edit box is labelled by the label before it.
  const auto labels = reader(widget("修改_说明"))->relations(QAccessible::Label);
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels[0].first->object(), widget("标签3"));

  // A row whose program is missing says so, not by colour alone.
  QAccessibleTableInterface* rows = reader(window.tool_list())->tableInterface();
  ASSERT_NE(rows, nullptr);
  EXPECT_TRUE(
      rows->cellAt(1, 0)->text(QAccessible::Description).startsWith(q("找不到这个工具的程序：")));
  EXPECT_TRUE(rows->cellAt(0, 0)->text(QAccessible::Description).isEmpty());

  // Each icon slot by its size, with its state.
  auto* slots_box = qobject_cast<ui::AnimationBox*>(widget(names::kViewSlots));
  ASSERT_EQ(slots_box->slot_count(), 3);
  for (int slot = 0; slot < 3; ++slot) {
    QAccessibleInterface* r = reader(slots_box->slot_label(slot));
    EXPECT_EQ(r->role(), QAccessible::Graphic);
    EXPECT_EQ(r->text(QAccessible::Name), q(view::slot_name(slot)));
    EXPECT_EQ(r->text(QAccessible::Description), q("空"));
  }
  port.select_row(names::kToolList, 0);
  window.action(q(names::kItemModify))->trigger();
  EXPECT_EQ(reader(slots_box->slot_label(2))->text(QAccessible::Name), q("48 像素图标"));
  EXPECT_EQ(reader(slots_box->slot_label(2))->text(QAccessible::Description), q("已设置"));
}

// Tab and Shift+Tab go round the shown panel in its reading order, through the icon slots
// and never onto the list under it; on the slots Delete clears the chosen one.
TEST_F(AccessWindowTest, TabGoesRoundEachPanelThroughTheSlotsNeverTheList) {
  struct Way {
    const char* name;
    std::function<void()> open;
    std::string_view panel;
  };
  const Way ways[] = {
      {"Ctrl+N", [&] { key(Qt::Key_N, Qt::ControlModifier); }, names::kAddPanel},
      {"Enter", [&] { key(Qt::Key_Return); }, names::kViewPanel},
      {"F2",
       [&] {
         key(Qt::Key_Return);
         key(Qt::Key_F2);
       },
       names::kRenamePanel},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    widget(names::kToolList)->setFocus();
    port.select_row(names::kToolList, 0);
    way.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_FALSE(widget(names::kEditorOverlay)->isHidden());
    ASSERT_EQ(focused(), q(view::first_edit(way.panel)));
    const std::vector<std::string_view> order = view::tab_order(way.panel);
    const size_t first =
        std::find(order.begin(), order.end(), view::first_edit(way.panel)) - order.begin();
    for (size_t step = 1; step <= order.size(); ++step) {
      key(Qt::Key_Tab);
      EXPECT_EQ(focused(), q(order[(first + step) % order.size()]));
    }
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), q(order[(first + order.size() - 1) % order.size()]));
    key(Qt::Key_Escape);
    if (!widget(names::kEditorOverlay)->isHidden()) key(Qt::Key_Escape);
    EXPECT_TRUE(widget(names::kEditorOverlay)->isHidden());
  }

  port.select_row(names::kToolList, 0);
  widget(names::kToolList)->setFocus();
  key(Qt::Key_Return);
  widget(names::kViewSlots)->setFocus();
  key(Qt::Key_Right);
  key(Qt::Key_Delete);
  auto* slots_box = qobject_cast<ui::AnimationBox*>(widget(names::kViewSlots));
  EXPECT_EQ(reader(slots_box->slot_label(1))->text(QAccessible::Description), q("空"));
  EXPECT_EQ(reader(slots_box->slot_label(0))->text(QAccessible::Description), q("已设置"));
  EXPECT_EQ(box.read("CPU工具").size(), 2u);  // the menu's 删除 never ran
}

// The row the list's keyboard is on is selected from the start, never only outlined, so
// Enter opens it rather than saying nothing is selected; after a box the list has the
// keyboard back with its row still selected.
TEST_F(AccessWindowTest, TheKeyboardsRowIsSelectedFromTheStartAndAfterABox) {
  EXPECT_EQ(focused(), q(names::kToolList));
  EXPECT_EQ(port.selected_row(names::kToolList), 0);
  key(Qt::Key_Return);
  EXPECT_FALSE(widget(names::kEditorOverlay)->isHidden());
  EXPECT_EQ(qobject_cast<QLineEdit*>(widget(names::kViewName))->text(), q("在"));
  key(Qt::Key_Escape);

  port.select_row(names::kToolList, 1);
  window.action(q(names::kItemHelp))->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(focused(), q(names::kToolList));
  EXPECT_EQ(port.selected_row(names::kToolList), 1);
}

TEST_F(AccessWindowTest, FocusedEditsShowTheFocusColourAndF10OpensTheMenuBar) {
  port.select_row(names::kToolList, 0);
  window.action(q(names::kItemModify))->trigger();
  QWidget* name = widget(names::kViewName);
  QWidget* path = widget(names::kViewPath);
  name->setFocus();
  EXPECT_EQ(pixel(name, 0, 10), view::layout_data::kFocusLine);
  EXPECT_EQ(pixel(path, 0, 10), view::layout_data::kFrameGrey);
  key(Qt::Key_Escape);

  QWidget* opened = nullptr;
  QTimer::singleShot(0, [&] {
    opened = QApplication::activePopupWidget();
    if (opened) opened->close();
  });
  key(Qt::Key_F10);
  QTest::qWait(20);
  EXPECT_EQ(opened, window.menu(q("分类")));
}

// The desktop's high-contrast scheme reaches every control; the layout's colours come back
// with the ordinary scheme.
TEST_F(AccessWindowTest, HighContrastDrawsWithTheDesktopsColours) {
  const QPalette ordinary = QApplication::palette();
  QPalette contrast;
  for (auto [role, colour] : {std::pair{QPalette::Window, 0x000000u},
                              {QPalette::WindowText, 0xFFFFFFu},
                              {QPalette::Base, 0x000000u},
                              {QPalette::Text, 0xFFFFFFu},
                              {QPalette::Button, 0x000000u},
                              {QPalette::ButtonText, 0xFFFF00u},
                              {QPalette::Highlight, 0x00FFFFu},
                              {QPalette::HighlightedText, 0x000000u}})
    contrast.setColor(role, ui::rgb(colour));
  port.select_row(names::kToolList, 0);
  window.action(q(names::kItemModify))->trigger();
  QWidget* edit = widget(names::kViewPath);
  auto* save = qobject_cast<ui::FlatButton*>(widget(names::kViewSave));
  auto* panel = qobject_cast<ui::HolderWidget*>(widget(names::kViewPanel));
  auto check = [&](uint32_t text, uint32_t background, uint32_t line, uint32_t button_text,
                   uint32_t warning) {
    EXPECT_EQ(pixel(edit, 0, 10), line);
    EXPECT_EQ(pixel(edit, 20, 2), background);
    EXPECT_EQ(save->current_colours().text, button_text);
    EXPECT_EQ(panel->fill_colour(), background);
    EXPECT_EQ(window.tool_list()->palette().color(QPalette::Active, QPalette::Text), ui::rgb(text));
    EXPECT_EQ(widget("标签2")->palette().color(QPalette::WindowText), ui::rgb(text));
    EXPECT_EQ(window.tool_list()->topLevelItem(1)->foreground(0).color(), ui::rgb(warning));
  };
  const uint32_t warning = view::layout_data::kRowWarning;
  check(0xC0C0C0, 0x2D2D2D, 0x808080, 0xFFFFFF, warning);
  QApplication::setPalette(contrast);
  QApplication::processEvents();
  check(0xFFFFFF, 0x000000, 0xFFFFFF, 0xFFFF00, 0xFFFFFF);
  QApplication::setPalette(ordinary);
  QApplication::processEvents();
  check(0xC0C0C0, 0x2D2D2D, 0x808080, 0xFFFFFF, warning);
}

}  // namespace
