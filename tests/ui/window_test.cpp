// The real window on the offscreen platform: names, geometry, captions, colours and fonts
// of representative controls, and menu actions reaching the shell.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>

#include "app/shell.h"
#include "toolbox_fixture.h"
#include "ui/fatal.h"
#include "ui/main_window.h"
#include "ui/widgets.h"
#include "ui/window_port.h"
#include "view/layout.h"

namespace {

using app_test::gbk;
using app_test::sample_tool;
using app_test::Toolbox;

QString q(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// The host, another program, writing one field in place as it does.
void host_writes(const Toolbox& box, const char* base, int record, const char* field,
                 const char* text) {
  storage::Database host;
  ASSERT_TRUE(host.open_table(box.table(base), "kestrova907"));
  ASSERT_TRUE(host.go_to_record(record));
  ASSERT_TRUE(host.write_field(gbk(field), storage::Value::text(gbk(text))));
}

// While it lives, every message box is read and answered 是 (or OK where there is no 是).
class AnswerEveryBox {
 public:
  AnswerEveryBox() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!b || !b->isVisible()) return;
      texts << b->text();
      QAbstractButton* yes = b->button(QMessageBox::Yes);
      (yes ? yes : b->buttons().front())->click();
    });
    timer_.start(20);
  }
  QStringList texts;

 private:
  QTimer timer_;
};

