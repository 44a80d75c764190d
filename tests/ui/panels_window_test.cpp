// The editor panels in the real window on the offscreen platform: a real drop event on the
// window and on an edit box, the icon slots showing stored pictures, and pictures of the
// three panels and of the add panel's file dialog (saved to $TOOLMGR_PANEL_SCREENSHOTS when
// set).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMovie>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/assembly.h"
#include "fixtures.h"
#include "imaging/imaging.h"
#include "toolbox_fixture.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/theme_icons.h"
#include "ui/widgets.h"
#include "ui/window_port.h"

namespace {

using app_test::sample_tool;
using app_test::Toolbox;

QString q(const char* utf8) {
  return QString::fromUtf8(utf8);
}

class PanelsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::Tool plain = sample_tool("CPU-Z");
    plain.icon32 = plain.icon40 = plain.icon48 = "";  // shows the default icons
    box.create("CPU工具", {sample_tool("甲"), plain});
    ASSERT_FALSE(manager.start().has_value());
    window.show();
  }
  void TearDown() override { manager.shutdown(); }

  std::string write_file(const std::string& relative) {
    std::filesystem::path p = std::filesystem::path(box.dir()) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    return p.string();
  }
  QString text_of(const char* edit) {
    auto* e = window.findChild<QLineEdit*>(q(edit));
    return e ? e->text() : QString();
  }
  int page() { return window.findChild<QStackedWidget*>(q("选择夹1"))->currentIndex(); }
  // Delivers a drop of these files to `target` as the platform would, then lets the window
  // hand them over.
  bool drop_on(QWidget* target, const QList<QUrl>& urls) {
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
  void shoot(const char* name) { save(window.grab().toImage(), name); }
  static void save(const QImage& picture, const char* name) {
    ASSERT_FALSE(picture.isNull());
    const QString dir = qEnvironmentVariable("TOOLMGR_PANEL_SCREENSHOTS");
    if (!dir.isEmpty()) {
      EXPECT_TRUE(picture.save(QDir(dir).filePath(q(name))));
    }
  }

  Toolbox box;
  ui::MainWindow window;
  ui::QtWindowPort port{window};
  app::Assembly manager{port, &window, &window, {box.dir(), box.dir()}};
  app::Shell& shell = manager.shell();
  app::DropHook& hook = manager.drop_hook();
};

TEST_F(PanelsWindowTest, DroppedFilesReachTheAddPanelOrAreAddedAtOnce) {
  ASSERT_TRUE(hook.attached());
  EXPECT_TRUE(window.acceptDrops());
  const std::string one = write_file("a/one.exe"), two = write_file("b/第二.exe");
  // Two files are added at once, summed up in one box.
  QString summary;
  QTimer answer;  // the drop is handed over once it has ended: the box comes later
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      summary = box->text();
      box->accept();
    }
  });
  answer.start(20);
  ASSERT_TRUE(drop_on(&window, {QUrl::fromLocalFile(QString::fromStdString(one)),
                                QUrl::fromLocalFile(QString::fromStdString(two))}));
  for (int i = 0; i < 250 && summary.isEmpty(); ++i) QTest::qWait(20);
  answer.stop();
  EXPECT_EQ(summary, q("已加入 2 个工具。\n加入的工具：one、第二"));
  EXPECT_TRUE(window.widget(q("外形框1"))->isHidden());
  ASSERT_EQ(box.read("CPU工具").size(), 4u);
  EXPECT_EQ(box.read("CPU工具")[3].path, "岚澄工具箱目录\\b\\第二.exe");

  // One file opens the add panel.
  ASSERT_TRUE(drop_on(&window, {QUrl::fromLocalFile(QString::fromStdString(two))}));
  EXPECT_FALSE(window.widget(q("外形框1"))->isHidden());
  EXPECT_EQ(page(), 1);
  EXPECT_EQ(text_of("添加_工具名"), q("第二"));
  EXPECT_EQ(text_of("添加_路径"), q("岚澄工具箱目录\\b\\第二.exe"));

  // An edit box would take a file drop as text: the window answers for it.
  QWidget* edit = window.widget(q("添加_说明"));
  ASSERT_TRUE(drop_on(edit, {QUrl::fromLocalFile(QString::fromStdString(one))}));
  EXPECT_EQ(text_of("添加_工具名"), q("one"));
  EXPECT_EQ(text_of("添加_说明"), q("one"));

  // Text is no file: the window leaves it alone.
  QMimeData words;
  words.setText(q("文字"));
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
  enter.ignore();
  QApplication::sendEvent(&window, &enter);
  EXPECT_FALSE(enter.isAccepted());

  manager.shutdown();
  EXPECT_FALSE(hook.attached());
  EXPECT_FALSE(window.acceptDrops());
  EXPECT_EQ(box.read("CPU工具").size(), 4u);  // nothing more was written
}

