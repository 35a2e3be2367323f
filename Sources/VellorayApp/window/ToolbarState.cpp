/*
 * Turns the model's editor, session and apply controller into three ready-made toolbar values.
 * Signals from those objects all lead to recompute, which gathers the inputs afresh, passes them
 * to the window rules and stores what differs. Without a model it works from default inputs, so
 * the values are set from construction on.
 */
#include "VellorayApp/window/ToolbarState.h"

#include <utility>

#include "VellorayApp/device/DeviceWords.h"
#include "VellorayApp/model/AppModel.h"

namespace velloray::app {

namespace {

// Stores before emitting, so a handler that reads the property sees the new value. T must be
// equality-comparable, and an equal value emits nothing.
template <class T, class Signal>
void update(T& value, T now, ToolbarState* state, Signal changed) {
  if (value == now) {
    return;
  }
  value = std::move(now);
  Q_EMIT(state->*changed)();
}

}  // namespace

ToolbarState::ToolbarState(QObject* parent) : QObject(parent) { recompute(); }

void ToolbarState::setAppModel(AppModel* model) {
  if (model == m_model) {
    return;
  }
  // The old model may live on after the switch, and without this its signals would keep triggering
  // recompute; reconnecting to it later would also double them.
  if (m_model) {
    disconnect(m_model->editor(), nullptr, this, nullptr);
    disconnect(m_model->session(), nullptr, this, nullptr);
    disconnect(m_model->applyController(), nullptr, this, nullptr);
  }
  m_model = model;
  if (m_model) {
    // The change count is the draft against the device's layout, so either side moves it.
    for (const auto signal : {&DraftEditor::draftChanged, &DraftEditor::baseChanged}) {
      connect(m_model->editor(), signal, this, &ToolbarState::recompute);
    }
    // The device word, the sample and the grid the draft's issues are measured against.
    for (const auto signal : {&DeviceSession::selectedIDChanged, &DeviceSession::infoChanged,
                              &DeviceSession::metricsChanged}) {
      connect(m_model->session(), signal, this, &ToolbarState::recompute);
    }
    connect(m_model->applyController(), &ApplyController::writePolicyChanged, this,
            &ToolbarState::recompute);
  }
  Q_EMIT appModelChanged();
  recompute();
}

void ToolbarState::recompute() {
  window::ApplyButtonState apply;
  QStringList issues;
  if (m_model) {
    const DeviceSession* session = m_model->session();
    const ApplyController* writer = m_model->applyController();
    apply.changeCount = m_model->editor()->changeCount();
    apply.isSample = session->isSample();
    apply.readOnly = !writer->canWrite();
    apply.readOnlyReason = writer->readOnlyReason();
    apply.deviceWord = deviceWord(session->info());
    for (const core::DraftIssue& issue : m_model->editor()->draft().issues(session->metrics())) {
      issues.append(QString::fromStdString(issue.description()));
    }
  }
  // The values are updated one after another, so a handler of applyButtonChanged can still read
  // the previous issues and count texts.
  update(m_applyButton, window::applyButton(apply), this, &ToolbarState::applyButtonChanged);
  update(m_issuesText, window::issuesHelp(issues), this, &ToolbarState::issuesTextChanged);
  update(m_changeCountText, window::changeCountText(apply.changeCount), this,
         &ToolbarState::changeCountTextChanged);
}

}  // namespace velloray::app