class WindowTest : public ::testing::Test {
 protected:
  template <class T = QWidget>
  T* find(const char* name) {
    T* w = window.findChild<T*>(q(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  ui::MainWindow window;
};

TEST_F(WindowTest, EveryLayoutControlExistsUnderItsName) {
  for (const view::Control& c : view::controls()) {
    QString name = QString::fromUtf8(c.name.data(), static_cast<qsizetype>(c.name.size()));
    EXPECT_NE(window.findChild<QObject*>(name), nullptr) << c.name;
  }
  EXPECT_EQ(window.windowTitle(), q("岚澄工具箱工具管理器"));
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(window.client_area()->size(), QSize(1018, 450));
  EXPECT_EQ(window.minimumSize(), window.maximumSize());  // fixed frame
}

TEST_F(WindowTest, GeometryAndParentsFollowTheLayout) {
  struct Case {
    const char* name;
    const char* parent;
    QRect geometry;
  };
  for (Case c : {Case{"超级列表框1", "客户区", {0, 0, 1018, 450}},
                 Case{"外形框1", "客户区", {544, 136, 1018, 450}},
                 Case{"选择夹1", "外形框1", {97, 49, 824, 352}},
                 Case{"外形框2", "选择夹1.页0", {58, 52, 707, 248}},
                 Case{"外形框3", "选择夹1.页1", {58, 34, 707, 283}},
                 Case{"外形框6", "选择夹1.页2", {58, 65, 707, 221}},
                 Case{"关闭按钮_查看修改", "外形框2", {669, 1, 37, 28}},
                 Case{"组合框1", "外形框3", {88, 80, 584, 34}},
                 Case{"外形框5", "外形框4", {141, 101, 735, 247}},
                 Case{"超级按钮3", "外形框5", {191, 203, 352, 28}}}) {
    QWidget* w = find(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), c.geometry) << c.name;
    EXPECT_EQ(w->parentWidget()->objectName(), q(c.parent)) << c.name;
  }
  // The close button lies above the right end of its title bar.
  QWidget* title = find("标签6");
  QWidget* close = find("关闭按钮_查看修改");
  EXPECT_TRUE(title->geometry().contains(close->geometry().topLeft()));
  QWidget* top = close->parentWidget()->childAt(close->geometry().center());
  EXPECT_EQ(top, close);
}

TEST_F(WindowTest, CaptionsVisibilityAndFonts) {
  EXPECT_TRUE(find("外形框1")->isHidden());
  EXPECT_TRUE(find("外形框4")->isHidden());
  EXPECT_TRUE(find("画板1")->isHidden());
  EXPECT_FALSE(find("超级列表框1")->isHidden());
  EXPECT_FALSE(find("超级按钮3")->isEnabled());
  EXPECT_EQ(find<QPushButton>("超级按钮3")->text(), q("确定(10)"));
  for (const char* name : {"一键提取图标按钮", "一键提取图标按钮_添加"}) {
    auto* b = find<QPushButton>(name);
    EXPECT_EQ(b->text(), q("一键提取\r\n文件图标"));
    // Drawn on two lines: the caption needs two line heights.
    QFontMetrics m(b->font());
    EXPECT_GE(
        m.boundingRect(QRect(0, 0, 77, 48), Qt::AlignCenter, q("一键提取\n文件图标")).height(),
        2 * m.height() - 1);
  }
  EXPECT_EQ(find<QLabel>("标签12")->text(), q("工具名:"));
  EXPECT_EQ(find<QLabel>("标签16")->text(), q("修改工具在工具箱内显示的工具名"));
  EXPECT_TRUE(find<QLabel>("标签15")->text().endsWith(q("作者QQ：0")));
  EXPECT_TRUE(find<QLabel>("标签15")->wordWrap());

  EXPECT_EQ(find("超级列表框1")->font().pixelSize(), 12);
  EXPECT_EQ(find("修改_工具名")->font().pixelSize(), 15);
  EXPECT_EQ(find("组合框1")->font().pixelSize(), 11);
  EXPECT_EQ(find("画板1")->font().pixelSize(), 11);
  // The layout's face is replaced by an installed CJK font.
  EXPECT_EQ(QFontInfo(find("画板1")->font()).family(), q("WenQuanYi Micro Hei"));

  // Every one-line label shows its whole caption (its colon too), in the font it is drawn in.
  for (const view::Control& c : view::controls()) {
    if (c.kind != view::Kind::label || c.word_wrap) continue;
    auto* l = find<QLabel>(std::string(c.name).c_str());
    EXPECT_LE(QFontMetrics(l->font()).boundingRect(l->text()).right(), l->width()) << c.name;
  }
  // The rename preview is made from the name: nothing typed there could be saved.
  EXPECT_TRUE(find<QTextEdit>("修改后的工具名预览编辑框")->isReadOnly());
  EXPECT_FALSE(find<QLineEdit>("修改_工具箱内显示的工具名")->isReadOnly());

  auto* pages = find<QStackedWidget>("选择夹1");
  EXPECT_EQ(pages->count(), 3);
  auto* combo = find<QComboBox>("组合框1");
  ASSERT_EQ(combo->count(), 11);
  EXPECT_EQ(combo->itemText(4), q("磁盘工具"));
}

TEST_F(WindowTest, ColoursOfHoldersButtonsAndList) {
  EXPECT_EQ(find<ui::HolderWidget>("外形框1")->fill_colour(), 0xC0C0C0u);
  EXPECT_EQ(find<ui::HolderWidget>("外形框4")->line_colour(), 0x373737u);
  EXPECT_EQ(find<ui::HolderWidget>("外形框2")->line_colour(), 0x808080u);
  EXPECT_EQ(find<ui::HolderWidget>("外形框5")->line_colour(), 0x606060u);
  auto* save = find<ui::FlatButton>("保存修改按钮");
  EXPECT_EQ(save->current_colours().text, 0xFFFFFFu);
  EXPECT_EQ(save->current_colours().background, 0x606060u);
  auto* notice = find<ui::FlatButton>("超级按钮3");
  EXPECT_EQ(notice->current_colours().text, 0xC0C0C0u);
  auto* list = find<QTreeWidget>("超级列表框1");
  EXPECT_EQ(list->palette().color(QPalette::Base), ui::rgb(0x2D2D2D));
  EXPECT_EQ(list->palette().color(QPalette::Text), ui::rgb(0xC0C0C0));
  QStringList headers;
  std::vector<int> widths;
  for (int i = 0; i < list->columnCount(); ++i) {
    headers << list->headerItem()->text(i);
    widths.push_back(list->columnWidth(i));
  }
  EXPECT_EQ(headers, (QStringList{q("名称"), q("路径"), q("目录"), q("说明"), q("图标")}));
  EXPECT_EQ(widths, (std::vector<int>{150, 300, 280, 200, 65}));
  EXPECT_FALSE(list->header()->sectionsClickable());
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
}

TEST_F(WindowTest, MenusCarryTheirItemsInOrder) {
  QStringList menus;
  for (QAction* a : window.menuBar()->actions()) menus << a->text();
  // With their access keys.
  EXPECT_EQ(menus, (QStringList{q("分类(&C)"), q("编辑(&E)"), q("帮助(&H)")}));
  QStringList edit;
  for (QAction* a : window.menu(q("编辑"))->actions())
    edit << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(edit, (QStringList{q("添加工具"), q("查找…"), "-", q("撤销"), q("重做"),
                               q("撤销本次全部修改"), q("恢复备份…"), "-", q("修改"), q("删除"),
                               q("上移"), q("下移"), q("移到顶部"), q("移到底部"), q("移动到"),
                               q("复制到"), "-", q("重新定位…"), q("查找移动的工具")}));
  EXPECT_EQ(window.menu(q("分类"))->actions().size(), 11);
  // 移动到 and 复制到 open the categories; each row is named after its submenu.
  for (const char* opener : {"移动到", "复制到"}) {
    QMenu* submenu = window.action(q(opener))->menu();
    ASSERT_NE(submenu, nullptr) << opener;
    QStringList rows;
    for (QAction* a : submenu->actions()) rows << a->text();
    EXPECT_EQ(rows.size(), 11);
    EXPECT_EQ(rows.front(), q("CPU工具"));
    EXPECT_EQ(submenu->actions().front(), window.action(q(opener) + q("/CPU工具")));
  }
}

// A tool whose program is missing is drawn in the warning colour with its tooltip; the popup's
// submenus grey the open category and copy a tool into another.
TEST_F(WindowTest, BrokenRowsShowAndThePopupsSubmenusCopy) {
  Toolbox box;
  app_test::Tool here = sample_tool("在");
  here.path = "岚澄工具箱目录\\here.exe";
  std::ofstream(app_test::fs_path(box.dir() + "/here.exe")) << "MZ";
  box.create("CPU工具", {here, sample_tool("缺")});
  box.create("主板工具", {});
  ui::QtWindowPort port(window);
  storage::Database db;
  app::Shell shell(port, db, {box.dir(), box.dir()});
  window.set_event_sink(
      [&](std::string_view c, view::Event e, int a) { shell.events().dispatch(c, e, a); });
  ASSERT_FALSE(shell.start().has_value());
  QTreeWidget* list = window.tool_list();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  for (int c = 0; c < list->columnCount(); ++c) {
    EXPECT_EQ(list->topLevelItem(1)->foreground(c).color(),
              ui::rgb(view::layout_data::kRowWarning));
    EXPECT_TRUE(list->topLevelItem(1)->toolTip(c).startsWith(q("找不到这个工具的程序：")));
    EXPECT_EQ(list->topLevelItem(0)->foreground(c).style(), Qt::NoBrush);
    EXPECT_TRUE(list->topLevelItem(0)->toolTip(c).isEmpty());
  }

  port.select_row("超级列表框1", 0);
  bool open_greyed = false, other_enabled = false;
  QTimer::singleShot(0, [&] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    open_greyed = !window.action(q("复制到/CPU工具"))->isEnabled();
    other_enabled = window.action(q("复制到/主板工具"))->isEnabled();
    // Chosen in the submenu: the copy runs once the popup has closed.
    QTimer::singleShot(0, [&] {
      auto* done = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (done) done->accept();
    });
    window.action(q("复制到/主板工具"))->trigger();
    popup->close();
  });
  emit list->customContextMenuRequested(QPoint(5, 5));
  EXPECT_TRUE(open_greyed);
  EXPECT_TRUE(other_enabled);
  EXPECT_EQ(box.read("主板工具"), (std::vector<app_test::Tool>{here}));
}

// 撤销本次全部修改 from the window's menu: a Yes/No box naming the category and its steps, No its
// default; yes takes this run's steps back and keeps the tool the host added meanwhile.
TEST_F(WindowTest, UndoingTheRunPutsTheCategoryBack) {
  Toolbox box;
  box.create("CPU工具", {sample_tool("甲"), sample_tool("乙")});
  ui::QtWindowPort port(window);
  storage::Database db;
  app::Shell shell(port, db, {box.dir(), box.dir()});
  window.set_event_sink(
      [&](std::string_view c, view::Event e, int a) { shell.events().dispatch(c, e, a); });
  ASSERT_FALSE(shell.start().has_value());
  QStringList texts;
  bool no_is_default = false;
  auto answer_yes = [&] {
    QTimer::singleShot(0, [&] {
      auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(b, nullptr);
      texts << b->text();
      no_is_default = b->defaultButton() == b->button(QMessageBox::No);
      b->button(QMessageBox::Yes)->click();
    });
  };
  EXPECT_FALSE(window.action(q("撤销本次全部修改"))->isEnabled());  // nothing changed yet
  port.select_row("超级列表框1", 0);
  answer_yes();
  window.action(q("删除"))->trigger();
  ASSERT_EQ(window.tool_list()->topLevelItemCount(), 1);
  EXPECT_TRUE(window.action(q("撤销本次全部修改"))->isEnabled());
  {
    // The host, another program, adds a tool and changes the other's 说明.
    storage::Database host;
    ASSERT_TRUE(host.open_table(box.table("CPU工具"), "kestrova907"));
    ASSERT_TRUE(host.append_record());
    ASSERT_TRUE(host.write_field(gbk("工具名"), storage::Value::text(gbk("丙"))));
  }
  host_writes(box, "CPU工具", 1, "说明", "主机改过");
  answer_yes();
  window.action(q("撤销本次全部修改"))->trigger();
  ASSERT_EQ(texts.size(), 2);
  EXPECT_TRUE(texts[1].startsWith(q("是否撤销本次运行对“CPU工具”的全部修改")))
      << texts[1].toStdString();
  EXPECT_TRUE(texts[1].contains(q("1 步修改：删除“甲”。"))) << texts[1].toStdString();
  EXPECT_TRUE(no_is_default);
  ASSERT_EQ(window.tool_list()->topLevelItemCount(), 3);
  EXPECT_EQ(window.tool_list()->topLevelItem(0)->text(0), q("甲"));
  EXPECT_EQ(window.tool_list()->topLevelItem(2)->text(0), q("丙"));
  EXPECT_EQ(box.read("CPU工具")[0], sample_tool("甲"));
  EXPECT_EQ(box.read("CPU工具")[1].name, "乙");
  EXPECT_EQ(box.read("CPU工具")[1].description, "主机改过");
  EXPECT_EQ(box.read("CPU工具")[2].name, "丙");
  EXPECT_FALSE(window.action(q("撤销本次全部修改"))->isEnabled());
  EXPECT_TRUE(window.action(q("重做"))->isEnabled());
}

// Undo of a move whose tool the host changed in the target category touches neither table,
// where it once put the tool back in the source and left it in both.
TEST_F(WindowTest, UndoingAMoveTheHostChangedInTheTargetLeavesBothTables) {
  Toolbox box;
  box.create("CPU工具", {sample_tool("甲"), sample_tool("乙"), sample_tool("丙")});
  box.create("主板工具", {sample_tool("主板")});
  ui::QtWindowPort port(window);
  storage::Database db;
  app::Shell shell(port, db, {box.dir(), box.dir()});
  window.set_event_sink(
      [&](std::string_view c, view::Event e, int a) { shell.events().dispatch(c, e, a); });
  ASSERT_FALSE(shell.start().has_value());
  AnswerEveryBox boxes;
  port.select_row("超级列表框1", 1);
  window.action(q("移动到/主板工具"))->trigger();
  ASSERT_EQ(window.tool_list()->topLevelItemCount(), 2);
  host_writes(box, "主板工具", 2, "说明", "主机改过");
  const auto source = box.read("CPU工具"), target = box.read("主板工具");
  ASSERT_EQ(target.size(), 2u);
  boxes.texts.clear();
  window.action(q("撤销"))->trigger();
  EXPECT_EQ(box.read("CPU工具"), source);
  EXPECT_EQ(box.read("主板工具"), target);
  EXPECT_EQ(boxes.texts.join(q(" | ")).toStdString(),
            "“乙”已被其他程序修改，无法撤销，未做任何更改。");
  ASSERT_EQ(window.tool_list()->topLevelItemCount(), 2);
  EXPECT_EQ(window.tool_list()->topLevelItem(1)->text(0), q("丙"));
  EXPECT_FALSE(window.action(q("撤销"))->isEnabled());
}

// The selected tool, renamed in place by the host (no record added, the header unchanged),
// shows in the list once the one-second watcher has run, still selected.
TEST_F(WindowTest, TheListFollowsAnInPlaceChangeByTheHost) {
  Toolbox box;
  box.create("CPU工具", {sample_tool("甲"), sample_tool("乙")});
  ui::QtWindowPort port(window);
  storage::Database db;
  app::Shell shell(port, db, {box.dir(), box.dir()});
  window.set_event_sink(
      [&](std::string_view c, view::Event e, int a) { shell.events().dispatch(c, e, a); });
  ASSERT_FALSE(shell.start().has_value());
  port.select_row("超级列表框1", 1);
  host_writes(box, "CPU工具", 2, "工具名", "乙改");
  QTreeWidget* list = window.tool_list();
  EXPECT_TRUE(QTest::qWaitFor([&] { return list->topLevelItem(1)->text(0) == q("乙改"); }, 3000))
      << list->topLevelItem(1)->text(0).toStdString();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(port.selected_row("超级列表框1"), 1);
}

// Through the port and the shell: a menu click switches the category, a help box opens
// with its caption, a right-click pops up 编辑 without 添加工具.
TEST_F(WindowTest, MenuActionsRunTheirCommands) {
  Toolbox box;
  box.create("CPU工具", {sample_tool("甲"), sample_tool("乙")});
  box.create("主板工具", {sample_tool("丙")});
  ui::QtWindowPort port(window);
  storage::Database db;
  app::Shell shell(port, db, {box.dir(), box.dir()});
  window.set_event_sink(
      [&](std::string_view c, view::Event e, int a) { shell.events().dispatch(c, e, a); });
  ASSERT_FALSE(shell.start().has_value());
  QTreeWidget* list = window.tool_list();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(1)->text(0), q("乙"));
  EXPECT_EQ(list->topLevelItem(1)->text(4), q("双击查看"));
  EXPECT_EQ(window.widget(q("外形框1"))->pos(), QPoint(0, 0));
  EXPECT_EQ(window.timer(q("时钟1"))->interval(), 1000);

