/*
 * Collects what the apply panel shows from an AppModel's editor, session, controller and backups,
 * and hands it to the panel's rule functions. The getters read the model afresh at each call, and
 * one shared signal, changed, says that any of them may now answer differently. Without a model
 * they return empty or neutral values. confirm, dismiss and readAgain check the matching getter
 * again before they reach the controller, so a click that arrives too late does nothing.
 */
#include "VellorayApp/apply/ApplyPanelState.h"

#include "VellorayApp/controls/QmlValueList.h"
#include "VellorayApp/model/AppModel.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

ApplyPanelState::ApplyPanelState(QObject* parent) : QObject(parent) {}

// Moves the connections from the old model to the new one. Setting the same model again returns
// early; connecting a second time would deliver changed twice for each signal.
void ApplyPanelState::setAppModel(AppModel* model) {
  if (model == m_model) {
    return;
  }
  // The signals come from several objects the model hands out, so each one is disconnected by
  // itself. Leaving one out would let the former model go on raising changed here.
  if (m_model) {
    disconnect(m_model, nullptr, this, nullptr);
    disconnect(m_model->editor(), nullptr, this, nullptr);
    disconnect(m_model->applyController(), nullptr, this, nullptr);
    disconnect(m_model->session(), nullptr, this, nullptr);
    disconnect(m_model->backups(), nullptr, this, nullptr);
  }
  m_model = model;
  if (m_model) {
    // Looping over a braced list works because these signals have the same pointer-to-member type;
    // a signal with other parameters or from another class needs a connect of its own.
    for (const auto signal : {&DraftEditor::draftChanged, &DraftEditor::baseChanged}) {
      connect(m_model->editor(), signal, this, &ApplyPanelState::changed);
    }
    for (const auto signal : {&DeviceSession::infoChanged, &DeviceSession::selectedIDChanged,
                              &DeviceSession::metricsChanged}) {
      connect(m_model->session(), signal, this, &ApplyPanelState::changed);
    }
    for (const auto signal :
         {&ApplyController::applySheetChanged, &ApplyController::writePolicyChanged}) {
      connect(m_model->applyController(), signal, this, &ApplyPanelState::changed);
    }
    // The offer to restore depends on whether any backup exists, which can change when the list is
    // reset or gains or loses rows.
    BackupListModel* backups = m_model->backups();
    connect(backups, &QAbstractItemModel::modelReset, this, &ApplyPanelState::changed);
    connect(backups, &QAbstractItemModel::rowsInserted, this, &ApplyPanelState::changed);
    connect(backups, &QAbstractItemModel::rowsRemoved, this, &ApplyPanelState::changed);
  }
  // Sent for a null model too, so that readers drop the former model's values.
  Q_EMIT appModelChanged();
  Q_EMIT changed();
}

ApplyController::ApplyStage ApplyPanelState::stage() const {
  return m_model ? m_model->applyController()->applyStage() : ApplyController::ApplyStage::None;
}

// True only with a model and an open sheet, so getters that have checked it may use m_model
// without a null check of their own.
bool ApplyPanelState::restoring() const {
  return m_model && m_model->applyController()->applySheet() &&
         !m_model->applyController()->applySheet()->isDraft();
}

int ApplyPanelState::panelWidth() const {
  // The preview needs the room; every other stage is a short message.
  return stage() == ApplyController::ApplyStage::Confirm && !restoring() ? 760 : 460;
}

// False without a sheet and while the sheet is running; confirm, done and failed can be dismissed.
bool ApplyPanelState::dismissible() const {
  return m_model && m_model->applyController()->applySheet() &&
         !m_model->applyController()->applySheet()->isRunning();
}

// The free function is named with its namespace because this member of the same name would hide
// it. The same holds for the other qualified calls below.
QString ApplyPanelState::deviceWord() const {
  return m_model ? velloray::app::deviceWord(m_model->session()->info()) : u"iPhone"_s;
}

bool ApplyPanelState::isSample() const { return m_model && m_model->session()->isSample(); }

QString ApplyPanelState::title() const {
  return m_model ? applyTitle(deviceNameForTitle(m_model->session()->info())) : QString();
}

QString ApplyPanelState::summary() const {
  return m_model ? diffSummary(m_model->editor()->diff()) : QString();
}

// Shows the base layout, and afterPages the draft's. Both use the touched set of the same diff, so
// a moved icon is outlined at its old place and at its new one.
QVariantList ApplyPanelState::beforePages() const {
  if (!m_model) {
    return {};
  }
  return qmlValueList(miniPages(m_model->editor()->baseLayout(), m_model->session()->gridColumns(),
                                m_model->editor()->diff().touched));
}

QVariantList ApplyPanelState::afterPages() const {
  if (!m_model) {
    return {};
  }
  return qmlValueList(miniPages(m_model->editor()->draft().layout,
                                m_model->session()->gridColumns(),
                                m_model->editor()->diff().touched));
}

bool ApplyPanelState::hasMoves() const {
  return m_model && !m_model->editor()->diff().moved.empty();
}

QString ApplyPanelState::moveHeader() const {
  return m_model ? velloray::app::moveListHeader(m_model->editor()->diff()) : QString();
}

QVariantList ApplyPanelState::moves() const {
  return m_model ? qmlValueList(moveRows(m_model->editor()->diff())) : QVariantList();
}

