// The application's root view model: it reads the selected device (or the sample) and hands what
// it read to the objects the window reaches through it: the device session (session), the draft
// and its editing (editor), the canvas selection and drag (canvas), the notice banner (notice),
// the apply sheet (applyController), the icons (iconStore) and the agent side (agents). Each gets
// its collaborators from here explicitly.
//
// One instance serves the program for the life of the process (shared()); tests create their
// own. Every member is read and written on the main thread only: device work runs on the shared
// workers and its results come back with queued calls, dropped when the session's load
// generation has moved on.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSettings>
#include <QString>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "VellorayApp/agents/AgentAccess.h"
#include "VellorayApp/apply/ApplyController.h"
#include "VellorayApp/canvas/CanvasSelection.h"
#include "VellorayApp/device/DeviceAccess.h"
#include "VellorayApp/images/IconStore.h"
#include "VellorayApp/model/Clock.h"
#include "VellorayApp/model/DeviceSession.h"
#include "VellorayApp/model/DraftEditor.h"
#include "VellorayApp/model/ListModels.h"
#include "VellorayApp/model/Workers.h"
#include "VellorayApp/window/NoticeBanner.h"
#include "VellorayCore/Backups.h"
#include "VellorayCore/Device.h"

namespace velloray::app {

class Telemetry;

// What differs between the program and a test.
struct AppModelOptions {
  bool sampleOnly = false;  // launched with "--sample": the poll never asks usbmuxd
  std::chrono::milliseconds pollInterval{2000};
  // The clock notices and the sample's walk-through run on; none: the system's.
  Clock* clock = nullptr;
  Telemetry* telemetry = nullptr;        // usage events; none in most tests
  DeviceAccess* deviceAccess = nullptr;  // none: no device is ever seen
  QSettings* settings = nullptr;         // user defaults ("agentAccess"); none: defaults only
  // A run beside another Velloray on the same folder (a screenshot): it serves no agents and
  // writes no draft files, which belong to the other.
  bool standalone = false;
  // The user's application-support folder; drafts go to Velloray/devices/<UDID>/draft.plist
  // and backups to Velloray/backups. Empty: the standard folder.
  std::filesystem::path applicationSupport;
  // The agent socket; empty: the standard path ($VELLORAY_AGENT_SOCKET, else the home folder's).
  std::string agentSocketPath;
  // Apply: how long the device settles between writing and reading back (the device gets 3 s).
  std::chrono::milliseconds applySettle{3000};
};

class AppModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application creates the one model.")

  Q_PROPERTY(velloray::app::DeviceSession* session READ session CONSTANT)
  Q_PROPERTY(velloray::app::DraftEditor* editor READ editor CONSTANT)
  Q_PROPERTY(velloray::app::BackupListModel* backups READ backups CONSTANT)
  Q_PROPERTY(velloray::app::NoticeBanner* notice READ notice CONSTANT)
  Q_PROPERTY(bool started READ started NOTIFY startedChanged)
  // The person asked to quit while a write runs; the window asks whether to quit anyway.
  Q_PROPERTY(bool askingToQuit READ askingToQuit NOTIFY askingToQuitChanged)
  Q_PROPERTY(QString quitQuestion READ quitQuestion NOTIFY quitQuestionChanged)
  // The focused objects beside the root.
  Q_PROPERTY(velloray::app::ApplyController* applyController READ applyController CONSTANT)
  Q_PROPERTY(velloray::app::IconStore* iconStore READ iconStore CONSTANT)
  Q_PROPERTY(velloray::app::AgentAccess* agents READ agents CONSTANT)
  Q_PROPERTY(velloray::app::CanvasSelection* canvas READ canvas CONSTANT)

 public:
  using Options = AppModelOptions;

  explicit AppModel(Options options, QObject* parent = nullptr);
  ~AppModel() override;

  // The program's instance. Created on first use with the options given then.
  static AppModel& shared(const Options& options = {});

  [[nodiscard]] ApplyController* applyController() { return &m_applyFlow; }
  [[nodiscard]] const ApplyController* applyController() const { return &m_applyFlow; }
  [[nodiscard]] IconStore* iconStore() { return &m_iconStore; }
  [[nodiscard]] const IconStore* iconStore() const { return &m_iconStore; }
  [[nodiscard]] AgentAccess* agents() { return &m_agents; }
  [[nodiscard]] const AgentAccess* agents() const { return &m_agents; }
  [[nodiscard]] DeviceSession* session() { return &m_session; }
  [[nodiscard]] const DeviceSession* session() const { return &m_session; }
  [[nodiscard]] DraftEditor* editor() { return &m_editor; }
  [[nodiscard]] const DraftEditor* editor() const { return &m_editor; }
  [[nodiscard]] CanvasSelection* canvas() { return &m_canvas; }
  [[nodiscard]] const CanvasSelection* canvas() const { return &m_canvas; }