  EXPECT_TRUE(window.action(q("CPU工具"))->isChecked());
  EXPECT_EQ(window.windowTitle(), q("岚澄工具箱工具管理器 - CPU工具"));
  window.action(q("主板工具"))->trigger();
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(0), q("丙"));
  // The open category shows in 分类 and in the title.
  EXPECT_TRUE(window.action(q("主板工具"))->isChecked());
  EXPECT_FALSE(window.action(q("CPU工具"))->isChecked());
  EXPECT_EQ(window.windowTitle(), q("岚澄工具箱工具管理器 - 主板工具"));

  QString caption, text;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    box->accept();
  });
  window.action(q("查看帮助"))->trigger();
  EXPECT_EQ(caption, q("信息："));
  EXPECT_TRUE(text.startsWith(q("在分类菜单中可以选择需要修改的分类。\n")));

  port.select_row("超级列表框1", 0);
  EXPECT_EQ(port.selected_row("超级列表框1"), 0);
  bool add_visible_in_popup = true;
  QTimer::singleShot(0, [&] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    add_visible_in_popup = window.action(q("添加工具"))->isVisible();
    popup->close();
  });
  emit list->customContextMenuRequested(QPoint(5, 5));
  EXPECT_FALSE(add_visible_in_popup);
  EXPECT_TRUE(window.action(q("添加工具"))->isVisible());
}

