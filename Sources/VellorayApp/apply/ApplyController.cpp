// The job runs the core's apply flow on one of the model's worker threads against the device the
// device seam hands out.
#include "VellorayApp/apply/ApplyController.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "VellorayApp/apply/ApplyPanelRules.h"
#include "VellorayApp/model/AppModel.h"
#include "VellorayApp/program/Telemetry.h"
#include "VellorayCore/AppSupport.h"
#include "VellorayCore/Device.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

const std::string kNoDeviceSelected = "No device selected.";
const std::string kSampleIsReadOnly =
    "This is a sample. Plug in an iPhone or iPad to apply a layout.";

// How long the walk-through shows each step, in seconds: writing takes longest.
double walkThroughSeconds(core::ApplyStep step) {
  return step == core::ApplyStep::writing ? 1.1 : 0.65;
}

// The usage event's "kind": a device's own sentence up to its first "(", "other" for anything
// else (a backup that could not be saved, a read-back that does not decode).
QString kindOfApplyError(const core::ApplyError& error) {
  if (const auto* device = std::get_if<core::DeviceError>(&error.cause)) {
    return Telemetry::kindOfDeviceError(qs(device->message));
  }
  return Telemetry::kOtherKind;
}

}  // namespace

ApplyController::ApplyController(AppModel& model, Workers& workers, Clock& clock)
    : QObject(&model), m_model(model), m_workers(workers), m_walkTimer(clock.makeTimer()) {
  // The write policy follows the selection and the loaded device.
  connect(model.session(), &DeviceSession::selectedIDChanged, this,
          &ApplyController::writePolicyChanged);
  connect(model.session(), &DeviceSession::infoChanged, this, &ApplyController::writePolicyChanged);
}

// The sheet as the window reads it

QString ApplyController::applySheetID() const {
  return m_applySheet ? qs(m_applySheet->id.string()) : QString();
}

ApplyController::ApplyMode ApplyController::applyMode() const {
  return m_applySheet && !m_applySheet->isDraft() ? ApplyMode::Restore : ApplyMode::Draft;
}

ApplyController::ApplyStage ApplyController::applyStage() const {
  if (!m_applySheet) {
    return ApplyStage::None;
  }
  return std::visit(
      [](const auto& stage) {
        using Stage = std::decay_t<decltype(stage)>;
        if constexpr (std::is_same_v<Stage, ApplySheet::Confirm>) {
          return ApplyStage::Confirm;
        } else if constexpr (std::is_same_v<Stage, ApplySheet::Running>) {
          return ApplyStage::Running;
        } else if constexpr (std::is_same_v<Stage, ApplySheet::Done>) {
          return ApplyStage::Done;
        } else {
          return ApplyStage::Failed;
        }
      },
      m_applySheet->stage);
}

int ApplyController::applyStep() const {
  const auto* running =
      m_applySheet ? std::get_if<ApplySheet::Running>(&m_applySheet->stage) : nullptr;
  return running != nullptr ? static_cast<int>(running->step) : -1;
}

QStringList ApplyController::applyStepTitles() {
  QStringList titles;
  for (const core::ApplyStep step : core::kApplySteps) {
    titles.append(QString::fromUtf8(core::title(step)));
  }
  return titles;
}

bool ApplyController::applyMatches() const {
  const auto* done = m_applySheet ? std::get_if<ApplySheet::Done>(&m_applySheet->stage) : nullptr;
  return done != nullptr && done->matches;
}

int ApplyController::applyMismatches() const {
  const auto* done = m_applySheet ? std::get_if<ApplySheet::Done>(&m_applySheet->stage) : nullptr;
  return done != nullptr ? static_cast<int>(done->mismatches) : 0;
}

QString ApplyController::applyFailureMessage() const {
  const auto* failed =
      m_applySheet ? std::get_if<ApplySheet::Failed>(&m_applySheet->stage) : nullptr;
  return failed != nullptr ? qs(failed->message) : QString();
}

ApplySheet::Failed::Reason ApplyController::applyFailureReason() const {
  const auto* failed =
      m_applySheet ? std::get_if<ApplySheet::Failed>(&m_applySheet->stage) : nullptr;
  return failed != nullptr ? failed->reason : ApplySheet::Failed::Reason::notWritten;
}

bool ApplyController::applyUnanswered() const {
  const auto* done = m_applySheet ? std::get_if<ApplySheet::Done>(&m_applySheet->stage) : nullptr;
  return done != nullptr && done->unanswered;
}

QDateTime ApplyController::restoreDate() const {
  const core::BackupRecord* record = m_applySheet ? m_applySheet->restoring() : nullptr;
  if (record == nullptr) {
    return {};
  }
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(record->date.time_since_epoch());
  return QDateTime::fromMSecsSinceEpoch(milliseconds.count());
}

