// The application's root view model: it reads the selected device (or the sample) into the draft,
// keeps the draft with its history and editing operations, and owns the objects the window
// reaches through it: the device session (session), the canvas selection and drag (canvas), the
// notice banner (notice), the apply sheet (applyController), the icons (iconStore) and the agent
// side (agents). Each gets its collaborators from here explicitly.
//
// One instance serves the program for the life of the process (shared()); tests create their
// own. Every member is read and written on the main thread only: device work runs on the shared
// workers and its results come back with queued calls, dropped when the session's load
// generation has moved on.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "VellorayApp/agents/AgentAccess.h"
#include "VellorayApp/apply/ApplyController.h"
#include "VellorayApp/canvas/CanvasSelection.h"
#include "VellorayApp/device/DeviceAccess.h"
#include "VellorayApp/images/IconStore.h"
#include "VellorayApp/model/Clock.h"
#include "VellorayApp/model/DeviceSession.h"
#include "VellorayApp/model/ListModels.h"
#include "VellorayApp/model/Workers.h"
#include "VellorayApp/window/NoticeBanner.h"
#include "VellorayCore/Arrange.h"
#include "VellorayCore/Backups.h"
#include "VellorayCore/Device.h"
#include "VellorayCore/Draft.h"
#include "VellorayCore/History.h"
#include "VellorayCore/HomeLayout.h"
#include "VellorayCore/LayoutDiff.h"
#include "VellorayCore/WritePlan.h"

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

class AppModel : public QObject, private CanvasSelection::Surface {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application creates the one model.")

  Q_PROPERTY(DeviceSession* session READ session CONSTANT)
  Q_PROPERTY(PageListModel* pages READ pages CONSTANT)
  Q_PROPERTY(ItemListModel* dock READ dock CONSTANT)
  Q_PROPERTY(ItemListModel* shelf READ shelf CONSTANT)
  Q_PROPERTY(LibraryListModel* library READ library CONSTANT)
  Q_PROPERTY(BackupListModel* backups READ backups CONSTANT)
  Q_PROPERTY(int pageCount READ pageCount NOTIFY draftChanged)
  Q_PROPERTY(bool canUndo READ canUndo NOTIFY historyChanged)
  Q_PROPERTY(bool canRedo READ canRedo NOTIFY historyChanged)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
  Q_PROPERTY(
      QString librarySearch READ librarySearch WRITE setLibrarySearch NOTIFY librarySearchChanged)
  Q_PROPERTY(NoticeBanner* notice READ notice CONSTANT)
  Q_PROPERTY(bool arrangeOpen READ arrangeOpen WRITE setArrangeOpen NOTIFY arrangeOpenChanged)
  Q_PROPERTY(bool started READ started NOTIFY startedChanged)
  // The person asked to quit while a write runs; the window asks whether to quit anyway.
  Q_PROPERTY(bool askingToQuit READ askingToQuit NOTIFY askingToQuitChanged)
  Q_PROPERTY(QString quitQuestion READ quitQuestion NOTIFY quitQuestionChanged)
  // The focused objects beside the root.
  Q_PROPERTY(ApplyController* applyController READ applyController CONSTANT)
  Q_PROPERTY(IconStore* iconStore READ iconStore CONSTANT)
  Q_PROPERTY(AgentAccess* agents READ agents CONSTANT)
  Q_PROPERTY(CanvasSelection* canvas READ canvas CONSTANT)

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
  [[nodiscard]] CanvasSelection* canvas() { return &m_canvas; }
  [[nodiscard]] const CanvasSelection* canvas() const { return &m_canvas; }

  // What the loaded device (or the sample) brought beside its layout.
  [[nodiscard]] const std::vector<core::InstalledApp>& installed() const { return m_installed; }
  [[nodiscard]] const core::HomeLayout& baseLayout() const { return m_baseLayout; }
  [[nodiscard]] const std::vector<core::InstalledApp>& baseLibrary() const { return m_baseLibrary; }
  [[nodiscard]] const QHash<QString, QString>& appNames() const { return m_appNames; }
  [[nodiscard]] bool started() const { return m_started; }
  [[nodiscard]] const Options& options() const { return m_options; }
  [[nodiscard]] Clock& clock() const {
    return m_options.clock ? *m_options.clock : Clock::system();
  }

  // The draft and its views.
  [[nodiscard]] const core::Draft& draft() const override { return m_history.current(); }
  [[nodiscard]] const core::History<core::Draft>& history() const { return m_history; }
  [[nodiscard]] PageListModel* pages() { return &m_pageList; }
  [[nodiscard]] ItemListModel* dock() { return &m_dockList; }
  [[nodiscard]] ItemListModel* shelf() { return &m_shelfList; }
  [[nodiscard]] LibraryListModel* library() { return &m_libraryList; }
  [[nodiscard]] BackupListModel* backups() { return &m_backupList; }
  [[nodiscard]] const std::vector<core::BackupRecord>& backupRecords() const { return m_backups; }
  [[nodiscard]] const core::BackupStore& backupStore() const { return m_backupStore; }
  [[nodiscard]] int pageCount() const { return static_cast<int>(draft().layout.pages.size()); }
  [[nodiscard]] bool canUndo() const { return m_history.canUndo(); }
  [[nodiscard]] bool canRedo() const { return m_history.canRedo(); }