TEST_F(WindowTest, PortTextsRoundTripHostBytes) {
  ui::QtWindowPort port(window);
  // A byte pair outside the code page comes back unchanged while unedited.
  std::string odd = gbk("甲") + "\x80";
  port.set_text("修改_工具名", odd);
  EXPECT_EQ(port.text("修改_工具名"), odd);
  port.set_text("修改后的工具名预览编辑框", gbk("第一行\r\n第二行"));
  EXPECT_EQ(port.text("修改后的工具名预览编辑框"), gbk("第一行\r\n第二行"));
  find<QLineEdit>("修改_说明")->setText(QString::fromUtf8("\xF0\x9F\x98\x80"));  // no GBK form
  EXPECT_EQ(port.text("修改_说明"), "");
  EXPECT_EQ(app_test::utf8(port.text_refusal("修改_说明")),
            "文本中含有无法保存的字符（U+1F600），请删除或更换该字符后再试。");
  EXPECT_TRUE(port.text_refusal("修改_工具名").empty());
  // The measuring font of 画板1 gives real widths.
  EXPECT_GT(port.text_width(gbk("CPU-Z绿色汉化版")), port.text_width("CPU-Z"));
  EXPECT_EQ(port.text_width(""), 0);
  EXPECT_EQ(ui::qt_filter(q("PNG图片文件(*.png)|*.png|GIF动态图片文件(*.gif)|*.gif")),
            q("PNG图片文件(*.png);;GIF动态图片文件(*.gif)"));
}

