#include "ui/dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QTreeView>
#include <algorithm>

namespace ui {

std::unique_ptr<QTranslator> install_qt_translations(const QLocale& locale) {
  if (locale.language() != QLocale::Chinese) return nullptr;
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto translator = std::make_unique<QTranslator>();
  // Qt has simplified and traditional Chinese; a region it has no file for takes its script's.
  const QLocale fallback(QLocale::Chinese, locale.script() == QLocale::TraditionalChineseScript
                                               ? QLocale::Taiwan
                                               : QLocale::China);
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), dir) &&
      !translator->load(fallback, QStringLiteral("qtbase"), QStringLiteral("_"), dir))
    return nullptr;
  if (!QCoreApplication::installTranslator(translator.get())) return nullptr;
  return translator;
}

void use_chinese_buttons(QMessageBox& box) {
  const std::pair<QMessageBox::StandardButton, QString> texts[] = {
      {QMessageBox::Ok, QStringLiteral("确定")},
      {QMessageBox::Yes, QStringLiteral("是(&Y)")},
      {QMessageBox::No, QStringLiteral("否(&N)")},
      {QMessageBox::Save, QStringLiteral("保存(&S)")},
      {QMessageBox::Discard, QStringLiteral("不保存(&N)")},
      {QMessageBox::Cancel, QStringLiteral("取消")},
  };
  for (const auto& [which, text] : texts)
    if (QAbstractButton* button = box.button(which)) button->setText(text);
}

QString file_dialog_title() {
  return QStringLiteral("打开");
}

void use_chinese_labels(QFileDialog& dialog) {
  // Under a Chinese locale Qt's translation has its say; it speaks simplified or traditional
  // Chinese as the system does.
  if (QCoreApplication::translate("QFileDialog", "Look in:") != QLatin1String("Look in:")) return;
  // The same words as Qt's simplified Chinese translation.
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名称(&N)："));
  dialog.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("打开(&O)"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
  // The filter Qt shows when it was given none.
  if (dialog.nameFilters() == QStringList{QStringLiteral("All Files (*)")})
    dialog.setNameFilter(QStringLiteral("所有文件 (*)"));
}

void fit_columns(QFileDialog& dialog) {
  // Qt's own dialog opens small, its columns cut (a date lost its minutes): wide enough for a
  // long name, the name column takes the room the others leave.
  dialog.resize(std::max(dialog.width(), 760), std::max(dialog.height(), 460));
  if (auto* view = dialog.findChild<QTreeView*>()) {
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
}

}  // namespace ui