int ApplyController::restorePageCount() const {
  const core::BackupRecord* record = m_applySheet ? m_applySheet->restoring() : nullptr;
  return record != nullptr ? static_cast<int>(record->pageCount) : 0;
}

int ApplyController::restoreItemCount() const {
  const core::BackupRecord* record = m_applySheet ? m_applySheet->restoring() : nullptr;
  return record != nullptr ? static_cast<int>(record->itemCount) : 0;
}

QStringList ApplyController::restoreNotInstalled() const {
  QStringList names;
  if (m_applySheet) {
    for (const std::string& name : m_applySheet->notInstalled()) {
      names.append(qs(name));
    }
  }
  return names;
}

core::WritePolicy ApplyController::writePolicy() const {
  if (!m_model.session()->info()) {
    return core::WritePolicy::readOnly(kNoDeviceSelected);
  }
  if (m_model.session()->isSample()) {
    return core::WritePolicy::readOnly(kSampleIsReadOnly);
  }
  return core::WritePolicy::policy(*m_model.session()->info());
}

QString ApplyController::readOnlyReason() const { return qs(writePolicy().reason()); }

// Opening and closing

void ApplyController::openApplySheet() { setApplySheet(ApplySheet::forDraft()); }

void ApplyController::askToRestore(const core::BackupRecord& record) {
  // Checked like a draft before anyone confirms: apps deleted since the backup can't come back
  // with it, and the person hears so now rather than after the write. A backup that can't be read
  // says so when it is planned.
  std::vector<std::string> notInstalled;
  if (auto state = m_model.backupStore().iconState(record)) {
    if (auto layout = core::HomeLayout::fromIconState(std::move(*state))) {
      for (const core::AppIcon* icon :
           core::AppLibrary::notInstalled(*layout, m_model.installed())) {
        notInstalled.push_back(icon->displayName());
      }
    }
  }
  setApplySheet(ApplySheet::forRestore(record, std::move(notInstalled)));
}

void ApplyController::askToRestoreBackup(int row) {
  if (row >= 0 && static_cast<std::size_t>(row) < m_model.backupRecords().size()) {
    askToRestore(m_model.backupRecords()[static_cast<std::size_t>(row)]);
  }
}

void ApplyController::closeApplySheet() { setApplySheet(std::nullopt); }

void ApplyController::readAgain() {
  if (applyFailureReason() != ApplySheet::Failed::Reason::layoutChanged) {
    return;
  }
  closeApplySheet();
  m_model.reloadKeepingDraft();
}

void ApplyController::setApplySheet(std::optional<ApplySheet> sheet) {
  if (sheet == m_applySheet) {
    return;
  }
  m_applySheet = std::move(sheet);
  Q_EMIT applySheetChanged();
}

void ApplyController::setApplyStage(ApplySheet::Stage stage) {
  if (!m_applySheet || m_applySheet->stage == stage) {
    return;
  }
  m_applySheet->stage = std::move(stage);
  Q_EMIT applySheetChanged();
}

// Confirming

void ApplyController::confirmApply() {
  if (m_model.session()->isSample()) {
    startWalkThrough();
    return;
  }
  if (!m_applySheet || !m_model.session()->info()) {
    return;
  }
  // Only a sheet waiting for confirmation starts a job, and never while another job writes:
  // two writes must not overlap on a device.
  if (!m_applySheet->isConfirming() || m_applyJobRunning) {
    return;
  }
  const std::vector<DeviceEntry>& devices = m_model.session()->deviceEntries();
  const auto entry = std::find_if(devices.begin(), devices.end(), [&](const DeviceEntry& e) {
    return qs(e.id) == m_model.session()->selectedID();
  });
  if (entry == devices.end() || !entry->attached) {
    return;  // the sheet stays at confirm
  }
  auto plan = planApply(*m_applySheet);
  if (!plan) {
    setApplyStage(
        ApplySheet::Failed{plan.error().description(), ApplySheet::Failed::Reason::notWritten});
    return;
  }
  setApplyStage(ApplySheet::Running{core::ApplyStep::backingUp});
  runApplyJob(*entry->attached, std::move(*plan), !m_applySheet->isDraft());
}

