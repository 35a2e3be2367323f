// The termination signals a desktop session sends — SIGTERM (shutdown, a process manager),
// SIGINT (Ctrl+C in a terminal) and SIGHUP (logging out) — as an ordinary quit of the event loop,
// so the program ends the way its Quit command ends it: workers stopped and joined, the draft
// on disk, status 0.
//
// The handler only writes the signal's number to a pipe (all a handler may safely do); the main
// thread reads it through a socket notifier and emits quitRequested(). One instance per process,
// made on the main thread; it puts the previous handlers back when it goes.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace velloray::app {

class QuitSignals : public QObject {
  Q_OBJECT

 public:
  explicit QuitSignals(QObject* parent = nullptr);
  ~QuitSignals() override;
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  // Whether the handlers are in place (the pipe could be made).
  [[nodiscard]] bool installed() const { return m_notifier != nullptr; }

 Q_SIGNALS:
  // One of the signals arrived; `signal` is its number.
  void quitRequested(int signal);

 private:
  void readPipe();

  std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace velloray::app
