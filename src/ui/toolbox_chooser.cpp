/*
 * Asks for a toolbox folder with the file dialog and remembers the folders used in QSettings. The
 * dialog comes back until the user cancels or picks a folder that app::is_toolbox_folder accepts.
 * remember_toolbox keeps the list newest first, without duplicates and capped at
 * kRememberedToolboxes. remembered_toolboxes drops entries that no longer pass the check. So the
 * dialog opens at the newest valid toolbox, or at the home folder when there is none.
 */
#include "ui/toolbox_chooser.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSettings>
#include <QUrl>

#include "app/toolbox_folder.h"
#include "ui/dialogs.h"

namespace ui {

namespace {

constexpr char kKey[] = "recent/toolboxes";

bool is_toolbox(const QString& folder) {
  // The path is encoded to the native file-name bytes the storage layer expects, the same form
  // choose_toolbox_folder returns.
  return app::is_toolbox_folder(storage::native_file_system(),
                                QFile::encodeName(folder).toStdString());
}

void refuse(const QString& folder) {
  QMessageBox box(QMessageBox::Information, QStringLiteral("提示"),
                  QStringLiteral("“%1”不是岚澄工具箱目录：工具箱目录中有 List 和 Skin 文件夹。"
                                 "请重新选择。")
                      .arg(QDir::toNativeSeparators(folder)),
                  QMessageBox::Ok);
  box.setObjectName(QStringLiteral("非工具箱目录提示"));
  use_chinese_buttons(box);
  box.exec();
}

}  // namespace

bool can_ask_for_a_folder() {
  const QString platform = QGuiApplication::platformName();
  // Any other platform counts as one a user can answer.
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

namespace {

// One round of the dialog, opened in `start`; "" when cancelled.
QString ask_for_a_folder(const QString& start, const QStringList& recent) {
  QFileDialog dialog(nullptr, QStringLiteral("选择岚澄工具箱目录"), start);
  dialog.setObjectName(QStringLiteral("工具箱目录对话框"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setHistory(recent);
  // The remembered folders are added after the side bar's default places rather than replacing
  // them.
  QList<QUrl> side = dialog.sidebarUrls();
  for (const QString& folder : recent) side.append(QUrl::fromLocalFile(folder));
  dialog.setSidebarUrls(side);
  use_chinese_labels(dialog);
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("选择(&S)"));
  // A cancel or an empty selection returns "", which choose_toolbox_folder treats as the user
  // giving up.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return QDir::cleanPath(dialog.selectedFiles().first());
}

}  // namespace

std::optional<std::string> choose_toolbox_folder(QSettings& settings) {
  const QStringList recent = remembered_toolboxes(settings);
  QString start = recent.isEmpty() ? QDir::homePath() : recent.first();
  for (;;) {
    const QString folder = ask_for_a_folder(start, recent);
    if (folder.isEmpty()) return std::nullopt;
    // Only a folder that passes the check leaves the loop; anything else is refused and asked for
    // again.
    if (is_toolbox(folder)) return QFile::encodeName(folder).toStdString();
    refuse(folder);
    start = folder;  // the toolbox may be below it
  }
}

void remember_toolbox(QSettings& settings, const std::string& folder) {
  // Cleaning the path lets "/a/b/" and "/a/b" count as the same entry when duplicates are removed.
  const QString path = QDir::cleanPath(QFile::decodeName(QByteArray::fromStdString(folder)));
  QStringList list = settings.value(kKey).toStringList();
  // With [A,B,C,D,E] stored, remembering C gives [C,A,B,D,E]; remembering F gives six entries, and
  // E is cut.
  list.removeAll(path);
  list.prepend(path);
  while (list.size() > kRememberedToolboxes) list.removeLast();
  settings.setValue(kKey, list);
  // Syncing writes the list out at once, so a start that follows soon afterwards sees it.
  settings.sync();
}

QStringList remembered_toolboxes(QSettings& settings) {
  QStringList out;
  for (const QString& folder : settings.value(kKey).toStringList())
    if (is_toolbox(folder)) out.append(folder);
  return out;
}

}  // namespace ui
