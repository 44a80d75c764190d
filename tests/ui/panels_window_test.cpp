// The editor panels and adding tools in the real window on the offscreen platform: a real drop
// event on the window and on an edit box, drops held while a box is up, closing on a changed
// panel, the icon slots showing stored pictures, and pictures of the three panels (saved to
// $TOOLMGR_PANEL_SCREENSHOTS when set).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMovie>
#include <QTest>
#include <QTextEdit>
#include <vector>

#include "fixtures.h"
#include "ui/widgets.h"
#include "window_test_base.h"

namespace {

using namespace ui_test;

TEST_F(PanelsWindowTest, DroppedFilesReachTheAddPanelOrAreAddedAtOnce) {
  ASSERT_TRUE(manager->drop_hook().attached());
  EXPECT_TRUE(window.acceptDrops());
  const std::string one = write_file("a/one.exe"), two = write_file("b/第二.exe");
  // Two files are added at once, summed up in one box.
  {
    BoxAnswers boxes;
    ASSERT_TRUE(drop({one, two}));
    boxes.wait_for(1);  // the drop is handed over once it has ended: the box comes later
    const QString summary = boxes.texts().isEmpty() ? QString() : boxes.texts().back();
    EXPECT_EQ(summary, q("已加入 2 个工具。\n加入的工具：one、第二"));
  }
  EXPECT_TRUE(window.widget(q("外形框1"))->isHidden());
  ASSERT_EQ(box.read("CPU工具").size(), 4u);
  EXPECT_EQ(box.read("CPU工具")[3].path, "岚澄工具箱目录\\b\\第二.exe");

  // One file opens the add panel.
  ASSERT_TRUE(drop({two}));
  EXPECT_FALSE(window.widget(q("外形框1"))->isHidden());
  EXPECT_EQ(page(), 1);
  EXPECT_EQ(text_of("添加_工具名"), q("第二"));
  EXPECT_EQ(text_of("添加_路径"), q("岚澄工具箱目录\\b\\第二.exe"));

  // An edit box would take a file drop as text: the window answers for it.
  ASSERT_TRUE(drop_on(control("添加_说明"), {one}));
  EXPECT_EQ(text_of("添加_工具名"), q("one"));
  EXPECT_EQ(text_of("添加_说明"), q("one"));

  // Text is no file: the window leaves it alone.
  QMimeData words;
  words.setText(q("文字"));
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
  enter.ignore();
  QApplication::sendEvent(&window, &enter);
  EXPECT_FALSE(enter.isAccepted());

  manager->shutdown();
  EXPECT_FALSE(manager->drop_hook().attached());
  EXPECT_FALSE(window.acceptDrops());
  EXPECT_EQ(box.read("CPU工具").size(), 4u);  // nothing more was written
}

// Drops that come while a box is up wait for it, then each runs once, in order: a batch of
// two programs (its summary is the second box), then a single file that opens the add panel.
TEST_F(PanelsWindowTest, DropsWaitWhileAMessageBoxIsUpThenRunOnceEach) {
  const std::string first = write_file("t/批一.exe"), second = write_file("t/批二.exe");
  const std::string late = write_file("t/晚到的工具.exe");
  bool panel_under_the_box = true;
  size_t tools_under_the_box = 0;
  BoxAnswers boxes;
  // The first box takes the drops while it is up.
  boxes.while_up = [&](QWidget*) {
    if (boxes.seen().size() != 1) return;
    EXPECT_TRUE(drop({first, second}));
    EXPECT_TRUE(drop({late}));
    for (int i = 0; i < 5; ++i) QTest::qWait(10);
    panel_under_the_box = !window.widget(q("外形框1"))->isHidden();
    tools_under_the_box = box.read("CPU工具").size();
  };
  choose_menu_item("查看帮助");
  boxes.wait_for(2);
  for (int i = 0; i < 5; ++i) QTest::qWait(10);
  EXPECT_FALSE(panel_under_the_box);
  EXPECT_EQ(tools_under_the_box, 2u);
  const QStringList texts = boxes.texts();
  ASSERT_EQ(texts.size(), 2);
  EXPECT_EQ(texts[1], q("已加入 2 个工具。\n加入的工具：批一、批二"));
  const std::vector<app_test::Tool> tools = box.read("CPU工具");
  ASSERT_EQ(tools.size(), 4u);
  EXPECT_EQ(tools[2].name, "批一");
  EXPECT_EQ(tools[3].name, "批二");
  EXPECT_FALSE(window.widget(q("外形框1"))->isHidden());
  EXPECT_EQ(text_of("添加_工具名"), q("晚到的工具"));
}

// Closing the window on a changed panel asks 保存 / 不保存 / 取消: 取消 keeps the window and
// the change, 不保存 closes it and writes nothing.
TEST_F(PanelsWindowTest, ClosingOnAChangedPanelAsksFirst) {
  port.select_row("超级列表框1", 0);
  shell().modify_tool();
  control<QLineEdit>("修改_说明")->setText(q("改过"));
  for (Answer press : {Answer::cancel, Answer::discard}) {
    BoxAnswers boxes;
    boxes.answer(press);
    const bool closed = window.close();
    EXPECT_EQ(boxes.seen().size(), 1u) << "no question";
    QStringList buttons = boxes.seen().empty() ? QStringList() : boxes.seen()[0].buttons;
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{q("不保存(&N)"), q("保存(&S)"), q("取消")}));
    EXPECT_EQ(closed, press == Answer::discard);
    EXPECT_EQ(window.isVisible(), press == Answer::cancel);
  }
  EXPECT_EQ(box.read("CPU工具")[0].description, "甲说明");
}

TEST_F(PanelsWindowTest, SlotsShowStoredPicturesAndPlayGifs) {
  port.select_row("超级列表框1", 1);
  choose_menu_item("修改");
  ASSERT_EQ(page(), 0);
  auto* box1 = control<ui::AnimationBox>("动画框1");
  ASSERT_NE(box1, nullptr);
  EXPECT_EQ(box1->slot_label(1)->pixmap().size(), QSize(40, 40));  // the default icon
  EXPECT_EQ(box1->slot_label(2)->pixmap().size(), QSize(48, 48));
  EXPECT_EQ(box1->slot_label(1)->pos(), QPoint(57, 0));
  EXPECT_EQ(box1->slot_label(2)->pos(), QPoint(122, 0));
  save_picture("view-panel.png");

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

  shell().events().dispatch("标签6", view::Event::double_clicked);
  ASSERT_EQ(page(), 2);
  auto* rename = control<QLineEdit>("修改_工具箱内显示的工具名");
  rename->setText(q("CPU-Z/换行/绿色/换行/版"));  // typed: the preview follows
  EXPECT_EQ(control<QTextEdit>("修改后的工具名预览编辑框")->toPlainText(), q("CPU-Z\n绿色\n版"));
  save_picture("rename-panel.png");

  click("关闭按钮_查看修改2");
  click("取消按钮_查看修改");
  shell().hooks().open_add_panel(write_file("Tools/CPU-Z/cpuz_x64.exe"));
  ASSERT_EQ(page(), 1);
  EXPECT_EQ(control<QComboBox>("组合框1")->currentIndex(), 0);
  save_picture("add-panel.png");
}

}  // namespace