std::optional<std::string> ApplyController::restoreRefusal(const core::BackupRecord& record,
                                                           const core::HomeLayout& layout) const {
  const std::optional<core::DeviceInfo>& info = m_model.session()->info();
  if (!info) {
    return std::nullopt;  // planning refuses with the read-only reason
  }
  const std::string word = deviceWord(info).toStdString();
  // Older backups name no product; their layout is still checked against the grid.
  if (!record.productType.empty()) {
    core::DeviceInfo taken;
    taken.productType = record.productType;
    if (taken.isPad() != info->isPad()) {
      return "This backup was taken on an " + deviceWord(taken).toStdString() +
             ", so it can't be restored to this " + word + ".";
    }
  }
  // A restore is written like a draft: it has to fit the grid, the pages and the Dock.
  const std::vector<core::DraftIssue> issues =
      core::Draft{layout, {}, {}}.issues(m_model.session()->metrics());
  if (!issues.empty()) {
    return "This backup doesn't fit the " + word + " as it is now. " +
           core::WritePlanError::blocked(issues).description();
  }
  return std::nullopt;
}

core::Result<core::WritePlan, core::Failure> ApplyController::planApply(
    const ApplySheet& sheet) const {
  const core::WritePolicy policy = writePolicy();
  if (const core::BackupRecord* record = sheet.restoring()) {
    auto state = m_model.backupStore().iconState(*record);
    if (!state) {
      return core::fail(core::Failure(state.error()));
    }
    auto layout = core::HomeLayout::fromIconState(std::move(*state));
    if (!layout) {
      return core::fail(core::Failure(layout.error()));
    }
    if (auto refusal = restoreRefusal(*record, *layout)) {
      return core::fail(core::Failure(*refusal));
    }
    auto plan = core::WritePlanner::plan(*layout, policy, m_model.installed());
    if (!plan) {
      return core::fail(core::Failure(plan.error()));
    }
    return std::move(*plan);
  }
  auto plan = core::WritePlanner::plan(m_model.editor()->draft(), m_model.session()->metrics(),
                                       policy, m_model.installed());
  if (!plan) {
    return core::fail(core::Failure(plan.error()));
  }
  // The draft was made from this layout; a device showing anything else is not overwritten.
  plan->base = core::LayoutFingerprint(m_model.editor()->baseLayout());
  return std::move(*plan);
}

// The apply job

void ApplyController::runApplyJob(const AttachedRecord& device, core::WritePlan plan,
                                  bool restoring) {
  setWriting(true);
  const core::Uuid sheetID = m_applySheet->id;
  const core::DeviceInfo info = *m_model.session()->info();
  DeviceAccess* access = m_model.options().deviceAccess;
  const core::BackupStore backups = m_model.backupStore();
  const auto settle = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      m_model.options().applySettle);
  const std::stop_token stop = m_applyStop.get_token();
  std::optional<core::Draft> sent;
  if (!restoring) {
    sent = m_model.editor()->draft();
  }
  m_workers.start([this, access, device, info, plan = std::move(plan), backups, settle, stop,
                   sheetID, sent = std::move(sent)]() mutable {
    using Outcome = core::Result<core::ApplyOutcome, core::ApplyError>;
    auto homeScreen = access != nullptr ? access->homeScreen(device) : nullptr;
    auto result = std::make_shared<Outcome>(
        homeScreen == nullptr
            ? Outcome(core::fail(core::ApplyError{core::DeviceError{
                  core::DeviceError::Kind::link, "No device link is available."}}))
            : core::ApplyFlow::run(
                  *homeScreen, info, plan, backups, settle,
                  [this, sheetID](core::ApplyStep step) {
                    QMetaObject::invokeMethod(
                        this,
                        [this, sheetID, step] {
                          if (m_applySheet && m_applySheet->id == sheetID &&
                              m_applySheet->isRunning()) {
                            setApplyStage(ApplySheet::Running{step});
                          }
                        },
                        Qt::QueuedConnection);
                  },
                  stop));
    QMetaObject::invokeMethod(
        this,
        [this, device, info, sheetID, sent = std::move(sent), result]() mutable {
          finishApply(device, info, sheetID, std::move(sent), std::move(*result));
        },
        Qt::QueuedConnection);
  });
}