  // What the loaded device (or the sample) brought beside its layout.
  [[nodiscard]] const std::vector<core::InstalledApp>& installed() const { return m_installed; }
  [[nodiscard]] const QHash<QString, QString>& appNames() const { return m_appNames; }
  [[nodiscard]] bool started() const { return m_started; }
  [[nodiscard]] const Options& options() const { return m_options; }
  [[nodiscard]] Clock& clock() const {
    return m_options.clock ? *m_options.clock : Clock::system();
  }

  // The device's backups.
  [[nodiscard]] BackupListModel* backups() { return &m_backupList; }
  [[nodiscard]] const std::vector<core::BackupRecord>& backupRecords() const { return m_backups; }
  [[nodiscard]] const core::BackupStore& backupStore() const { return m_backupStore; }

  [[nodiscard]] NoticeBanner* notice() { return &m_notice; }

  // Starts the agent bridge and the device poll; called once when the window first appears.
  Q_INVOKABLE void start();
  // Ends everything that runs beside the main thread before the program's event loop ends: the
  // poll and the agent bridge stop, a running apply stops at its next wait, and the workers and
  // the draft writer are joined, so the draft is on disk and no thread outlives the program's
  // Qt objects. Nothing starts afterwards. The destructor does the same.
  void shutDown();

  // Quit and the window's close button: true when the program may quit now; while a write runs
  // it asks the person first (askingToQuit) and answers false.
  Q_INVOKABLE bool requestQuit();
  Q_INVOKABLE void cancelQuit();
  [[nodiscard]] bool askingToQuit() const { return m_askingToQuit; }
  // "Velloray is writing to your iPhone. Quit anyway?", with the device's word.
  [[nodiscard]] QString quitQuestion() const;

  // Selects a device by UDID, or the built-in sample by "sample".
  Q_INVOKABLE void select(const QString& id);
  Q_INVOKABLE void reload();
  // Reads one attached device; the result counts only while no later load has started.
  void load(const AttachedRecord& device);
  Q_INVOKABLE void loadSample();

  // Reads the selected device again and keeps the draft (its whole history) against the layout
  // read then, which becomes the base (DraftEditor::keepDraftOnLoadOf).
  void reloadKeepingDraft();

  // The name installed apps give an identifier; empty when unknown.
  Q_INVOKABLE QString name(const QString& identifier) const;

  // A usage event, when the program reports them.
  void report(const QString& event, const QMap<QString, QString>& properties = {});
  // Reads the shown device's backups again (after a write that may have saved one).
  void refreshBackups();

 Q_SIGNALS:
  void installedChanged();
  void appNamesChanged();
  void startedChanged();
  void askingToQuitChanged();
  void quitQuestionChanged();
  // A device load has finished (its result applied or dropped).
  void loadFinished(int generation);

 private:
  // A poll round's list is in place: a selected device that left is let go, and with none
  // selected the first healthy one is.
  void followDeviceList();
  void applySnapshot(int generation, const AttachedRecord& device,
                     core::Result<core::DeviceSnapshot, DeviceFailure> result);
  void setBackups(std::vector<core::BackupRecord> backups);

  Options m_options;
  std::vector<core::InstalledApp> m_installed;
  core::BackupStore m_backupStore;
  std::vector<core::BackupRecord> m_backups;
  BackupListModel m_backupList;
  QHash<QString, QString> m_appNames;
  bool m_started = false;
  bool m_shutDown = false;
  bool m_askingToQuit = false;
  NoticeBanner m_notice{clock()};
  // Before the objects that start jobs on it; the destructor joins it before any of them goes.
  Workers m_workers;
  DeviceSession m_session;
  ApplyController m_applyFlow{*this, m_workers, clock()};
  IconStore m_iconStore{*this, m_workers};
  AgentAccess m_agents{*this};
  // The editor and the canvas refer to each other (the canvas edits through the editor, an edit
  // changes the selection); neither uses the other while they are built.
  DraftEditor m_editor;
  CanvasSelection m_canvas{m_editor, this};
};

}  // namespace velloray::app
