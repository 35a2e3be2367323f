#include "VellorayApp/program/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace velloray::app {

namespace {

constexpr QByteArrayView kRaise = "raise";
constexpr QByteArrayView kDone = "ok";

// Short enough for a socket path in any runtime folder, and one name per data folder.
QString runtimeName(const QString& folder) {
  const QByteArray path = QFile::encodeName(QFileInfo(folder).absoluteFilePath());
  const QByteArray hash = QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex();
  return u"velloray-"_s + QString::fromLatin1(hash.left(16));
}

// Our own folder for the fallback lock: another user must not be able to hold it for us or
// swap the socket in it.
bool isPrivateFolder(const QByteArray& path) {
  struct stat info {};
  return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)) {
  m_data.lockPath = m_folder + u"/instance.lock"_s;
  m_data.socketPath = m_folder + u"/instance.sock"_s;
  const QString runtime = runtimeFolder() + u'/' + runtimeName(m_folder);
  m_runtime.lockPath = runtime + u".lock"_s;
  m_runtime.socketPath = runtime + u".sock"_s;
  serve(m_data);
  serve(m_runtime);
}

SingleInstance::~SingleInstance() {
  release(m_data);
  release(m_runtime);
}

QString SingleInstance::lockPath() const { return m_data.lockPath; }

QString SingleInstance::socketPath() const { return m_data.socketPath; }

QString SingleInstance::runtimeLockPath() const { return m_runtime.lockPath; }

QString SingleInstance::runtimeSocketPath() const { return m_runtime.socketPath; }

QString SingleInstance::runtimeFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty()) {
    return QDir::cleanPath(runtime);
  }
  return QDir::tempPath() + u"/velloray-"_s + QString::number(::geteuid());
}

void SingleInstance::serve(Guard& guard) {
  connect(&guard.server, &QLocalServer::newConnection, this, [this, &guard] {
    while (QLocalSocket* peer = guard.server.nextPendingConnection()) {
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      auto answer = [this, peer] {
        if (!peer->canReadLine()) {
          return;
        }
        if (peer->readLine().trimmed() == kRaise) {
          Q_EMIT raiseRequested();
          peer->write(kDone.toByteArray() + '\n');
          peer->flush();
        }
        peer->disconnectFromServer();
      };
      connect(peer, &QLocalSocket::readyRead, this, answer);
      answer();
    }
  });
}

void SingleInstance::release(Guard& guard) {
  guard.server.close();
  // The lock file stays: removing it would let a starting process lock a file that is already
  // gone while another creates a new one.
  if (guard.fd >= 0) {
    ::close(guard.fd);
    guard.fd = -1;
  }
}

SingleInstance::Start SingleInstance::claim(std::chrono::milliseconds patience) {
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    // Always the data folder first, so two starts never each hold one lock and wait for the
    // other.
    const Lock data = tryLock(m_data, true);
    const Lock runtime = data == Lock::Held ? Lock::Held : tryLock(m_runtime, false);
    if (data != Lock::Held && runtime != Lock::Held) {
      if (data == Lock::Unavailable && runtime == Lock::Unavailable) {
        return Start::NoLock;
      }
      listen(m_data);
      listen(m_runtime);
      return Start::First;
    }
    release(m_data);
    release(m_runtime);

    const std::chrono::milliseconds left = patience - std::chrono::milliseconds(clock.elapsed());
    if (left <= std::chrono::milliseconds::zero()) {
      return Start::NoAnswer;
    }
    const QString& holder = data == Lock::Held ? m_data.socketPath : m_runtime.socketPath;
    if (askRunningToRaise(holder, left)) {
      return Start::HandedOver;
    }
    // The holder has just started and is not listening yet, or has just ended.
    QThread::msleep(50);
  }
}

SingleInstance::Lock SingleInstance::tryLock(Guard& guard, bool inDataFolder) {
  if (guard.fd >= 0) {
    return Lock::Taken;
  }
  const QString folder = QFileInfo(guard.lockPath).absolutePath();
  const QByteArray folderPath = QFile::encodeName(folder);
  if (inDataFolder) {
    QDir().mkpath(QFileInfo(folder).absolutePath());
  }
  // Private like the agent socket's folder; EEXIST keeps whatever mode it already has.
  ::mkdir(folderPath.constData(), 0700);
  if (!inDataFolder && !isPrivateFolder(folderPath)) {
    return Lock::Unavailable;
  }
  const QByteArray path = QFile::encodeName(guard.lockPath);
  int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A folder that became read-only still has the file, and a lock needs no write access.
    fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    return Lock::Unavailable;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    guard.fd = fd;
    return Lock::Taken;
  }
  const int error = errno;
  ::close(fd);
  return error == EWOULDBLOCK ? Lock::Held : Lock::Unavailable;
}

void SingleInstance::listen(Guard& guard) {
  if (guard.fd < 0) {
    return;
  }
  // A socket file left by a killed instance would make listening fail; holding the lock, we
  // know nobody serves it.
  QLocalServer::removeServer(guard.socketPath);
  guard.server.setSocketOptions(QLocalServer::UserAccessOption);
  guard.server.listen(guard.socketPath);
}

bool SingleInstance::askRunningToRaise(const QString& socketPath,
                                       std::chrono::milliseconds timeout) {
  // Connecting fails at once when nobody listens; the answer may take until the holder's event
  // loop runs.
  const int waitMs = static_cast<int>(timeout.count());
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(waitMs)) {
    return false;
  }
  socket.write(kRaise.toByteArray() + '\n');
  if (!socket.waitForBytesWritten(waitMs)) {
    return false;
  }
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(waitMs)) {
      return false;
    }
  }
  return socket.readLine().trimmed() == kDone;
}

}  // namespace velloray::app