  // View state.
  [[nodiscard]] QString search() const { return m_search; }
  [[nodiscard]] QString librarySearch() const { return m_librarySearch; }
  [[nodiscard]] NoticeBanner* notice() { return &m_notice; }
  [[nodiscard]] bool arrangeOpen() const { return m_arrangeOpen; }

  void setSearch(const QString& text);
  void setLibrarySearch(const QString& text);
  void setArrangeOpen(bool open);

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

  // --- Draft, history and editing (AppModelEditing.cpp) ---

  static constexpr std::size_t kHistoryLimit = 200;

  // Makes `draft` the current draft with an empty undo history; forgets the canvas's selection
  // and drag, and the canvas search.
  void reset(core::Draft draft);
  // The same, with `oneUndoBack` as the one step Undo returns to.
  void reset(core::Draft draft, core::Draft oneUndoBack);
  // The device load just started by load() shows the device's layout with `arrangement` one
  // Undo back (a write the device did not take), instead of picking up the saved draft.
  void keepOneUndoBackOnLoad(core::Draft arrangement);
  // Reads the selected device again and keeps the draft (its whole history) against the layout
  // read then, which becomes the base. The wish lasts until a read of this device succeeds, so a
  // device that does not answer yet is rebased by whichever later load reaches it.
  void reloadKeepingDraft();
  [[nodiscard]] bool keepsDraftOnLoad() const { return !m_keepDraftFor.empty(); }
  // From now until the load just started by load() has finished, the draft is not edited, undone
  // or saved: it belongs to a layout the device no longer shows, and its file has just been
  // settled for the layout being read.
  void holdDraftUntilLoaded();
  [[nodiscard]] bool draftHeld() const {
    return m_draftHeldFor != 0 && m_draftHeldFor == m_session.loadGeneration();
  }
  // A write of `layout` went out without being confirmed: until the device is read again, the
  // draft file says the draft also belongs to that layout, so a restart in between keeps it.
  void noteLayoutMayBeWritten(core::HomeLayout layout);
  // Records `draft` as the next undoable state and shows it (views animate the change). The
  // draft file is not written: callers run saveDraft() when their step is complete.
  void commitDraft(core::Draft draft);
  // Both empty the selection and bring the draft file up to date, even with nothing to step to.
  Q_INVOKABLE void undo();
  Q_INVOKABLE void redo();

  // The per-device saved draft. The draft is encoded at once; writing it (or removing the file)
  // happens in order on a writer thread, so the disk never holds up an edit.
  [[nodiscard]] std::filesystem::path draftURL(const std::string& udid) const;
  void saveDraft();
  void restoreSavedDraft(const std::string& udid);
  // Waits until every write or removal saveDraft started is on disk.
  void waitForDraftFile();
  // The last save of the draft file failed (its notice has been shown); the next successful
  // save clears it.
  [[nodiscard]] bool draftSaveFailed() const { return m_draftSaveFailed; }

  // The draft against the device's layout (kept until the draft or the base changes);
  // changeCount is what the window shows.
  [[nodiscard]] const core::LayoutDiff& diff() const;
  [[nodiscard]] int changeCount() const;

  // Runs one draft operation on a copy of the draft. A refusal becomes a 3-second notice and
  // changes nothing; success is committed (animated) and saved. Returns whether it succeeded.
  using DraftEdit = CanvasSelection::DraftEdit;
  bool edit(const DraftEdit& operation) override;

  // Menu commands.
  void move(const std::vector<core::Uuid>& ids, const core::Container& container);
  void sendToLibrary(const std::vector<core::Uuid>& ids);
  void addFromLibrary(const std::string& bundleID, const core::Container& container);
  void makeFolder(const std::vector<core::Uuid>& ids);
  void renameFolder(const core::Uuid& id, const std::string& name);
  // Page operations; addPage without an index appends.
  void addPage(std::optional<int> index);
  Q_INVOKABLE void movePage(int from, int to);
  Q_INVOKABLE void deletePage(int index);
  Q_INVOKABLE void arrangeAlphabetically();
  // Colours come from the icon store's colour keys.
  Q_INVOKABLE void arrangeByColor();

  // Searches: items not matching the canvas search are dimmed; the App Library panel lists the
  // library sorted by name and filtered by its own search.
  [[nodiscard]] bool matchesSearch(const core::Item& item) const;
  [[nodiscard]] std::vector<core::InstalledApp> filteredLibrary() const;

