// The scripted capture of "--screenshot": wait until the window has settled, run the "--do"
// actions, write the control positions ("--dump-frames"), save a picture of the window and
// report that it is done. Runs on the main thread; the program quits on finished().
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>
#include <chrono>

namespace velloray::app {

class AppModel;

class ScreenshotCapture : public QObject {
  Q_OBJECT

 public:
  struct Plan {
    QString path;
    QStringList actions;
    QString framesPath;  // empty: no control positions
    bool welcome = false;
    std::chrono::milliseconds step{500};
  };

  ScreenshotCapture(AppModel& model, QQuickWindow& window, Plan plan, QObject* parent = nullptr);

  void start();

 Q_SIGNALS:
  // `saved` is false when the picture could not be written; `message` then says why.
  void finished(bool saved, const QString& message);

 private:
  void onStep();
  void runNextAction();
  void capture();

  QPointer<AppModel> m_model;
  QPointer<QQuickWindow> m_window;
  Plan m_plan;
  QTimer m_timer;
  int m_steps = 0;
  qsizetype m_nextAction = 0;
};

}  // namespace velloray::app
