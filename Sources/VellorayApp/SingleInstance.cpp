#include "VellorayApp/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)) {
  connect(&m_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = m_server.nextPendingConnection()) {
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

SingleInstance::~SingleInstance() {
  m_server.close();
  // The lock file stays: removing it would let a starting process lock a file that is already
  // gone while another creates a new one.
  if (m_lockFd >= 0) {
    ::close(m_lockFd);
  }
}

QString SingleInstance::lockPath() const { return m_folder + u"/instance.lock"_s; }

QString SingleInstance::socketPath() const { return m_folder + u"/instance.sock"_s; }

SingleInstance::Start SingleInstance::claim(std::chrono::milliseconds patience) {
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    switch (tryLock()) {
      case Lock::Taken:
        listen();
        return Start::First;
      case Lock::Unavailable:
        return Start::First;
      case Lock::Held:
        break;
    }
    const std::chrono::milliseconds left = patience - std::chrono::milliseconds(clock.elapsed());
    if (left <= std::chrono::milliseconds::zero()) {
      return Start::NoAnswer;
    }
    if (askRunningToRaise(left)) {
      return Start::HandedOver;
    }
    // The holder has just started and is not listening yet, or has just ended.
    QThread::msleep(50);
  }
}

SingleInstance::Lock SingleInstance::tryLock() {
  if (m_lockFd >= 0) {
    return Lock::Taken;
  }
  const QFileInfo folder(m_folder);
  QDir().mkpath(folder.absolutePath());
  // Private like the agent socket's folder; EEXIST keeps whatever mode it already has.
  ::mkdir(QFile::encodeName(m_folder).constData(), 0700);
  const int fd =
      ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return Lock::Unavailable;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    m_lockFd = fd;
    return Lock::Taken;
  }
  const int error = errno;
  ::close(fd);
  return error == EWOULDBLOCK ? Lock::Held : Lock::Unavailable;
}

void SingleInstance::listen() {
  // A socket file left by a killed instance would make listening fail; holding the lock, we
  // know nobody serves it.
  QLocalServer::removeServer(socketPath());
  m_server.setSocketOptions(QLocalServer::UserAccessOption);
  m_server.listen(socketPath());
}

bool SingleInstance::askRunningToRaise(std::chrono::milliseconds timeout) {
  // Connecting fails at once when nobody listens; the answer may take until the holder's event
  // loop runs.
  const int waitMs = static_cast<int>(timeout.count());
  QLocalSocket socket;
  socket.connectToServer(socketPath());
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
