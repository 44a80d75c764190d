#include "ui/single_instance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QWidget>

#include "platform/file_access.h"

namespace ui {

namespace {

constexpr int kAnswerMs = 1000;
constexpr char kAsk[] = "front\n";

// The socket's path: the folder's identity where the file system gives one, else its path,
// hashed so that any folder makes a short name.
QString socket_path(const std::string& folder, const QString& runtime_dir) {
  std::string key = platform::folder_identity(folder);
  if (key.empty()) key = QDir::cleanPath(QFile::decodeName(folder.c_str())).toStdString();
  const QByteArray hash =
      QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha1).toHex();
  QString dir = runtime_dir;
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  return dir + QStringLiteral("/toolmgr-") + QString::fromLatin1(hash.left(16));
}

bool someone_listens(const QString& name) {
  QLocalSocket probe;
  probe.connectToServer(name);
  return probe.waitForConnected(kAnswerMs);
}

}  // namespace

SingleInstance::SingleInstance(const std::string& folder, const QString& runtime_dir)
    : name_(socket_path(folder, runtime_dir)) {
  QLockFile claim(name_ + QStringLiteral(".lock"));
  // Without the lock (a runtime folder we cannot write), the window opens anyway.
  const bool locked = claim.tryLock(2 * kAnswerMs);
  if (someone_listens(name_)) {
    first_ = false;
    return;
  }
  if (!locked) return;
  // A socket left by a program that crashed answers nobody.
  QLocalServer::removeServer(name_);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name_)) server_.reset();
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::serve(QWidget* window) {
  if (!server_) return;
  QObject::connect(server_.get(), &QLocalServer::newConnection, window, [this, window] {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
      QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      QObject::connect(peer, &QLocalSocket::readyRead, window, [peer, window] {
        if (!peer->readAll().contains('\n')) return;
        if (window->isMinimized()) window->showNormal();
        window->raise();
        window->activateWindow();
        // A box up is what the user must answer first.
        if (QWidget* modal = QApplication::activeModalWidget()) {
          modal->raise();
          modal->activateWindow();
        }
        peer->disconnectFromServer();
      });
    }
  });
}

bool SingleInstance::bring_first_to_front() {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(kAnswerMs)) return false;
  socket.write(kAsk);
  return socket.waitForBytesWritten(kAnswerMs);
}

}  // namespace ui
