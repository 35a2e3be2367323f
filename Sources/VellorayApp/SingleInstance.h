// One Velloray per application-support folder.
//
// The folder holds the drafts, backups and the agent socket, so two processes on it would both
// poll the device and write the same draft files. The first process holds an flock on a file in
// the folder for its whole life; the kernel drops the lock when the process ends however it ends,
// so a killed instance never blocks the next start. A later start on the same folder asks the
// running one, over a local socket in the same folder, to raise its window, and then leaves.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <chrono>

namespace velloray::app {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Start {
    First,       // this process holds the folder; go on
    HandedOver,  // the running instance was asked to raise its window; leave with status 0
    NoAnswer,    // another process holds the folder but did not answer in time
  };

  // `folder` is Velloray's own folder inside the application-support folder.
  explicit SingleInstance(QString folder, QObject* parent = nullptr);
  ~SingleInstance() override;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the folder, or hands over to the process that has it. When that process ends while we
  // wait for its answer, the folder is taken after all. A folder that cannot be created or
  // locked (read-only, say) does not stop the start: it answers `First` without a guard.
  Start claim(std::chrono::milliseconds patience = std::chrono::seconds(20));

  [[nodiscard]] QString lockPath() const;
  [[nodiscard]] QString socketPath() const;

 Q_SIGNALS:
  // Another start on the same folder asks for the window.
  void raiseRequested();

 private:
  enum class Lock { Taken, Held, Unavailable };
  Lock tryLock();
  void listen();
  bool askRunningToRaise(std::chrono::milliseconds timeout);

  QString m_folder;
  int m_lockFd = -1;
  QLocalServer m_server;
};

}  // namespace velloray::app
