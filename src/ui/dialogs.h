// Qt's standard dialogs in the window's language: every caption of the manager is Chinese,
// so its message boxes and file dialogs are too.
#pragma once

#include <QString>
#include <memory>

class QFileDialog;
class QLocale;
class QMessageBox;
class QTranslator;

namespace ui {

// Installs Qt's own Chinese translations (standard buttons, Qt's file dialog, the edit boxes'
// menus) for a Chinese `locale`, for as long as the result lives. nullptr for any other locale,
// or when the translations are not installed.
std::unique_ptr<QTranslator> install_qt_translations(const QLocale& locale);

// The box's standard buttons read 确定, 是(Y) and 否(N), whatever the locale.
void use_chinese_buttons(QMessageBox& box);

// The title of the file-open dialogs.
QString file_dialog_title();

// Labels and buttons of Qt's own file dialog in Chinese where no translation has made them
// so. A native dialog of the desktop speaks the desktop's language.
void use_chinese_labels(QFileDialog& dialog);
// Room for every column of Qt's own dialog, the name's first.
void fit_columns(QFileDialog& dialog);

}  // namespace ui