  // The same for QML, with item ids as text and containers as "dock", "shelf", "page:<index>"
  // or "folder:<id>".
  Q_PROPERTY(int changeCount READ changeCount NOTIFY draftChanged)
  Q_PROPERTY(LibraryListModel* filteredLibrary READ filteredLibraryModel CONSTANT)
  [[nodiscard]] LibraryListModel* filteredLibraryModel() { return &m_filteredLibraryList; }
  Q_INVOKABLE void move(const QStringList& ids, const QString& container);
  Q_INVOKABLE void sendToLibrary(const QStringList& ids);
  Q_INVOKABLE void addFromLibrary(const QString& bundleID, const QString& container);
  Q_INVOKABLE void makeFolder(const QStringList& ids);
  Q_INVOKABLE void renameFolder(const QString& id, const QString& name);
  // A negative index appends.
  Q_INVOKABLE void addPage(int index);
  Q_INVOKABLE bool matchesSearch(const QString& id) const;

  // --- End of draft, history and editing ---

  // The name installed apps give an identifier; empty when unknown.
  Q_INVOKABLE QString name(const QString& identifier) const;

  // A usage event, when the program reports them.
  void report(const QString& event, const QMap<QString, QString>& properties = {});
  // Reads the shown device's backups again (after a write that may have saved one).
  void refreshBackups();
  // A write the device took, shown without reading it back (the sample's walk-through): the
  // written layout becomes the base, and `written` the draft with an empty history.
  void showWrittenLayout(core::Draft written);
  // After a write: on the draft file's own writer, so no save still queued there can bring back
  // an older one, either writes `kept` against `readBack` (the layout the device shows) as the
  // device's draft file, or, without them, removes the file. A failed write is told like any
  // other draft save.
  void settleDraftFile(const std::string& udid, std::optional<core::Draft> kept,
                       std::optional<core::HomeLayout> readBack);

 Q_SIGNALS:
  void installedChanged();
  void baseChanged();
  void draftChanged();
  void historyChanged();
  // A committed edit, undo or redo is about to show: views animate it with the window's spring.
  void draftAnimating();
  void searchChanged();
  void librarySearchChanged();
  void arrangeOpenChanged();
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
  [[nodiscard]] const core::GridMetrics& metrics() const override { return m_session.metrics(); }
  void applySnapshot(int generation, const AttachedRecord& device,
                     core::Result<core::DeviceSnapshot, DeviceFailure> result);
  void setBackups(std::vector<core::BackupRecord> backups);
  void showDraft(bool reset);
  // What both resets share once the history is in place.
  void showReset();
  void showFilteredLibrary(bool reset);
  // The device's layout as read becomes the base of the current draft and its history.
  void rebaseDraft(const core::Draft& deviceDraft);
  // Writes the draft file on the draft writer's thread; the system's reason when it fails.
  [[nodiscard]] static std::optional<std::string> writeDraftFile(
      const std::filesystem::path& file, const core::Draft& draft, const core::HomeLayout& base,
      const core::HomeLayout* written = nullptr);
  void noteDraftSaved(const std::optional<std::string>& failure);
  // Moves a saved draft that cannot be read to draft.unreadable-<date>-<time>.plist beside it.
  void setDraftFileAside(const std::filesystem::path& file);

  Options m_options;
  std::vector<core::InstalledApp> m_installed;
  core::HomeLayout m_baseLayout;
  std::vector<core::InstalledApp> m_baseLibrary;
  core::History<core::Draft> m_history{core::Draft{}, kHistoryLimit};
  LibraryListModel m_filteredLibraryList;
  mutable std::optional<core::LayoutDiff> m_diff;
  QThreadPool m_draftWriter;  // one thread: writes and removals stay in order
  bool m_draftSaveFailed = false;
  std::shared_ptr<const core::HomeLayout> m_draftBase = std::make_shared<core::HomeLayout>();
  // A layout that may have been written since the base was read; none normally.
  std::shared_ptr<const core::HomeLayout> m_draftWritten;
  PageListModel m_pageList;
  ItemListModel m_dockList;
  ItemListModel m_shelfList;
  LibraryListModel m_libraryList;
  core::BackupStore m_backupStore;
  std::vector<core::BackupRecord> m_backups;
  BackupListModel m_backupList;
  QHash<QString, QString> m_appNames;
  QString m_search;
  QString m_librarySearch;
  bool m_arrangeOpen = false;
  struct KeptArrangement {
    int loadGeneration = 0;
    core::Draft draft;
  };
  std::optional<KeptArrangement> m_keptArrangement;
  // The UDID whose next successful read keeps the draft and rebases it; empty for none.
  std::string m_keepDraftFor;
  // The load generation until whose end the draft is held; 0 for none.
  int m_draftHeldFor = 0;
  // Whether the oldest draft in the history is the device's own layout (then a history with
  // nothing to undo needs no draft file).
  bool m_historyStartsAtDevice = true;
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
  CanvasSelection m_canvas{*this, this};
};

}  // namespace velloray::app
