// The apply and restore sheet as the window sees it (`appModel.applyController`): opening it for
// the draft or a backup, planning, the apply job and what follows it, and the sample's walk-through
// that shows the same stages without touching anything.
//
// It belongs to one AppModel, whose device, draft and backups it reads and whose worker threads
// run the job; like the model it lives on the main thread. A job's progress hops back to the
// main thread, where each report checks that the job's own sheet is still open and running: a
// late report never overwrites done or failed, nor lands on a sheet opened afterwards.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "VellorayApp/apply/ApplySheet.h"
#include "VellorayApp/device/DeviceAccess.h"
#include "VellorayApp/model/Clock.h"
#include "VellorayCore/Result.h"
#include "VellorayCore/WritePlan.h"

namespace velloray::app {

class AppModel;
class Workers;

class ApplyController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // ApplyStage shares a value name (Failed) with AppModel.Phase; QML names the enum.
  Q_CLASSINFO("RegisterEnumClassesUnscoped", "false")
  QML_UNCREATABLE("Each AppModel has its own.")

  Q_PROPERTY(bool applySheetOpen READ applySheetOpen NOTIFY applySheetChanged)
  Q_PROPERTY(QString applySheetID READ applySheetID NOTIFY applySheetChanged)
  Q_PROPERTY(ApplyMode applyMode READ applyMode NOTIFY applySheetChanged)
  Q_PROPERTY(ApplyStage applyStage READ applyStage NOTIFY applySheetChanged)
  Q_PROPERTY(int applyStep READ applyStep NOTIFY applySheetChanged)
  Q_PROPERTY(QStringList applyStepTitles READ applyStepTitles CONSTANT)
  Q_PROPERTY(bool applyMatches READ applyMatches NOTIFY applySheetChanged)
  Q_PROPERTY(int applyMismatches READ applyMismatches NOTIFY applySheetChanged)
  Q_PROPERTY(QString applyFailureMessage READ applyFailureMessage NOTIFY applySheetChanged)
  Q_PROPERTY(bool applyUnanswered READ applyUnanswered NOTIFY applySheetChanged)
  Q_PROPERTY(QDateTime restoreDate READ restoreDate NOTIFY applySheetChanged)
  Q_PROPERTY(int restorePageCount READ restorePageCount NOTIFY applySheetChanged)
  Q_PROPERTY(int restoreItemCount READ restoreItemCount NOTIFY applySheetChanged)
  Q_PROPERTY(QStringList restoreNotInstalled READ restoreNotInstalled NOTIFY applySheetChanged)
  // An apply job writes to the device (the sample's walk-through writes nothing).
  Q_PROPERTY(bool writing READ writing NOTIFY writingChanged)
  Q_PROPERTY(bool canWrite READ canWrite NOTIFY writePolicyChanged)
  Q_PROPERTY(QString readOnlyReason READ readOnlyReason NOTIFY writePolicyChanged)

 public:
  // The sheet's stage; None while no sheet is open.
  enum class ApplyStage { None, Confirm, Running, Done, Failed };
  Q_ENUM(ApplyStage)
  enum class ApplyMode { Draft, Restore };
  Q_ENUM(ApplyMode)

  ApplyController(AppModel& model, Workers& workers, Clock& clock);

  [[nodiscard]] const std::optional<ApplySheet>& applySheet() const { return m_applySheet; }
  [[nodiscard]] bool applySheetOpen() const { return m_applySheet.has_value(); }
  [[nodiscard]] QString applySheetID() const;
  [[nodiscard]] ApplyMode applyMode() const;
  [[nodiscard]] ApplyStage applyStage() const;
  // The running step's raw value (0 backing up … 3 checking); -1 when not running.
  [[nodiscard]] int applyStep() const;
  [[nodiscard]] static QStringList applyStepTitles();
  [[nodiscard]] bool applyMatches() const;
  [[nodiscard]] int applyMismatches() const;
  [[nodiscard]] QString applyFailureMessage() const;
  // Why the failed stage failed; notWritten when the stage is not failed.
  [[nodiscard]] ApplySheet::Failed::Reason applyFailureReason() const;
  // Done without a match because the device stopped answering the first encoding.
  [[nodiscard]] bool applyUnanswered() const;
  // The backup a restore sheet writes back; invalid / 0 for a draft sheet.
  [[nodiscard]] QDateTime restoreDate() const;
  [[nodiscard]] int restorePageCount() const;
  [[nodiscard]] int restoreItemCount() const;
  // The names of the backup's apps that are not installed on the loaded device.
  [[nodiscard]] QStringList restoreNotInstalled() const;
  // Which encoding the selected device takes, or why nothing may be written.
  [[nodiscard]] core::WritePolicy writePolicy() const;
  [[nodiscard]] bool canWrite() const { return writePolicy().canWrite(); }
  [[nodiscard]] bool writing() const { return m_applyJobRunning; }
  [[nodiscard]] QString readOnlyReason() const;

