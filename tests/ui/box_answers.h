// Message boxes, file dialogs and popup menus of the Qt window, read and answered by the test
// from a script given before the action that brings them up: the Qt side of
// tests/win32/box_answers.h, with the same shape.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "view/window_port.h"

namespace ui_test {

// While it lives, whatever comes up in front (a popup menu, a message box, a file dialog) is
// read and answered once: a box with the next scripted answer (when none is left: OK, else the
// answer that changes nothing, No or 不保存), a file dialog with the next chosen path (cancelled
// when none is left), a popup menu closed. A timer of its own finds them, which the box's loop
// runs; each is answered from the loop rather than from inside the timer, which Qt does not run
// again inside itself, so a box that comes up while another is answered is answered too.
class BoxAnswers {
 public:
  struct Seen {
    QString caption, text;
    QStringList buttons;     // as they read, with their key marks
    QString default_button;  // the one Enter presses
    bool file_dialog = false;
    QString folder;  // where a file dialog opened
  };
  static constexpr bool kReportToStderr = true;
  // `report`: each box's caption and text also go to standard error, for a test that sees
  // only what a process printed.
  explicit BoxAnswers(bool report = false) : report_(report) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
    timer_.start(20);
  }
  BoxAnswers(const BoxAnswers&) = delete;
  BoxAnswers& operator=(const BoxAnswers&) = delete;

  // The next box is answered so.
  void answer(view::MessageAnswer answer) { answers_.push_back(answer); }
  // ... with the button that reads so, its key mark aside.
  void answer(const QString& button) { answers_.push_back(button); }
  // ... with Enter, which presses its default button.
  void answer_with_enter() { answers_.push_back(Enter{}); }
  // The next file dialog chooses this path (a native one): a file, or a folder for a folder
  // dialog (as after a double click into it, nothing selected).
  void choose(const std::string& path) { paths_.push_back(path); }
  // Runs while each box or file dialog is up, before it is answered (it may answer it itself).
  std::function<void(QWidget* up)> while_up;
  // Runs while each popup menu is up, before it is closed (it may choose an item).
  std::function<void(QMenu* popup)> on_popup;

  const std::vector<Seen>& seen() const { return seen_; }
  QStringList texts() const {
    QStringList out;
    for (const Seen& s : seen_) out << s.text;
    return out;
  }
  // Runs the loop until `count` boxes and dialogs have come up, or `ms` have passed; for those
  // that come up after the action has returned (a drop is handed over later).
  bool wait_for(size_t count, int ms = 5000) {
    return QTest::qWaitFor([&] { return seen_.size() >= count; }, ms);
  }

 private:
  struct Enter {};
  using Answer = std::variant<view::MessageAnswer, QString, Enter>;

  void look() {
    // Those answered and gone; a dialog shown again is another.
    taken_.erase(std::remove_if(taken_.begin(), taken_.end(),
                                [](const QPointer<QWidget>& w) { return !w || !w->isVisible(); }),
                 taken_.end());
    for (QWidget* up : {QApplication::activePopupWidget(), QApplication::activeModalWidget()}) {
      if (!up || !up->isVisible() || std::find(taken_.begin(), taken_.end(), up) != taken_.end())
        continue;
      taken_.push_back(up);
      // Dropped with the timer when the answers end first.
      QMetaObject::invokeMethod(
          &timer_, [this, up = QPointer<QWidget>(up)] { take(up); }, Qt::QueuedConnection);
      return;
    }
  }

  void take(QPointer<QWidget> up) {
    if (!up || !up->isVisible()) return;
    if (auto* popup = qobject_cast<QMenu*>(up.data())) {
      if (on_popup) on_popup(popup);
      if (up) up->close();
      return;
    }
    auto* dialog = qobject_cast<QFileDialog*>(up.data());
    auto* box = qobject_cast<QMessageBox*>(up.data());
    if (!dialog && !box) return;  // another window's own dialog: left to the test
    seen_.push_back(dialog ? read(*dialog) : read(*box));
    if (report_)
      std::fprintf(stderr, "[%s|%s]", seen_.back().caption.toUtf8().constData(),
                   seen_.back().text.toUtf8().constData());
    if (while_up) while_up(up);
    if (!up || !up->isVisible()) return;
    if (dialog)
      choose_in(*dialog);
    else
      answer_box(*box);
  }

  static Seen read(const QFileDialog& dialog) {
    return {dialog.windowTitle(), {}, {}, {}, true, dialog.directory().absolutePath()};
  }
  static Seen read(const QMessageBox& box) {
    Seen seen{box.windowTitle(), box.text()};
    for (QAbstractButton* b : box.buttons()) seen.buttons << b->text();
    if (box.defaultButton()) seen.default_button = box.defaultButton()->text();
    return seen;
  }

  void choose_in(QFileDialog& dialog) {
    if (paths_.empty()) {
      dialog.reject();
      return;
    }
    const QString path = QString::fromStdString(paths_.front());
    paths_.pop_front();
    // Typed in its file name box, which has the keyboard (selectFile leaves a box with the
    // keyboard alone); a folder dialog is opened at the folder, its name box left empty.
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (dialog.fileMode() == QFileDialog::Directory)
      dialog.setDirectory(path);
    else if (name)
      name->setText(path);
    else
      dialog.selectFile(path);
    static_cast<QDialog&>(dialog).accept();  // as the Open button does
  }

  void answer_box(QMessageBox& box) {
    QAbstractButton* press = nullptr;
    if (!answers_.empty()) {
      const Answer answer = answers_.front();
      answers_.pop_front();
      if (std::holds_alternative<Enter>(answer)) {
        QTest::keyClick(&box, Qt::Key_Return);
        return;
      }
      if (const auto* text = std::get_if<QString>(&answer)) {
        for (QAbstractButton* b : box.buttons())
          if (unmarked(b->text()) == unmarked(*text)) press = b;
        if (!press) ADD_FAILURE() << "no button of the box reads " << text->toStdString();
      } else {
        press = box.button(standard_button(std::get<view::MessageAnswer>(answer)));
      }
    }
    for (QMessageBox::StandardButton b : {QMessageBox::Ok, QMessageBox::No, QMessageBox::Discard})
      if (!press) press = box.button(b);
    if (!press && !box.buttons().isEmpty()) press = box.buttons().front();
    if (press)
      press->click();
    else
      box.done(-1);
  }

  static QString unmarked(QString text) { return text.remove(QLatin1Char('&')); }
  static QMessageBox::StandardButton standard_button(view::MessageAnswer answer) {
    switch (answer) {
      case view::MessageAnswer::ok:
        return QMessageBox::Ok;
      case view::MessageAnswer::yes:
        return QMessageBox::Yes;
      case view::MessageAnswer::no:
        return QMessageBox::No;
      case view::MessageAnswer::save:
        return QMessageBox::Save;
      case view::MessageAnswer::discard:
        return QMessageBox::Discard;
      case view::MessageAnswer::cancel:
        return QMessageBox::Cancel;
    }
    return QMessageBox::NoButton;
  }

  bool report_ = false;
  QTimer timer_;
  std::vector<QPointer<QWidget>> taken_;
  std::deque<Answer> answers_;
  std::deque<std::string> paths_;
  std::vector<Seen> seen_;
};

}  // namespace ui_test
