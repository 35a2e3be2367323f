/*
 * Keeps the window's state and tells the views when it changes. The setters return early when the
 * value is the same and store it before emitting, so handlers read the new value and two-way
 * bindings do not loop. Selecting or reloading the sample leads to loadSample, which ends in the
 * Ready phase. Notices share one timer, restarted for each message and paused by hovering.
 */
#include "VellorayApp/AppModel.h"

#include <cmath>

#include "VellorayApp/Telemetry.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

namespace {
const QString kSampleID = u"sample"_s;
}

AppModel::AppModel(Options options, QObject* parent) : QObject(parent), m_options(options) {
  m_noticeTimer.setSingleShot(true);
  // The dismissal runs on the monotonic clock Qt's timers use; a hovered banner stays.
  connect(&m_noticeTimer, &QTimer::timeout, this, [this] {
    // The timer can still fire under the pointer, when a notice is shown while the banner is
    // already hovered. The text then stays until the pointer leaves, which starts a new countdown.
    if (!m_noticeHovered) {
      setNotice({});
    }
  });
}

AppModel::~AppModel() = default;

AppModel& AppModel::shared(const Options& options) {
  static AppModel* const instance = new AppModel(options);  // lives until the process ends
  return *instance;
}

void AppModel::start() {
  if (m_started) {
    return;
  }
  m_started = true;
  Q_EMIT startedChanged();
}

void AppModel::select(const QString& id) {
  // Only a selection that is already Ready is skipped; choosing the sample again in another phase
  // loads it anew.
  if (id == m_selectedID && m_phase == Phase::Ready) {
    return;
  }
  setSelectedID(id);
  if (id == kSampleID) {
    report(u"sample_opened"_s);
    loadSample();
  }
}

void AppModel::reload() {
  if (m_selectedID.isEmpty()) {
    return;
  }
  setPhase(Phase::Loading);
  if (m_selectedID == kSampleID) {
    loadSample();
    return;
  }
  // The selected device is gone: there is nothing to read, so go back to the welcome view.
  setPhase(Phase::Welcome);
}

void AppModel::loadSample() {
  // Comes first, so that a load still under way is already outdated when the views hear of the
  // sample.
  bumpLoadGeneration();
  m_deviceName = u"Sample iPhone"_s;
  Q_EMIT infoChanged();
  setPhase(Phase::Ready);
}

void AppModel::undo() {}

void AppModel::redo() {}

void AppModel::showNotice(const QString& text, double seconds) {
  // Repeating the same text emits no change but still restarts the countdown.
  setNotice(text);
  scheduleNoticeDismissal(seconds);
}

void AppModel::scheduleNoticeDismissal(double seconds) {
  m_noticeTimer.stop();
  // With a scale of 0.01, a 3-second notice gives 3 * 1000 * 0.01 = 30 ms.
  const double scaled = seconds * 1000.0 * m_options.noticeTimeScale;
  m_noticeTimer.start(std::chrono::milliseconds(static_cast<qint64>(std::lround(scaled))));
}

void AppModel::setNoticeHovered(bool hovered) {
  if (hovered == m_noticeHovered) {
    return;
  }
  m_noticeHovered = hovered;
  Q_EMIT noticeHoveredChanged();
  if (hovered) {
    m_noticeTimer.stop();
  } else if (!m_notice.isEmpty()) {
    // Leaving the banner grants a fresh 1.5 seconds, not the rest of the original time.
    scheduleNoticeDismissal(1.5);
  }
}

void AppModel::setArrangeOpen(bool open) {
  if (open == m_arrangeOpen) {
    return;
  }
  m_arrangeOpen = open;
  Q_EMIT arrangeOpenChanged();
}

void AppModel::setShowingAgents(bool showing) {
  if (showing == m_showingAgents) {
    return;
  }
  m_showingAgents = showing;
  Q_EMIT showingAgentsChanged();
}

void AppModel::setSearch(const QString& text) {
  if (text == m_search) {
    return;
  }
  m_search = text;
  Q_EMIT searchChanged();
}

void AppModel::setLibrarySearch(const QString& text) {
  if (text == m_librarySearch) {
    return;
  }
  m_librarySearch = text;
  Q_EMIT librarySearchChanged();
}

void AppModel::setPhase(Phase phase, const QString& failureMessage) {
  // The message is compared too, because it shares phaseChanged: a second failure with another
  // text must still reach the views.
  if (phase == m_phase && failureMessage == m_failureMessage) {
    return;
  }
  m_phase = phase;
  m_failureMessage = failureMessage;
  Q_EMIT phaseChanged();
}

void AppModel::setSelectedID(const QString& id) {
  if (id == m_selectedID) {
    return;
  }
  m_selectedID = id;
  Q_EMIT selectedIDChanged();
}

void AppModel::setNotice(const QString& text) {
  if (text == m_notice) {
    return;
  }
  m_notice = text;
  Q_EMIT noticeChanged();
}

void AppModel::report(const QString& event, const QMap<QString, QString>& properties) {
  if (m_options.telemetry != nullptr) {
    m_options.telemetry->send(event, properties);
  }
}

void AppModel::bumpLoadGeneration() {
  ++m_loadGeneration;
  Q_EMIT loadGenerationChanged();
}

}  // namespace velloray::app
