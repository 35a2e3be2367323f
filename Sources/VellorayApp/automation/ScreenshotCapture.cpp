/*
 * Drives one scripted capture as a chain of timer callbacks, so the event loop keeps running and
 * the window can load and redraw between steps. Timer ticks are counted until the window has
 * settled, then the actions run one after another, each starting only when the one before has
 * reported back, and after a pause the picture is taken. Model and window are held weakly because
 * either may go away between two callbacks. Every way out of the capture emits finished() once.
 */
#include "VellorayApp/automation/ScreenshotCapture.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>

#include "VellorayApp/automation/ControlFrames.h"
#include "VellorayApp/automation/DemoActions.h"
#include "VellorayApp/model/AppModel.h"
#include "VellorayCore/AtomicFile.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

namespace {

// Counted in timer ticks: at the default step of 500 ms these are 2 s, 2.5 s and 30 s.
constexpr int kWelcomeSteps = 4;
constexpr int kMinimumSteps = 5;
constexpr int kMaximumSteps = 60;

// The first shown item named `name`, in the order Tab would reach it.
QQuickItem* findShown(QQuickItem& root, const QString& name) {
  // A hidden item rules out its whole subtree; otherwise a parent is tested before its children,
  // and the first match ends the search.
  if (!root.isVisible()) {
    return nullptr;
  }
  if (root.objectName() == name) {
    return &root;
  }
  for (QQuickItem* child : root.childItems()) {
    if (QQuickItem* found = findShown(*child, name)) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace

ScreenshotCapture::ScreenshotCapture(AppModel& model, QQuickWindow& window, Plan plan,
                                     QObject* parent)
    : QObject(parent), m_model(&model), m_window(&window), m_plan(std::move(plan)) {
  m_timer.setInterval(m_plan.step);
  connect(&m_timer, &QTimer::timeout, this, &ScreenshotCapture::onStep);
}

void ScreenshotCapture::start() { m_timer.start(); }

void ScreenshotCapture::onStep() {
  ++m_steps;
  bool settled = false;
  if (m_plan.welcome) {
    settled = m_steps >= kWelcomeSteps;
  } else {
    const bool ready = m_model != nullptr &&
                       m_model->session()->phase() == DeviceSession::Phase::Ready &&
                       m_model->iconStore()->iconsSettled();
    // A ready window still waits for the fifth tick, and one that never gets ready goes on at the
    // sixtieth, so a run without a device still ends.
    settled = (ready && m_steps >= kMinimumSteps) || m_steps >= kMaximumSteps;
  }
  if (!settled) {
    return;
  }
  // Stopped first, or the next tick would start a second chain of actions beside this one.
  m_timer.stop();
  runNextAction();
}

void ScreenshotCapture::runNextAction() {
  if (m_model == nullptr || m_nextAction >= m_plan.actions.size()) {
    const int pauseSteps = m_plan.actions.isEmpty() ? 2 : 4;  // 1 or 2 seconds
    QTimer::singleShot(m_plan.step * pauseSteps, this, &ScreenshotCapture::capture);
    return;
  }
  const QString action = m_plan.actions.at(m_nextAction++);
  // The keyboard on one of the window's controls, as Tab leaves it ("focus-applyButton", by the
  // names FocusOrder lists), so a picture shows the focus ring.
  if (action.startsWith(u"focus-"_s)) {
    // A name that matches no shown control is skipped, and the chain goes on with the next action.
    if (m_window != nullptr && m_window->contentItem() != nullptr) {
      if (QQuickItem* control = findShown(*m_window->contentItem(), action.mid(6))) {
        control->forceActiveFocus(Qt::TabFocusReason);
      }
    }
    QTimer::singleShot(0, this, &ScreenshotCapture::runNextAction);
    return;
  }
  // An action may report back much later, as a confirmed apply does, so the callback checks that
  // this object still exists.
  runDemoAction(*m_model, action, [self = QPointer(this)] {
    if (self != nullptr) {
      // Let the views take in the action's effect before the next one starts.
      QTimer::singleShot(0, self, &ScreenshotCapture::runNextAction);
    }
  });
}

void ScreenshotCapture::capture() {
  if (m_window == nullptr) {
    Q_EMIT finished(false, u"The window closed before the picture was taken."_s);
    return;
  }
  if (QGuiApplication::platformName() != u"offscreen"_s) {
    m_window->raise();
    m_window->requestActivate();
  }
  const QSizeF size = m_window->size();
  if (!m_plan.framesPath.isEmpty() && m_window->contentItem() != nullptr) {
    // Written before the picture, so a failure here ends the run with no picture saved.
    const QByteArray json = controlFramesJSON(*m_window->contentItem(), size);
    const auto written = core::writeFileAtomically(
        QFileInfo(m_plan.framesPath).absoluteFilePath().toStdString(),
        std::string_view(json.constData(), static_cast<size_t>(json.size())));
    if (!written) {
      Q_EMIT finished(false, QString::fromStdString(written.error().description()));
      return;
    }
  }
  const QImage image = m_window->grabWindow();
  if (image.isNull()) {
    Q_EMIT finished(false, u"The window could not be drawn into a picture."_s);
    return;
  }
  if (!image.save(m_plan.path, "PNG")) {
    Q_EMIT finished(false, u"Couldn't save the picture to %1."_s.arg(m_plan.path));
    return;
  }
  Q_EMIT finished(true, {});
}

}  // namespace velloray::app