void ApplyController::finishApply(const AttachedRecord& device, const core::DeviceInfo& info,
                                  const core::Uuid& sheetID, std::optional<core::Draft> sent,
                                  core::Result<core::ApplyOutcome, core::ApplyError> result) {
  setWriting(false);
  const bool restoring = !sent;
  // The stage belongs to the job's own sheet; one opened after it was closed is left alone.
  const bool ownSheetOpen = m_applySheet && m_applySheet->id == sheetID;
  if (!result) {
    const core::ApplyError& error = result.error();
    m_model.report(u"apply_failed"_s, {{u"kind"_s, kindOfApplyError(error)}});
    using Reason = ApplySheet::Failed::Reason;
    const Reason reason = error.isLayoutChanged() ? Reason::layoutChanged
                          : error.mayHaveWritten  ? Reason::mayHaveWritten
                                                  : Reason::notWritten;
    if (ownSheetOpen) {
      const std::string message = reason == Reason::layoutChanged
                                      ? layoutChangedMessage(deviceWord(info)).toStdString()
                                      : error.description();
      setApplyStage(ApplySheet::Failed{message, reason});
    }
    // A backup may have been saved before the failure; the draft and its file stay.
    m_model.refreshBackups();
    // The device may hold the new layout: the base the draft was made from can no longer be
    // trusted, so the device is read again at once (and on every later try until it answers),
    // and the draft is kept against what it shows. Without this the draft file would be dropped
    // as "changed on the device" on the next start.
    if (reason == Reason::mayHaveWritten && m_model.session()->selectedID() == qs(info.udid)) {
      if (sent) {
        m_model.editor()->noteLayoutMayBeWritten(sent->layout);
      }
      m_model.reloadKeepingDraft();
    }
    Q_EMIT applyFinished();
    return;
  }
  const core::ApplyOutcome& outcome = *result;
  if (ownSheetOpen) {
    setApplyStage(ApplySheet::Done{outcome.matches(), outcome.mismatches,
                                   !outcome.matches() && outcome.firstAttemptFailed});
  }
  if (restoring) {
    m_model.report(u"backup_restored"_s);
  } else {
    m_model.report(u"layout_applied"_s, {{u"matches"_s, outcome.matches() ? u"yes"_s : u"no"_s}});
  }
  // A draft the device did not take stays one Undo behind the layout read back; a restore's
  // layout is in Backups already.
  const bool keepsArrangement = sent && !outcome.matches();
  settleDraftFile(info, keepsArrangement ? sent : std::nullopt, outcome);
  // The device's new layout becomes the base. Only while it is still the selected device:
  // loading it under another selection would show one device's layout under another's name.
  if (m_model.session()->selectedID() == qs(info.udid)) {
    const std::vector<DeviceEntry>& devices = m_model.session()->deviceEntries();
    const auto entry = std::find_if(devices.begin(), devices.end(),
                                    [&](const DeviceEntry& e) { return e.id == info.udid; });
    m_model.load(entry != devices.end() && entry->attached ? *entry->attached : device);
    // Until that read is in, the draft on screen belongs to the layout from before the write:
    // an Undo or an edit now would overwrite the draft file just settled.
    m_model.editor()->holdDraftUntilLoaded();
    if (keepsArrangement) {
      m_model.editor()->keepOneUndoBackOnLoad(std::move(*sent));
    }
  }
  Q_EMIT applyFinished();
}

void ApplyController::settleDraftFile(const core::DeviceInfo& info,
                                      const std::optional<core::Draft>& kept,
                                      const core::ApplyOutcome& outcome) {
  if (!core::isSafePathComponent(info.udid)) {
    return;
  }
  std::optional<core::HomeLayout> readBack;
  if (kept) {
    if (auto layout = core::HomeLayout::fromIconState(outcome.after)) {
      readBack = std::move(*layout);
    }
  }
  m_model.editor()->settleDraftFile(info.udid, kept, std::move(readBack));
}

// The sample walk-through

void ApplyController::startWalkThrough() {
  if (!m_applySheet || !m_applySheet->isDraft() || !m_applySheet->isConfirming()) {
    return;
  }
  if (!m_model.editor()->draft().issues(m_model.session()->metrics()).empty() ||
      m_model.editor()->changeCount() < 1) {
    return;  // the sheet stays at confirm
  }
  struct Walk {
    core::Uuid sheetID;
    core::HomeLayout layout;
    std::vector<core::InstalledApp> library;
    std::size_t next = 0;
  };
  const core::Draft& draft = m_model.editor()->draft();
  auto walk = std::make_shared<Walk>(Walk{m_applySheet->id, draft.layout, draft.library});
  auto step = std::make_shared<std::function<void()>>();
  // Each step first checks that the walk's sheet is still open and the sample still shown;
  // closing the sheet stops the walk at the next step and changes nothing.
  *step = [this, walk, weakStep = std::weak_ptr(step)] {
    if (!m_model.session()->isSample() || !m_applySheet || m_applySheet->id != walk->sheetID) {
      return;
    }
    if (walk->next == core::kApplySteps.size()) {
      m_model.editor()->showWrittenLayout(
          core::Draft{std::move(walk->layout), {}, std::move(walk->library)});
      setApplyStage(ApplySheet::Done{true, 0, false});
      return;
    }
    const core::ApplyStep current = core::kApplySteps[walk->next++];
    setApplyStage(ApplySheet::Running{current});
    const auto delay =
        std::chrono::milliseconds(std::llround(walkThroughSeconds(current) * 1000.0));
    m_walkTimer->start(delay, [next = weakStep.lock()] { (*next)(); });
  };
  (*step)();
}

}  // namespace velloray::app
