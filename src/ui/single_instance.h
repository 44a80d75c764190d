// One window per toolbox folder, as on Windows: a second start in the same folder, however its
// path is spelt, asks the first one to come to the front and ends, rather than opening the same
// tables twice. The folder is named by the file system's identity of it; the first one listens
// on a local socket in the user's runtime folder, claimed under a lock file so that two starts
// at once cannot both be first.
#pragma once

#include <QLocalServer>
#include <QString>
#include <memory>
#include <string>

class QWidget;

namespace ui {

class SingleInstance {
 public:
  // Claims `folder` (native) for this process, for as long as the object lives; `runtime_dir`
  // holds the socket (empty: the user's runtime folder).
  explicit SingleInstance(const std::string& folder, const QString& runtime_dir = {});
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when no other process holds the folder.
  bool first() const { return first_; }
  // The first one: brings `window` (or the box it shows) to the front when a later one asks.
  void serve(QWidget* window);
  // A later one: asks the first one to come to the front. False when it did not hear.
  bool bring_first_to_front();

 private:
  QString name_;
  std::unique_ptr<QLocalServer> server_;
  bool first_ = true;
};

}  // namespace ui