  // Opens a new sheet for the current draft.
  Q_INVOKABLE void openApplySheet();
  // Opens a new sheet that writes back this backup.
  void askToRestore(const core::BackupRecord& record);
  // The same for a row of the model's `backups` (0 is the newest); an invalid row does nothing.
  Q_INVOKABLE void askToRestoreBackup(int row);
  // The sheet's primary button: plans, then runs the apply job (or the sample walk-through).
  Q_INVOKABLE void confirmApply();
  // Cancel, Done and Close. A running flow still runs to its end; the sample's stops.
  Q_INVOKABLE void closeApplySheet();
  // After the device was found rearranged: closes the sheet and reads the device again, keeping
  // the draft against what it shows now.
  Q_INVOKABLE void readAgain();

  // The sheet waits for confirmation, or a write (or the sample's walk-through) runs: the draft
  // being confirmed or written must stay what the person reviewed, and a write ends in a reload
  // that would replace any other draft.
  [[nodiscard]] bool holdsTheDraft() const {
    return m_applyJobRunning ||
           (m_applySheet && (m_applySheet->isConfirming() || m_applySheet->isRunning()));
  }

  // Stops a running job at its next interruptible wait; only the model's teardown calls it, so
  // that its destruction does not wait out the device. Nothing else ever stops a write.
  void stopForTeardown() { m_applyStop.request_stop(); }

 Q_SIGNALS:
  void applySheetChanged();
  void writePolicyChanged();
  void writingChanged();
  // An apply job has ended and its effects (reload or backup refresh) have been started.
  void applyFinished();

 private:
  void setWriting(bool writing) {
    if (writing != m_applyJobRunning) {
      m_applyJobRunning = writing;
      Q_EMIT writingChanged();
    }
  }
  void setApplySheet(std::optional<ApplySheet> sheet);
  void setApplyStage(ApplySheet::Stage stage);
  [[nodiscard]] core::Result<core::WritePlan, core::Failure> planApply(
      const ApplySheet& sheet) const;
  // Why a backup must not be written to the loaded device: taken on another kind of device, or
  // not fitting its grid, pages or Dock. None when it may be restored.
  [[nodiscard]] std::optional<std::string> restoreRefusal(const core::BackupRecord& record,
                                                          const core::HomeLayout& layout) const;
  void runApplyJob(const AttachedRecord& device, core::WritePlan plan, bool restoring);
  // `sent` is the draft a draft apply wrote; none for a restore.
  void finishApply(const AttachedRecord& device, const core::DeviceInfo& info,
                   const core::Uuid& sheetID, std::optional<core::Draft> sent,
                   core::Result<core::ApplyOutcome, core::ApplyError> result);
  // The draft file after an apply: gone when the device took the draft, otherwise the draft as
  // sent against the layout read back, so the arrangement outlives a restart.
  void settleDraftFile(const core::DeviceInfo& info, const std::optional<core::Draft>& kept,
                       const core::ApplyOutcome& outcome);
  void startWalkThrough();

  AppModel& m_model;
  Workers& m_workers;
  // Paces the sample's walk-through.
  std::unique_ptr<ClockTimer> m_walkTimer;
  std::optional<ApplySheet> m_applySheet;
  std::stop_source m_applyStop;
  // An apply job is running; no second one starts, so two writes never overlap on a device.
  bool m_applyJobRunning = false;
};

}  // namespace velloray::app
