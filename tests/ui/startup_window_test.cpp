// Start-up outside a toolbox: the folder dialog that asks for one, the toolboxes remembered;
// and one window per toolbox folder however its path is spelt.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <filesystem>

#include "box_answers.h"
#include "ui/single_instance.h"
#include "ui/toolbox_chooser.h"

namespace {

using ui_test::BoxAnswers;

class ToolboxChooserTest : public ::testing::Test {
 protected:
  // A toolbox folder below the temporary folder (List and Skin), or a plain one.
  QString folder(const QString& name, bool toolbox = true) {
    const QString path = dir.path() + QLatin1Char('/') + name;
    std::filesystem::create_directories(path.toStdString() + (toolbox ? "/List" : ""));
    if (toolbox) std::filesystem::create_directories(path.toStdString() + "/Skin");
    return path;
  }
  QTemporaryDir dir;
  QSettings settings{dir.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat};
};

TEST_F(ToolboxChooserTest, RemembersTheLastFewToolboxesNewestFirst) {
  std::vector<QString> boxes;
  for (int i = 0; i < ui::kRememberedToolboxes + 1; ++i)
    boxes.push_back(folder(QStringLiteral("工具箱%1").arg(i)));
  for (const QString& b : boxes) ui::remember_toolbox(settings, b.toStdString());
  ui::remember_toolbox(settings, boxes[2].toStdString());  // used again: first once more
  QStringList expected{boxes[2], boxes[5], boxes[4], boxes[3], boxes[1]};
  EXPECT_EQ(ui::remembered_toolboxes(settings), expected);
  // A toolbox gone (a stick pulled) is not offered.
  std::filesystem::remove_all(boxes[5].toStdString());
  expected.removeAt(1);
  EXPECT_EQ(ui::remembered_toolboxes(settings), expected);
}

// The dialog opens at the toolbox used last; a folder that is none is refused with a word and
// the dialog comes back; cancelling chooses nothing.
TEST_F(ToolboxChooserTest, OffersTheFolderDialogUntilAToolboxIsChosen) {
  const QString last = folder(QStringLiteral("上次的工具箱"));
  const QString plain = folder(QStringLiteral("普通目录"), false);
  const QString chosen = folder(QStringLiteral("工具 箱"));
  ui::remember_toolbox(settings, last.toStdString());
  BoxAnswers boxes;
  boxes.choose(plain.toStdString());
  boxes.choose(chosen.toStdString());
  EXPECT_EQ(ui::choose_toolbox_folder(settings), chosen.toStdString());
  QString opened_at;
  QStringList refusals;
  for (const BoxAnswers::Seen& seen : boxes.seen()) {
    if (seen.file_dialog && opened_at.isEmpty()) opened_at = seen.folder;
    if (!seen.file_dialog) refusals << seen.text;
  }
  EXPECT_EQ(opened_at, last);
  ASSERT_EQ(refusals.size(), 1) << refusals.join(QStringLiteral(" / ")).toStdString();
  EXPECT_TRUE(refusals[0].contains(QStringLiteral("不是岚澄工具箱目录")))
      << refusals[0].toStdString();

  // Nothing left to pick: cancelled.
  EXPECT_EQ(ui::choose_toolbox_folder(settings), std::nullopt);
}

TEST_F(ToolboxChooserTest, ASecondStartInTheSameToolboxBringsTheFirstWindowBack) {
  const QString box = folder(QStringLiteral("工具箱"));
  const QString runtime = dir.path();
  ui::SingleInstance first(box.toStdString(), runtime);
  ASSERT_TRUE(first.first());
  QWidget window;
  window.showMinimized();
  first.serve(&window);
  // Spelt through a link and back: the same folder.
  std::filesystem::create_directory_symlink(box.toStdString(), (runtime + "/链接").toStdString());
  ui::SingleInstance second((runtime + "/链接/../链接").toStdString(), runtime);
  EXPECT_FALSE(second.first());
  EXPECT_TRUE(ui::SingleInstance(folder(QStringLiteral("另一个")).toStdString(), runtime).first());
  ASSERT_TRUE(second.bring_first_to_front());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isMinimized(); }, 5000));
}

// A first one that crashed leaves its socket behind, answering nobody: the next start is first.
TEST_F(ToolboxChooserTest, ASocketLeftByACrashHoldsNobodyOff) {
  const QString box = folder(QStringLiteral("工具箱"));
  const pid_t child = fork();
  if (child == 0) {
    ui::SingleInstance crashing(box.toStdString(), dir.path());
    _exit(crashing.first() ? 0 : 1);  // no destructor: the socket stays
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const QDir runtime(dir.path());
  ASSERT_FALSE(runtime.entryList({QStringLiteral("toolmgr-*")}, QDir::System).isEmpty());
  EXPECT_TRUE(ui::SingleInstance(box.toStdString(), dir.path()).first());
}

}  // namespace