// Needs no model: deviceWord falls back to "iPhone".
QVariantList ApplyPanelState::safetyNotes() const {
  return qmlValueList(velloray::app::safetyNotes(deviceWord()));
}

// The issues depend on the device's metrics as well as on the draft, which is one reason
// setAppModel listens to metricsChanged.
QStringList ApplyPanelState::issues() const {
  QStringList list;
  if (!m_model) {
    return list;
  }
  for (const core::DraftIssue& issue :
       m_model->editor()->draft().issues(m_model->session()->metrics())) {
    list.append(QString::fromStdString(issue.description()));
  }
  return list;
}

QString ApplyPanelState::restoreDescription() const {
  if (!restoring()) {
    return {};
  }
  return velloray::app::restoreDescription(m_model->applyController()->restoreDate(),
                                           m_model->applyController()->restorePageCount(),
                                           m_model->applyController()->restoreItemCount());
}

QString ApplyPanelState::notInstalledNote() const {
  if (!restoring()) {
    return {};
  }
  return velloray::app::notInstalledNote(m_model->applyController()->restoreNotInstalled(),
                                         deviceWord());
}

QString ApplyPanelState::primaryLabel() const {
  return velloray::app::primaryLabel(restoring(), isSample());
}

// Only a sheet waiting for confirmation can enable the button. Once the stage has moved on this
// turns false, so a second click on confirm goes nowhere.
bool ApplyPanelState::primaryEnabled() const {
  if (!m_model || !m_model->applyController()->applySheet() ||
      !m_model->applyController()->applySheet()->isConfirming()) {
    return false;
  }
  PrimaryButtonState state;
  state.restoring = restoring();
  state.isSample = isSample();
  state.canWrite = m_model->applyController()->canWrite();
  // For a restore the draft's fields keep their defaults: the rule returns before reading them, so
  // the issues and the diff need not be computed.
  if (!state.restoring) {
    state.draftHasIssues =
        !m_model->editor()->draft().issues(m_model->session()->metrics()).empty();
    state.diffIsEmpty = m_model->editor()->diff().isEmpty();
  }
  return velloray::app::primaryEnabled(state);
}

QString ApplyPanelState::runningTitle() const {
  return m_model ? velloray::app::runningTitle(deviceNameForTitle(m_model->session()->info()))
                 : QString();
}

// The titles are static, so the rows exist even without a model; the step is then -1 and each row
// looks "later".
QVariantList ApplyPanelState::steps() const {
  const int current = m_model ? m_model->applyController()->applyStep() : -1;
  return qmlValueList(stepRows(ApplyController::applyStepTitles(), current));
}

QString ApplyPanelState::dontUnplug() const { return dontUnplugNote(deviceWord()); }

bool ApplyPanelState::matches() const {
  return m_model && m_model->applyController()->applyMatches();
}

QString ApplyPanelState::doneTitle() const {
  return m_model ? velloray::app::doneTitle(m_model->applyController()->applyMatches(),
                                            m_model->applyController()->applyMismatches())
                 : QString();
}

QString ApplyPanelState::doneExplanation() const {
  if (!m_model) {
    return {};
  }
  const ApplyController* flow = m_model->applyController();
  // The fields are filled by position and must follow the order of DoneState. Several are bools,
  // so two swapped ones would still compile and show the wrong explanation.
  return velloray::app::doneExplanation(
      {isSample(), flow->applyMatches(), flow->applyMismatches(), deviceWord(),
       flow->applyMode() == ApplyController::ApplyMode::Restore, flow->applyUnanswered()});
}

// Offered only after a mismatch and with a backup to go back to.
bool ApplyPanelState::offersRestore() const {
  return m_model && offersRestoreBackup(m_model->applyController()->applyMatches(),
                                        !m_model->backupRecords().empty());
}

QString ApplyPanelState::failureMessage() const {
  return m_model ? m_model->applyController()->applyFailureMessage() : QString();
}

QString ApplyPanelState::failedTitle() const {
  return m_model ? velloray::app::failedTitle(m_model->applyController()->applyFailureReason(),
                                              deviceWord())
                 : QString();
}

QString ApplyPanelState::failedNote() const {
  return m_model ? velloray::app::failedNote(m_model->applyController()->applyFailureReason(),
                                             deviceWord())
                 : QString();
}

// The stage is checked along with the reason, so the offer goes away as soon as the sheet leaves
// the failed stage.
bool ApplyPanelState::offersReadAgain() const {
  return m_model &&
         m_model->applyController()->applyStage() == ApplyController::ApplyStage::Failed &&
         m_model->applyController()->applyFailureReason() == FailedReason::layoutChanged;
}

void ApplyPanelState::readAgain() {
  if (offersReadAgain()) {
    m_model->applyController()->readAgain();
  }
}

// Goes through dismissible, so a running sheet stays open even if the view asks to close it.
void ApplyPanelState::dismiss() {
  if (dismissible()) {
    m_model->applyController()->closeApplySheet();
  }
}

void ApplyPanelState::confirm() {
  if (primaryEnabled()) {
    m_model->applyController()->confirmApply();
  }
}

// The check for an empty list comes first because front() on an empty container is undefined.
// Nothing is written by this call: it opens a new restore sheet, which has to be confirmed like
// any other.
void ApplyPanelState::restoreBackup() {
  if (m_model && !m_model->backupRecords().empty()) {
    m_model->applyController()->askToRestore(m_model->backupRecords().front());
  }
}

}  // namespace velloray::app
