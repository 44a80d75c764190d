// The real window on the offscreen platform as the layout builds it: names, geometry,
// captions, colours and fonts of representative controls, the menus' items, and the port's
// texts and names.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include "ui/widgets.h"
#include "view/layout.h"
#include "window_test_base.h"

namespace {

using namespace ui_test;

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
    QWidget* w = control(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), c.geometry) << c.name;
    EXPECT_EQ(w->parentWidget()->objectName(), q(c.parent)) << c.name;
  }
  // The close button lies above the right end of its title bar.
  QWidget* title = control("标签6");
  QWidget* close = control("关闭按钮_查看修改");
  EXPECT_TRUE(title->geometry().contains(close->geometry().topLeft()));
  QWidget* top = close->parentWidget()->childAt(close->geometry().center());
  EXPECT_EQ(top, close);
}

TEST_F(WindowTest, CaptionsVisibilityAndFonts) {
  EXPECT_TRUE(control("外形框1")->isHidden());
  EXPECT_TRUE(control("外形框4")->isHidden());
  EXPECT_TRUE(control("画板1")->isHidden());
  EXPECT_FALSE(control("超级列表框1")->isHidden());
  EXPECT_FALSE(control("超级按钮3")->isEnabled());
  EXPECT_EQ(control<QPushButton>("超级按钮3")->text(), q("确定(10)"));
  for (const char* name : {"一键提取图标按钮", "一键提取图标按钮_添加"}) {
    auto* b = control<QPushButton>(name);
    EXPECT_EQ(b->text(), q("一键提取\r\n文件图标"));
    // Drawn on two lines: the caption needs two line heights.
    QFontMetrics m(b->font());
    EXPECT_GE(
        m.boundingRect(QRect(0, 0, 77, 48), Qt::AlignCenter, q("一键提取\n文件图标")).height(),
        2 * m.height() - 1);
  }
  EXPECT_EQ(control<QLabel>("标签12")->text(), q("工具名:"));
  EXPECT_EQ(control<QLabel>("标签16")->text(), q("修改工具在工具箱内显示的工具名"));
  EXPECT_TRUE(control<QLabel>("标签15")->text().endsWith(q("作者QQ：0")));
  EXPECT_TRUE(control<QLabel>("标签15")->wordWrap());

  EXPECT_EQ(control("超级列表框1")->font().pixelSize(), 12);
  EXPECT_EQ(control("修改_工具名")->font().pixelSize(), 15);
  EXPECT_EQ(control("组合框1")->font().pixelSize(), 11);
  EXPECT_EQ(control("画板1")->font().pixelSize(), 11);
  // The layout's face is replaced by an installed CJK font.
  EXPECT_EQ(QFontInfo(control("画板1")->font()).family(), q("WenQuanYi Micro Hei"));

  // Every one-line label shows its whole caption (its colon too), in the font it is drawn in.
  for (const view::Control& c : view::controls()) {
    if (c.kind != view::Kind::label || c.word_wrap) continue;
    auto* l = control<QLabel>(c.name);
    EXPECT_LE(QFontMetrics(l->font()).boundingRect(l->text()).right(), l->width()) << c.name;
  }
  // The rename preview is made from the name: nothing typed there could be saved.
  EXPECT_TRUE(control<QTextEdit>("修改后的工具名预览编辑框")->isReadOnly());
  EXPECT_FALSE(control<QLineEdit>("修改_工具箱内显示的工具名")->isReadOnly());

  auto* pages = control<QStackedWidget>("选择夹1");
  EXPECT_EQ(pages->count(), 3);
  auto* combo = control<QComboBox>("组合框1");
  ASSERT_EQ(combo->count(), 11);
  EXPECT_EQ(combo->itemText(4), q("磁盘工具"));
}

TEST_F(WindowTest, ColoursOfHoldersButtonsAndList) {
  EXPECT_EQ(control<ui::HolderWidget>("外形框1")->fill_colour(), 0xC0C0C0u);
  EXPECT_EQ(control<ui::HolderWidget>("外形框4")->line_colour(), 0x373737u);
  EXPECT_EQ(control<ui::HolderWidget>("外形框2")->line_colour(), 0x808080u);
  EXPECT_EQ(control<ui::HolderWidget>("外形框5")->line_colour(), 0x606060u);
  auto* save = control<ui::FlatButton>("保存修改按钮");
  EXPECT_EQ(save->current_colours().text, 0xFFFFFFu);
  EXPECT_EQ(save->current_colours().background, 0x606060u);
  auto* notice = control<ui::FlatButton>("超级按钮3");
  EXPECT_EQ(notice->current_colours().text, 0xC0C0C0u);
  auto* list = control<QTreeWidget>("超级列表框1");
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
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(WindowTest, MenusCarryTheirItemsInOrder) {
  QStringList menus;
  for (QAction* a : window.menuBar()->actions()) menus << a->text();
  // With their access keys.
  EXPECT_EQ(menus, (QStringList{q("分类(&C)"), q("编辑(&E)"), q("帮助(&H)")}));
  QStringList edit;
  for (QAction* a : window.menu(q("编辑"))->actions())
    edit << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(edit, (QStringList{q("添加工具"),
                               q("查找…"),
                               q("重复的工具…"),
                               "-",
                               q("撤销"),
                               q("重做"),
                               q("历史…"),
                               q("撤销本次全部修改"),
                               q("备份…"),
                               "-",
                               q("修改"),
                               q("删除"),
                               q("上移"),
                               q("下移"),
                               q("移到顶部"),
                               q("移到底部"),
                               q("移动到"),
                               q("复制到"),
                               "-",
                               q("只显示缺少程序的工具"),
                               q("重新定位…"),
                               q("查找移动的工具")}));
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

TEST_F(WindowTest, PortTextsRoundTripHostBytes) {
  // A byte pair outside the code page comes back unchanged while unedited.
  std::string odd = gbk("甲") + "\x80";
  port.set_text("修改_工具名", odd);
  EXPECT_EQ(port.text("修改_工具名"), odd);
  port.set_text("修改后的工具名预览编辑框", gbk("第一行\r\n第二行"));
  EXPECT_EQ(port.text("修改后的工具名预览编辑框"), gbk("第一行\r\n第二行"));
  control<QLineEdit>("修改_说明")->setText(QString::fromUtf8("\xF0\x9F\x98\x80"));  // no GBK form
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

// The base's own check: a control clicked or a menu item chosen by a name the layout or the
// menus lack fails the test and says which name, rather than clicking nothing.
TEST_F(WindowTest, ANameTheLayoutLacksFailsTheTestAndSaysSo) {
  EXPECT_NONFATAL_FAILURE(click("确定按钮_查看修改"),
                          "the layout has no control named 确定按钮_查看修改");
  EXPECT_NONFATAL_FAILURE(choose_menu_item("删除工具"), "the menus have no item named 删除工具");
}

// A misspelt name does nothing in the real window either, and debug builds say so once.
TEST_F(WindowTest, ThePortReportsANameTheLayoutLacksOnce) {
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

}  // namespace