// A misspelt name does nothing in the real window either, and debug builds say so once.
TEST_F(WindowTest, ThePortReportsANameTheLayoutLacksOnce) {
  ui::QtWindowPort port(window);
  static std::vector<std::string> warnings;
  warnings.clear();
  QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg) warnings.push_back(text.toStdString());
      });
  port.set_text("修改_工具明", gbk("甲"));
  port.set_text("修改_工具明", gbk("乙"));
  port.set_menu_item_visible("编辑", false);  // a menu, not an item
  EXPECT_EQ(port.text("修改_工具明"), "");
  qInstallMessageHandler(previous);
  EXPECT_EQ(port.unknown_names(), (std::set<std::string, std::less<>>{"修改_工具明", "编辑"}));
  EXPECT_TRUE(window.menu(q("编辑"))->menuAction()->isVisible());
#ifdef NDEBUG
  EXPECT_TRUE(warnings.empty());
#else
  EXPECT_EQ(warnings, (std::vector<std::string>{"the layout has no text control named 修改_工具明",
                                                "the layout has no menu item named 编辑"}));
#endif
}

// A fatal misuse shows the "错误" box with the report, then ends the process with -1.
TEST(FatalReportDeathTest, ShowsTheErrorBoxThenExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ui::install_fatal_handler();
        QTimer::singleShot(0, [] {
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          if (!box) return;
          fprintf(stderr, "[%s|%s]", box->windowTitle().toUtf8().constData(),
                  box->text().toUtf8().constData());
          box->accept();
        });
        storage::Database db;
        db.read_field("no table");
      },
      ::testing::ExitedWithCode(255), "\\[错误\\|运行时出错!");
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
