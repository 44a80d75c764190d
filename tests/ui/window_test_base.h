// The base of the Qt window's tests, with the same shape as the Win32 window's
// (tests/win32/window_test_base.h): the real window on the offscreen platform, started on a
// toolbox folder in a temporary directory through app::Assembly as the program starts it; a menu
// item chosen and a control clicked by name (a name the layout or the menus lack fails the test
// and says so); paths dropped as the desktop drops them; and the boxes that come up answered
// from a script given before the action (box_answers.h). The fixtures of the topic files are
// below.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/assembly.h"
#include "box_answers.h"
#include "shell_options.h"
#include "toolbox_fixture.h"
#include "ui/main_window.h"
#include "ui/window_port.h"
#include "view/focus.h"
#include "view/layout.h"
#include "view/names.h"

namespace ui_test {

using app_test::gbk;
using app_test::sample_tool;
using app_test::Toolbox;
using Answer = view::MessageAnswer;

inline QString q(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

class WindowTestBase : public ::testing::Test {
 protected:
  void TearDown() override { manager.reset(); }

  // The manager put together over the window as the program does it, on `options` (by default
  // the toolbox folder `box`), and started: the exit code when start-up ends the program;
  // else nothing, and the window is shown at the centre of its screen. Again, it starts anew.
  std::optional<int> start(std::optional<app::ShellOptions> options = std::nullopt) {
    manager.reset();
    manager = std::make_unique<app::Assembly>(
        port, &window, &window,
        options ? *options : app_test::settled_options(box.dir(), box.dir()));
    if (std::optional<int> code = manager->start()) return code;
    if (!port.close_requested()) {
      window.show();
      window.centre_on_screen();
    }
    QApplication::processEvents();
    return std::nullopt;
  }
  app::Shell& shell() { return manager->shell(); }

  // The window in front with the keyboard, as the user's keys need it.
  void activate() {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  // The widget of this layout name, whatever its kind.
  QWidget* widget(std::string_view name) { return window.widget(q(name)); }
  // The layout name of the control with the keyboard.
  QString focused() {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
  }
  // A key typed where the keyboard is.
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : &window, k, modifiers);
  }

  // A control by its layout name.
  template <class T = QWidget>
  T* control(std::string_view name) {
    if (!view::find_control(name)) {
      ADD_FAILURE() << "the layout has no control named " << name;
      return nullptr;
    }
    T* w = window.findChild<T*>(q(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // The user clicking the button with this layout name.
  void click(std::string_view name) {
    QWidget* w = control(name);
    if (!w) return;
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (!button) {
      ADD_FAILURE() << name << " is no button";
      return;
    }
    button->click();
    QApplication::processEvents();
  }
  // The user choosing the menu item with this name ("移动到/主板工具" in a submenu).
  void choose_menu_item(std::string_view name) {
    QAction* item = window.action(q(name));
    if (!item) {
      ADD_FAILURE() << "the menus have no item named " << name;
      return;
    }
    item->trigger();
  }

  // Files dropped on the window, or on `target` in it, as the desktop delivers them (native
  // paths); then the window hands them over. False when the drop was refused.
  bool drop(const std::vector<std::string>& paths) { return drop_on(&window, paths); }
  bool drop_on(QWidget* target, const std::vector<std::string>& paths) {
    QList<QUrl> urls;
    for (const std::string& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QApplication::processEvents();
    return drop.isAccepted();
  }

  // A picture of the window as it draws itself now, or another picture, saved under `name` in
  // the folder $TOOLMGR_PANEL_SCREENSHOTS when it is set.
  void save_picture(const char* name) { save_picture(window.grab().toImage(), name); }
  static void save_picture(const QImage& picture, const char* name) {
    ASSERT_FALSE(picture.isNull());
    const QString dir = qEnvironmentVariable("TOOLMGR_PANEL_SCREENSHOTS");
    if (!dir.isEmpty()) {
      EXPECT_TRUE(picture.save(QDir(dir).filePath(q(name))));
    }
  }

  // An edit box's text as shown.
  QString text_of(std::string_view edit) {
    auto* e = control<QLineEdit>(edit);
    return e ? e->text() : QString();
  }
  // The editor panels' page shown.
  int page() { return control<QStackedWidget>("选择夹1")->currentIndex(); }

  // Writes a file below the toolbox folder (its folders made as needed): its native path.
  std::string write_file(const std::string& relative, const std::string& bytes = "x") {
    const std::filesystem::path p = app_test::fs_path(box.dir()) / app_test::fs_path(relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  // The host, another program, writing the tables directly as it does: in place, or a record
  // added.
  void host_writes(const char* base, int record, const char* field, const char* text) {
    storage::Database host;
    ASSERT_TRUE(host.open_table(box.table(base), "kestrova907"));
    ASSERT_TRUE(host.go_to_record(record));
    ASSERT_TRUE(host.write_field(gbk(field), storage::Value::text(gbk(text))));
  }
  void host_appends(const char* base, const char* name) {
    storage::Database host;
    ASSERT_TRUE(host.open_table(box.table(base), "kestrova907"));
    ASSERT_TRUE(host.append_record());
    ASSERT_TRUE(host.write_field(gbk("工具名"), storage::Value::text(gbk(name))));
  }

  Toolbox box;
  ui::MainWindow window;
  ui::QtWindowPort port{window};
  std::unique_ptr<app::Assembly> manager;
};

// ----- the fixtures of the topic files

// The window as the layout builds it, not started; a test that needs the shell starts it on
// the toolbox it fills.
class WindowTest : public WindowTestBase {};

// The message boxes and file dialogs of the port, without the shell.
class StandardDialogsTest : public WindowTestBase {};

// Started on 甲 and CPU-Z (whose icons are empty: it shows the default ones), shown.
class PanelsWindowTest : public WindowTestBase {
 protected:
  void SetUp() override {
    app_test::Tool plain = sample_tool("CPU-Z");
    plain.icon32 = plain.icon40 = plain.icon48 = "";
    box.create("CPU工具", {sample_tool("甲"), plain});
    ASSERT_FALSE(start().has_value());
  }
};

// Started on 在, whose program is there, and 缺, whose program is missing; in front with the
// keyboard. Boxes (Ctrl+N's hint among them) are answered as they come.
class AccessWindowTest : public WindowTestBase {
 protected:
  void SetUp() override {
    app_test::Tool here = sample_tool("在");
    here.path = "岚澄工具箱目录\\here.exe";
    write_file("here.exe", "MZ");
    box.create("CPU工具", {here, sample_tool("缺")});
    ASSERT_FALSE(start().has_value());
    activate();
  }

  static QAccessibleInterface* reader(QObject* o) {
    return QAccessible::queryAccessibleInterface(o);
  }
  // The colour of a pixel of the widget as it draws itself now.
  static QRgb pixel(QWidget* w, int x, int y) { return w->grab().toImage().pixel(x, y) & 0xFFFFFF; }

  BoxAnswers boxes;  // lives until the manager has shut down (TearDown)
};

// Started on 甲 and 乙; in front with the keyboard. Boxes (Ctrl+N's hint among them) are
// answered as they come.
class TabOrderWindowTest : public WindowTestBase {
 protected:
  void SetUp() override {
    box.create("CPU工具", {sample_tool("甲"), sample_tool("乙")});
    ASSERT_FALSE(start().has_value());
    activate();
  }

  // The layout name of the very widget that has the keyboard, "" for none of the layout's.
  std::string focused_control() {
    const QWidget* w = QApplication::focusWidget();
    if (!w || window.widget(w->objectName()) != w) return {};
    return w->objectName().toStdString();
  }

  // Presses Tab (Shift+Tab `backwards`) `count` times; each time the keyboard must land where
  // view::next_focus said it would from where it was, on a shown control of `panel`. The
  // controls landed on, in order.
  std::vector<std::string> walk(std::string_view panel, size_t count, bool backwards) {
    std::vector<std::string> walked;
    for (size_t step = 0; step < count; ++step) {
      const std::string from = focused_control();
      const std::string expected(view::next_focus(port, from, backwards));
      key(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
      const std::string now = focused_control();
      EXPECT_EQ(now, expected) << "from " << from << (backwards ? " (Shift+Tab)" : " (Tab)");
      QWidget* w = widget(now);
      EXPECT_TRUE(w && w->isVisible()) << now;
      EXPECT_NE(now, view::names::kToolList);
      EXPECT_EQ(view::panel_of(now), panel) << now;
      walked.push_back(now);
    }
    return walked;
  }

  BoxAnswers boxes;  // lives until the manager has shut down (TearDown)
};

}  // namespace ui_test