// Drops that come while a box is up wait for it, then each runs once, in order: a batch of
// two programs (its summary is the second box), then a single file that opens the add panel.
TEST_F(PanelsWindowTest, DropsWaitWhileAMessageBoxIsUpThenRunOnceEach) {
  const std::string first = write_file("t/批一.exe"), second = write_file("t/批二.exe");
  const std::string late = write_file("t/晚到的工具.exe");
  auto url = [](const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path));
  };
  QStringList boxes;
  bool panel_under_the_box = true;
  size_t tools_under_the_box = 0;
  QList<QPointer<QMessageBox>> answered;  // a closed box's place may hold the next one
  // Answers every box once; the first one takes the drops while it is up. A box that comes
  // up meanwhile (a drop run inside the first box's loop) is answered by the second timer, as
  // Qt does not run a timer again inside its own handler.
  QTimer answer, nested;
  const auto answer_box = [&] {
    auto* up = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!up || !up->isVisible() || answered.contains(QPointer<QMessageBox>(up))) return;
    answered << up;
    boxes << up->text();
    if (boxes.size() == 1) {
      EXPECT_TRUE(drop_on(&window, {url(first), url(second)}));
      EXPECT_TRUE(drop_on(&window, {url(late)}));
      for (int i = 0; i < 5; ++i) QTest::qWait(10);
      panel_under_the_box = !window.widget(q("外形框1"))->isHidden();
      tools_under_the_box = box.read("CPU工具").size();
    }
    up->accept();
  };
  QObject::connect(&answer, &QTimer::timeout, answer_box);
  QObject::connect(&nested, &QTimer::timeout, answer_box);
  answer.start(20);
  nested.start(30);
  window.action(q("查看帮助"))->trigger();
  for (int i = 0; i < 250 && boxes.size() < 2; ++i) QTest::qWait(20);
  for (int i = 0; i < 5; ++i) QTest::qWait(10);
  answer.stop();
  nested.stop();
  EXPECT_FALSE(panel_under_the_box);
  EXPECT_EQ(tools_under_the_box, 2u);
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_EQ(boxes[1], q("已加入 2 个工具。\n加入的工具：批一、批二"));
  const std::vector<app_test::Tool> tools = box.read("CPU工具");
  ASSERT_EQ(tools.size(), 4u);
  EXPECT_EQ(tools[2].name, "批一");
  EXPECT_EQ(tools[3].name, "批二");
  EXPECT_FALSE(window.widget(q("外形框1"))->isHidden());
  EXPECT_EQ(text_of("添加_工具名"), q("晚到的工具"));
}

