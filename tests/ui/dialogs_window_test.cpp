// Message boxes and file dialogs of the manager speak Chinese, with or without Qt's own
// Chinese translations, on the offscreen platform (which has no native file dialog); the add
// panel's file dialog over the panel; the fatal box; the desktop's icons for plain files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QPainter>
#include <QTest>
#include <QTranslator>
#include <QTreeView>
#include <filesystem>
#include <fstream>

#include "imaging/imaging.h"
#include "ui/dialogs.h"
#include "ui/fatal.h"
#include "ui/theme_icons.h"
#include "window_test_base.h"

namespace {

using namespace ui_test;
using view::MessageAnswer;
using view::MessageButtons;

// A button as it reads, without the mark of its key.
QString shown(QString text) {
  return text.remove(QLatin1Char('&'));
}

TEST(QtTranslations, AreInstalledForChineseLocalesOnly) {
  struct Case {
    QLocale locale;
    const char* file;  // "" when nothing is installed
    const char* ok;    // Qt's own OK button meanwhile
  };
  const Case cases[] = {
      {QLocale(QLocale::Chinese, QLocale::China), "qtbase_zh_CN.qm", "确定"},
      {QLocale(QLocale::Chinese, QLocale::Singapore), "qtbase_zh_CN.qm", "确定"},
      {QLocale(QLocale::Chinese, QLocale::Taiwan), "qtbase_zh_TW.qm", "確定"},
      {QLocale(QLocale::Chinese, QLocale::HongKong), "qtbase_zh_TW.qm", "確定"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "", "OK"},
      {QLocale::c(), "", "OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    {
      std::unique_ptr<QTranslator> installed = ui::install_qt_translations(c.locale);
      EXPECT_EQ(installed ? installed->filePath().section(QLatin1Char('/'), -1) : QString(),
                q(c.file));
      EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), q(c.ok));
    }
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("OK"));
  }
}

// Whatever the locale: no translation is installed here.
TEST_F(StandardDialogsTest, MessageBoxButtonsAreChinese) {
  struct Case {
    MessageButtons buttons;
    std::vector<QString> texts;
    const char* pressed;
    MessageAnswer answer;
  };
  const Case cases[] = {
      {MessageButtons::ok, {q("确定")}, "确定", MessageAnswer::ok},
      {MessageButtons::yes_no, {q("是(Y)"), q("否(N)")}, "是(Y)", MessageAnswer::yes},
      {MessageButtons::yes_no, {q("是(Y)"), q("否(N)")}, "否(N)", MessageAnswer::no},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pressed);
    BoxAnswers boxes;
    boxes.answer(q(c.pressed));  // the button that reads so
    EXPECT_EQ(port.show_message({app_test::gbk("要继续吗？"), app_test::gbk("信息："),
                                 view::MessageIcon::question, c.buttons}),
              c.answer);
    std::vector<QString> texts;
    for (const BoxAnswers::Seen& seen : boxes.seen())
      for (const QString& b : seen.buttons) texts.push_back(shown(b));
    EXPECT_EQ(texts, c.texts);
  }
}

// A question whose Yes loses something has No as its default: Enter answers No.
TEST_F(StandardDialogsTest, AQuestionPreferringNoAnswersNoOnEnter) {
  for (MessageAnswer preferred : {MessageAnswer::yes, MessageAnswer::no}) {
    BoxAnswers boxes;
    boxes.answer_with_enter();
    view::Message m{app_test::gbk("是否确定删除“甲”？"), app_test::gbk("信息："),
                    view::MessageIcon::question, MessageButtons::yes_no};
    m.preferred = preferred;
    EXPECT_EQ(port.show_message(m), preferred);
    const QString default_text =
        boxes.seen().empty() ? QString() : shown(boxes.seen()[0].default_button);
    EXPECT_FALSE(default_text.isEmpty()) << "no message box with a default button";
    EXPECT_EQ(default_text, preferred == MessageAnswer::no ? q("否(N)") : q("是(Y)"));
  }
}

// Qt's own dialog, as the port shows it: Chinese through Qt's translation where the system
// speaks Chinese, through the manager's own labels elsewhere. The chosen file comes back.
TEST_F(StandardDialogsTest, TheFileDialogIsChinese) {
  char pattern[] = "/tmp/toolmgr-dialog-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string file = dir + "/工具.exe";
  std::ofstream(file) << "x";
  for (bool translated : {false, true}) {
    SCOPED_TRACE(translated ? "Qt's translation" : "no translation");
    std::unique_ptr<QTranslator> translation;
    if (translated) {
      translation = ui::install_qt_translations(QLocale(QLocale::Chinese, QLocale::China));
      ASSERT_NE(translation, nullptr);
    }
    QString header;
    std::vector<QString> labels;
    bool native_allowed = false;
    BoxAnswers boxes;
    boxes.while_up = [&](QWidget* up) {
      auto* dialog = qobject_cast<QFileDialog*>(up);
      if (!dialog) return;
      native_allowed = !dialog->testOption(QFileDialog::DontUseNativeDialog);
      for (auto label : {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType,
                         QFileDialog::Accept, QFileDialog::Reject})
        labels.push_back(shown(dialog->labelText(label)));
      labels.push_back(dialog->nameFilters().join(QStringLiteral(";;")));
      if (auto* view = dialog->findChild<QTreeView*>())
        header = view->model()->headerData(0, Qt::Horizontal).toString();
    };
    boxes.choose(file);
    EXPECT_EQ(port.choose_open_file("通用对话框2"), file);
    EXPECT_EQ(boxes.seen().size(), 1u) << "no Qt file dialog";
    EXPECT_EQ(boxes.seen().empty() ? QString() : boxes.seen()[0].caption, q("打开"));
    EXPECT_TRUE(native_allowed);
    // Qt's translation leaves the Open button without its key.
    EXPECT_EQ(labels, (std::vector<QString>{q("查找范围："), q("文件名称(N)："), q("文件类型："),
                                            translated ? q("打开") : q("打开(O)"), q("取消"),
                                            q("所有文件 (*)")}));
    // Only Qt's translation reaches the list's headings.
    EXPECT_EQ(header, translated ? q("名称") : q("Name"));
  }
  std::filesystem::remove_all(dir);
}

