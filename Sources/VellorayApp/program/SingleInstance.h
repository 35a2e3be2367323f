// One Velloray per application-support folder.
//
// The folder holds the drafts, backups and the agent socket, so two processes on it would both
// poll the device and write the same draft files. The first process holds an flock on a file in
// the folder for its whole life; the kernel drops the lock when the process ends however it ends,
// so a killed instance never blocks the next start. A later start on the same folder asks the
// running one, over a local socket in the same folder, to raise its window, and then leaves.
//
// A folder that cannot be written (a read-only or full file system) must not let a second
// instance start beside the first, so the first also holds a second lock, named after the folder,
// in the user's runtime folder ($XDG_RUNTIME_DIR, else a private folder in the temporary one),
// and listens there too. Only when neither place can hold a lock does the start fail.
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
    NoLock,      // neither the folder nor the runtime folder can hold a lock; leave
  };

  // `folder` is Velloray's own folder inside the application-support folder.
  explicit SingleInstance(QString folder, QObject* parent = nullptr);
  ~SingleInstance() override;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the folder, or hands over to the process that has it. When that process ends while we
  // wait for its answer, the folder is taken after all.
  Start claim(std::chrono::milliseconds patience = std::chrono::seconds(20));

  [[nodiscard]] QString lockPath() const;
  [[nodiscard]] QString socketPath() const;
  // The same pair in the runtime folder, named after the folder's path.
  [[nodiscard]] QString runtimeLockPath() const;
  [[nodiscard]] QString runtimeSocketPath() const;
  // Where the runtime lock goes: $XDG_RUNTIME_DIR when set, else "velloray-<uid>" in the
  // temporary folder.
  [[nodiscard]] static QString runtimeFolder();

 Q_SIGNALS:
  // Another start on the same folder asks for the window.
  void raiseRequested();

 private:
  enum class Lock { Taken, Held, Unavailable };
  struct Guard {
    QString lockPath;
    QString socketPath;
    int fd = -1;
    QLocalServer server;
  };
  Lock tryLock(Guard& guard, bool inDataFolder);
  void listen(Guard& guard);
  void serve(Guard& guard);
  static void release(Guard& guard);
  static bool askRunningToRaise(const QString& socketPath, std::chrono::milliseconds timeout);

  QString m_folder;
  Guard m_data;
  Guard m_runtime;
};

}  // namespace velloray::app
