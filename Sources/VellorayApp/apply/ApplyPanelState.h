// What the apply panel shows for the model's open sheet, worked out in one place so the panel's
// QML only binds: the stage, every text, the preview's mini pages, the move list, which buttons
// are offered and whether they do anything, and whether the panel may be dismissed.
//
// Created by the panel (QML) with the model; reads the model on the main thread and reports
// every change through `changed`, recomputing on read. The panel exists only while a sheet is
// open, so the work is not done while the window is being edited.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "VellorayApp/apply/ApplyController.h"
#include "VellorayApp/apply/ApplyPanelRules.h"

namespace velloray::app {

class AppModel;

class ApplyPanelState : public QObject {
  Q_OBJECT
  Q_MOC_INCLUDE("VellorayApp/model/AppModel.h")
  QML_ELEMENT

  Q_PROPERTY(
      velloray::app::AppModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
  // "" while no sheet is open, else "confirm", "running", "done" or "failed".
  Q_PROPERTY(velloray::app::ApplyController::ApplyStage stage READ stage NOTIFY changed)
  Q_PROPERTY(bool restoring READ restoring NOTIFY changed)
  Q_PROPERTY(int panelWidth READ panelWidth NOTIFY changed)
  // Scrim clicks and Escape close the sheet only when this holds: never while it is running.
  Q_PROPERTY(bool dismissible READ dismissible NOTIFY changed)
  Q_PROPERTY(QString deviceWord READ deviceWord NOTIFY changed)
  Q_PROPERTY(bool isSample READ isSample NOTIFY changed)

  // Confirm.
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString summary READ summary NOTIFY changed)
  Q_PROPERTY(QVariantList beforePages READ beforePages NOTIFY changed)
  Q_PROPERTY(QVariantList afterPages READ afterPages NOTIFY changed)
  Q_PROPERTY(bool hasMoves READ hasMoves NOTIFY changed)
  Q_PROPERTY(QString moveHeader READ moveHeader NOTIFY changed)
  Q_PROPERTY(QVariantList moves READ moves NOTIFY changed)
  Q_PROPERTY(QVariantList safetyNotes READ safetyNotes NOTIFY changed)
  Q_PROPERTY(QStringList issues READ issues NOTIFY changed)
  Q_PROPERTY(QString restoreDescription READ restoreDescription NOTIFY changed)
  // A restore's warning about the backup's apps the device no longer has; empty when none.
  Q_PROPERTY(QString notInstalledNote READ notInstalledNote NOTIFY changed)
  Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY changed)
  Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY changed)

  // Running: each step's title and look ("done", "current", "later").
  Q_PROPERTY(QString runningTitle READ runningTitle NOTIFY changed)
  Q_PROPERTY(QVariantList steps READ steps NOTIFY changed)
  Q_PROPERTY(QString dontUnplug READ dontUnplug NOTIFY changed)

  // Done and failed.
  Q_PROPERTY(bool matches READ matches NOTIFY changed)
  Q_PROPERTY(QString doneTitle READ doneTitle NOTIFY changed)
  Q_PROPERTY(QString doneExplanation READ doneExplanation NOTIFY changed)
  Q_PROPERTY(bool offersRestore READ offersRestore NOTIFY changed)
  Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY changed)
  Q_PROPERTY(QString failedTitle READ failedTitle NOTIFY changed)
  Q_PROPERTY(QString failedNote READ failedNote NOTIFY changed)
  // A device rearranged behind the draft's back: "Read it again" is offered beside "Close".
  Q_PROPERTY(bool offersReadAgain READ offersReadAgain NOTIFY changed)

 public:
  explicit ApplyPanelState(QObject* parent = nullptr);

  [[nodiscard]] AppModel* appModel() const { return m_model; }
  void setAppModel(AppModel* model);

  [[nodiscard]] ApplyController::ApplyStage stage() const;
  [[nodiscard]] bool restoring() const;
  [[nodiscard]] int panelWidth() const;
  [[nodiscard]] bool dismissible() const;
  [[nodiscard]] QString deviceWord() const;
  [[nodiscard]] bool isSample() const;

  [[nodiscard]] QString title() const;
  [[nodiscard]] QString summary() const;
  [[nodiscard]] QVariantList beforePages() const;
  [[nodiscard]] QVariantList afterPages() const;
  [[nodiscard]] bool hasMoves() const;
  [[nodiscard]] QString moveHeader() const;
  [[nodiscard]] QVariantList moves() const;
  [[nodiscard]] QVariantList safetyNotes() const;
  [[nodiscard]] QStringList issues() const;
  [[nodiscard]] QString restoreDescription() const;
  [[nodiscard]] QString notInstalledNote() const;
  [[nodiscard]] QString primaryLabel() const;
  [[nodiscard]] bool primaryEnabled() const;

  [[nodiscard]] QString runningTitle() const;
  [[nodiscard]] QVariantList steps() const;
  [[nodiscard]] QString dontUnplug() const;

  [[nodiscard]] bool matches() const;
  [[nodiscard]] QString doneTitle() const;
  [[nodiscard]] QString doneExplanation() const;
  [[nodiscard]] bool offersRestore() const;
  [[nodiscard]] QString failureMessage() const;
  [[nodiscard]] QString failedTitle() const;
  [[nodiscard]] QString failedNote() const;
  [[nodiscard]] bool offersReadAgain() const;

  // The scrim, Escape and Cancel: closes the sheet unless it is running.
  Q_INVOKABLE void dismiss();
  // The primary button; does nothing while it is disabled.
  Q_INVOKABLE void confirm();
  // "Restore the backup": a new restore sheet for the newest backup.
  Q_INVOKABLE void restoreBackup();
  // "Read it again": closes the sheet and reads the device again, keeping the draft.
  Q_INVOKABLE void readAgain();

 Q_SIGNALS:
  void appModelChanged();
  void changed();

 private:
  QPointer<AppModel> m_model;
};

}  // namespace velloray::app