// Qt's own dialog: every column as wide as the texts in it, a long file name whole too.
TEST_F(StandardDialogsTest, TheFileDialogsColumnsHoldTheirTexts) {
  char pattern[] = "/tmp/toolmgr-dialog-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  std::ofstream(dir + "/一个名字相当长的诊断工具安装程序_最终版本.exe") << "x";
  QFileDialog dialog(nullptr, QString(), QString::fromStdString(dir));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setViewMode(QFileDialog::Detail);
  ui::fit_columns(dialog);
  dialog.show();
  auto* view = dialog.findChild<QTreeView*>();
  ASSERT_NE(view, nullptr);
  const QModelIndex root = view->rootIndex();
  // The folder is read on a thread of the model's own.
  for (int i = 0; i < 100 && view->model()->rowCount(root) == 0; ++i) QTest::qWait(20);
  ASSERT_EQ(view->model()->rowCount(root), 1);
  QTest::qWait(50);
  const QFontMetrics metrics(view->font());
  int shown = 0;
  for (int column = 0; column < view->header()->count(); ++column) {
    if (view->isColumnHidden(column)) continue;
    ++shown;
    const QString cell = view->model()->index(0, column, root).data().toString();
    EXPECT_GE(view->columnWidth(column), metrics.horizontalAdvance(cell))
        << column << " " << cell.toStdString();
  }
  EXPECT_EQ(shown, 4);
  dialog.close();
  std::filesystem::remove_all(dir);
}

// The add panel's "..." as a Chinese desktop shows it (Qt's own dialog, with Qt's Chinese
// translation), over the panel.
TEST_F(PanelsWindowTest, TheAddPanelsFileDialog) {
  const auto chinese = ui::install_qt_translations(QLocale(QLocale::Chinese, QLocale::China));
  ASSERT_NE(chinese, nullptr);
  write_file("Tools/CPU-Z/cpuz_x64.exe");
  write_file("Tools/GPU-Z.exe");
  shell().hooks().open_add_panel({});
  QImage picture;
  BoxAnswers boxes;  // no file chosen: cancelled
  boxes.while_up = [&](QWidget* up) {
    auto* dialog = qobject_cast<QFileDialog*>(up);
    if (!dialog) return;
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
  };
  click("超级按钮1");
  EXPECT_EQ(boxes.seen().size(), 1u) << "no Qt file dialog";
  EXPECT_EQ(boxes.seen().empty() ? QString() : boxes.seen()[0].caption, q("打开"));
  save_picture(picture, "add-file-dialog.png");
  EXPECT_EQ(text_of("添加_路径"), QString());  // cancelled: the panel stays as it was
}

// A fatal misuse shows the "错误" box with the report, then ends the process with -1.
TEST(FatalReportDeathTest, ShowsTheErrorBoxThenExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ui::install_fatal_handler();
        BoxAnswers boxes(BoxAnswers::kReportToStderr);
        storage::Database db;
        db.read_field("no table");
      },
      ::testing::ExitedWithCode(255), "\\[错误\\|运行时出错!");
}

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

// The dialog's file types are the pairs view::file_types reads from the host's filter, spelt
// as Qt takes them; a GBK character whose second byte is a '|' stays whole.
TEST_F(StandardDialogsTest, TheFileDialogShowsTheRulesPairs) {
  const struct {
    std::string filter;
    QStringList shown;
  } cases[] = {
      {"", {q("所有文件 (*)")}},
      {app_test::gbk("膢图片|*.png; *.gif|全部"), {q("膢图片 (*.png *.gif)"), q("全部 (*)")}},
      {app_test::gbk("PNG图片文件(*.png)|*.png"), {q("PNG图片文件(*.png)")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown.join(QStringLiteral(";;")).toStdString());
    QStringList shown;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) {
        ADD_FAILURE() << "no Qt file dialog";
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        return;
      }
      shown = dialog->nameFilters();
      dialog->reject();
    });
    port.set_dialog_filter("通用对话框2", c.filter);
    EXPECT_EQ(port.choose_open_file("通用对话框2"), std::nullopt);
    EXPECT_EQ(shown, c.shown);
  }
  port.set_dialog_filter("通用对话框2", "");
}

}  // namespace