// A row dragged from last to first moves its tool there in the table, with the drop indicator
// between rows; files dropped on the list still reach the add panel.
TEST_F(PanelsWindowTest, ADraggedRowMovesItsToolAndFilesStillDropOnTheList) {
  QTreeWidget* list = window.tool_list();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_TRUE(list->dragEnabled());
  EXPECT_TRUE(list->showDropIndicator());
  port.select_row("超级列表框1", 1);
  std::unique_ptr<QMimeData> data(list->model()->mimeData({list->model()->index(1, 0)}));
  const QPoint top = list->visualItemRect(list->topLevelItem(0)).topLeft() + QPoint(5, 1);
  QDragEnterEvent enter(top, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDragMoveEvent move(top, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &move);
  EXPECT_TRUE(move.isAccepted());
  QDropEvent drop(QPointF(top), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &drop);
  QApplication::processEvents();
  const std::vector<app_test::Tool> tools = box.read("CPU工具");
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(tools[0].name, "CPU-Z");
  EXPECT_EQ(tools[1], sample_tool("甲"));
  EXPECT_EQ(list->topLevelItem(0)->text(0), q("CPU-Z"));
  EXPECT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(port.selected_row("超级列表框1"), 0);
  EXPECT_TRUE(manager.shell().history().can_undo());

  const std::string file = write_file("c/three.exe");
  ASSERT_TRUE(drop_on(list->viewport(), {QUrl::fromLocalFile(QString::fromStdString(file))}));
  EXPECT_EQ(page(), 1);
  EXPECT_EQ(text_of("添加_工具名"), q("three"));
}

// Real key presses in the shown window reach the same handlers as the menu items and the
// panels' cancel buttons; Enter in a panel's edit box submits nothing.
TEST_F(PanelsWindowTest, KeysRunTheirCommands) {
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTreeWidget* list = window.tool_list();
  EXPECT_EQ(window.action(q("删除"))->shortcut(), QKeySequence(Qt::Key_Delete));
  EXPECT_EQ(window.action(q("下移"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Down));

  port.select_row("超级列表框1", 0);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(list->topLevelItem(1)->text(0), q("甲"));
  EXPECT_EQ(port.selected_row("超级列表框1"), 1);

  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_FALSE(window.widget(q("外形框1"))->isHidden());
  EXPECT_EQ(page(), 0);
  EXPECT_EQ(text_of("修改_工具名"), q("甲"));
  // The panel opened with the keyboard in its first edit box.
  EXPECT_EQ(QApplication::focusWidget(), window.findChild<QLineEdit*>(q("修改_工具名")));
  auto* directory = window.findChild<QLineEdit*>(q("修改_目录"));
  directory->setFocus();
  QTest::keyClick(directory, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_FALSE(window.widget(q("外形框1"))->isHidden());
  EXPECT_EQ(page(), 0);
  QTest::keyClick(directory, Qt::Key_Escape);
  EXPECT_TRUE(window.widget(q("外形框1"))->isHidden());
  EXPECT_EQ(box.read("CPU工具").size(), 2u);  // nothing written on the way
  EXPECT_EQ(box.read("CPU工具")[1].name, "甲");

  // Enter in an edit box submits the panel.
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_FALSE(window.widget(q("外形框1"))->isHidden());
  auto* description = window.findChild<QLineEdit*>(q("修改_说明"));
  description->setFocus();
  description->setText(q("回车保存"));
  QTest::keyClick(description, Qt::Key_Return);
  EXPECT_TRUE(window.widget(q("外形框1"))->isHidden());
  EXPECT_EQ(box.read("CPU工具")[1].description, "回车保存");
}

// Closing the window on a changed panel asks 保存 / 不保存 / 取消: 取消 keeps the window and
// the change, 不保存 closes it and writes nothing.
TEST_F(PanelsWindowTest, ClosingOnAChangedPanelAsksFirst) {
  port.select_row("超级列表框1", 0);
  shell.modify_tool();
  window.findChild<QLineEdit*>(q("修改_说明"))->setText(q("改过"));
  for (QMessageBox::StandardButton press : {QMessageBox::Cancel, QMessageBox::Discard}) {
    QStringList buttons;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) {
        ADD_FAILURE() << "no question";
        return;
      }
      for (QAbstractButton* b : box->buttons()) buttons << b->text();
      box->button(press)->click();
    });
    const bool closed = window.close();
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{q("不保存(&N)"), q("保存(&S)"), q("取消")}));
    EXPECT_EQ(closed, press == QMessageBox::Discard);
    EXPECT_EQ(window.isVisible(), press == QMessageBox::Cancel);
  }
  EXPECT_EQ(box.read("CPU工具")[0].description, "甲说明");
}

// A flat button with the keyboard shows it: a line inside its edge in the focus colour.
TEST_F(PanelsWindowTest, AFocusedButtonShowsTheKeyboard) {
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  port.select_row("超级列表框1", 0);
  shell.events().dispatch("修改", view::Event::clicked);
  auto* save = qobject_cast<QPushButton*>(window.widget(q("保存修改按钮")));
  ASSERT_NE(save, nullptr);
  const QColor line = ui::rgb(view::layout_data::kFocusLine);
  EXPECT_NE(save->grab().toImage().pixelColor(1, 1), line);
  save->setFocus();
  EXPECT_EQ(save->grab().toImage().pixelColor(1, 1), line);
  EXPECT_EQ(save->grab().toImage().pixelColor(0, 0), ui::rgb(0x606060));
}

TEST_F(PanelsWindowTest, SlotsShowStoredPicturesAndPlayGifs) {
  port.select_row("超级列表框1", 1);
  shell.events().dispatch("修改", view::Event::clicked);
  ASSERT_EQ(page(), 0);
  auto* box1 = window.findChild<ui::AnimationBox*>(q("动画框1"));
  ASSERT_NE(box1, nullptr);
  EXPECT_EQ(box1->slot_label(1)->pixmap().size(), QSize(40, 40));  // the default icon
  EXPECT_EQ(box1->slot_label(2)->pixmap().size(), QSize(48, 48));
  EXPECT_EQ(box1->slot_label(1)->pos(), QPoint(57, 0));
  EXPECT_EQ(box1->slot_label(2)->pos(), QPoint(122, 0));
  shoot("view-panel.png");

  // A two-frame GIF plays in the 32 px slot; a still picture does not animate.
  auto frame = [](int colour) {
    return fixtures::GifFrame{0, 0, 32, 32, [colour](int, int) { return colour; }};
  };
  const std::string gif = fixtures::gif_file(32, 32, {0xFF0000, 0x00FF00}, {frame(0), frame(1)});
  port.set_slot_picture("动画框1", 0, gif, true);
  EXPECT_EQ(box1->frame_count(0), 2);
  EXPECT_TRUE(box1->playing(0));
  port.set_slot_picture("动画框1", 0, gif, false);
  EXPECT_FALSE(box1->playing(0));
  EXPECT_EQ(box1->slot_label(0)->pixmap().size(), QSize(32, 32));

  shell.events().dispatch("标签6", view::Event::double_clicked);
  ASSERT_EQ(page(), 2);
  auto* rename = window.findChild<QLineEdit*>(q("修改_工具箱内显示的工具名"));
  rename->setText(q("CPU-Z/换行/绿色/换行/版"));  // typed: the preview follows
  EXPECT_EQ(window.findChild<QTextEdit*>(q("修改后的工具名预览编辑框"))->toPlainText(),
            q("CPU-Z\n绿色\n版"));
  shoot("rename-panel.png");

  shell.events().dispatch("关闭按钮_查看修改2", view::Event::clicked);
  shell.events().dispatch("取消按钮_查看修改", view::Event::clicked);
  shell.hooks().open_add_panel(write_file("Tools/CPU-Z/cpuz_x64.exe"));
  ASSERT_EQ(page(), 1);
  EXPECT_EQ(window.findChild<QComboBox*>(q("组合框1"))->currentIndex(), 0);
  shoot("add-panel.png");
}

// The add panel's "..." as a Chinese desktop shows it (Qt's own dialog, with Qt's Chinese
// translation), over the panel.
TEST_F(PanelsWindowTest, TheAddPanelsFileDialog) {
  const auto chinese = ui::install_qt_translations(QLocale(QLocale::Chinese, QLocale::China));
  ASSERT_NE(chinese, nullptr);
  write_file("Tools/CPU-Z/cpuz_x64.exe");
  write_file("Tools/GPU-Z.exe");
  shell.hooks().open_add_panel({});
  QImage picture;
  QString title;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) {
      ADD_FAILURE() << "no Qt file dialog";
      if (modal) modal->close();
      return;
    }
    title = dialog->windowTitle();
    dialog->setDirectory(QString::fromStdString(box.dir()));
    // The folder is read in the background: wait for its three entries.
    const auto* list = dialog->findChild<QAbstractItemView*>(q("listView"));
    QElapsedTimer clock;
    clock.start();
    while (list && list->model()->rowCount(list->rootIndex()) < 3 && clock.elapsed() < 3000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    picture = window.grab().toImage();
    QPainter painter(&picture);
    const QImage shown = dialog->grab().toImage();
    painter.drawImage((picture.width() - shown.width()) / 2,
                      (picture.height() - shown.height()) / 2, shown);
    painter.end();
    dialog->reject();
  });
  shell.events().dispatch("超级按钮1", view::Event::clicked);
  EXPECT_EQ(title, q("打开"));
  save(picture, "add-file-dialog.png");
  EXPECT_EQ(text_of("添加_路径"), QString());  // cancelled: the panel stays as it was
}

}  // namespace

namespace {

// Plain files and folders get their type's icon from the desktop theme (or the style's
// stand-in where the session has no theme), at the size asked for.
TEST(ThemeIcons, FilesAndFoldersGetAPictureOfTheirType) {
  ui::QtThemeIconProvider provider;
  char pattern[] = "/tmp/toolmgr-theme-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string text = dir + "/notes.txt";
  std::ofstream(text) << "plain text";
  for (const std::string& path : {dir, text}) {
    const std::string png = provider.icon_png(path, 48);
    ASSERT_FALSE(png.empty()) << path;
    EXPECT_EQ(imaging::read_image_size_from_bytes(png), (imaging::ImageSize{48, 48})) << path;
  }
  EXPECT_EQ(provider.icon_png(text, 0), "");
  std::filesystem::remove_all(dir);
}

}  // namespace
