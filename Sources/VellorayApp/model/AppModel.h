// The application's root view model and its main loop: the devices, the selection, loading,
// and the draft with its history and editing operations. The apply sheet (applyController), the
// icons (iconStore) and the agent side (agents) are objects of their own that QML reaches through
// it.
//
// One instance serves the program for the life of the process (shared()); tests create their
// own. Every member is read and written on the main thread only: device work runs on the
// model's worker threads and its results come back with queued calls, dropped when the load
// generation has moved on. The device poll runs one round at once and then one round 2 seconds
// after the previous one finished.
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
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "VellorayApp/agents/AgentAccess.h"
#include "VellorayApp/apply/ApplyController.h"
#include "VellorayApp/device/DeviceAccess.h"
#include "VellorayApp/images/IconStore.h"
#include "VellorayApp/model/ListModels.h"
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
  // Multiplies every notice's display time; tests shorten it instead of sleeping.
  double noticeTimeScale = 1.0;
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
  // Apply: how long the device settles between writing and reading back (the device gets 3 s);
  // and a multiplier for the sample walk-through's step times, which tests shorten.
  std::chrono::milliseconds applySettle{3000};
  double walkThroughTimeScale = 1.0;
};

class AppModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Phase and ApplyController's ApplyStage share a value name (Failed); QML names the enum.
  Q_CLASSINFO("RegisterEnumClassesUnscoped", "false")
  QML_UNCREATABLE("The application creates the one model.")

  Q_PROPERTY(DeviceListModel* devices READ devices CONSTANT)
  Q_PROPERTY(QString selectedID READ selectedID NOTIFY selectedIDChanged)
  Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
  Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY phaseChanged)
  Q_PROPERTY(bool hasInfo READ hasInfo NOTIFY infoChanged)
  Q_PROPERTY(QString deviceName READ deviceName NOTIFY infoChanged)
  Q_PROPERTY(QString productVersion READ productVersion NOTIFY infoChanged)
  Q_PROPERTY(bool isPad READ isPad NOTIFY infoChanged)
  Q_PROPERTY(bool isSample READ isSample NOTIFY selectedIDChanged)
  Q_PROPERTY(int gridColumns READ gridColumns NOTIFY metricsChanged)
  Q_PROPERTY(int gridRows READ gridRows NOTIFY metricsChanged)
  Q_PROPERTY(int dockMax READ dockMax NOTIFY metricsChanged)
  Q_PROPERTY(int maxPages READ maxPages NOTIFY metricsChanged)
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
  Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
  Q_PROPERTY(
      bool noticeHovered READ noticeHovered WRITE setNoticeHovered NOTIFY noticeHoveredChanged)
  Q_PROPERTY(bool arrangeOpen READ arrangeOpen WRITE setArrangeOpen NOTIFY arrangeOpenChanged)
  // The folder whose popover is open ("" for none), so the window's Escape can close it.
  Q_PROPERTY(QString openFolder READ openFolder WRITE setOpenFolder NOTIFY openFolderChanged)
  Q_PROPERTY(int popToken READ popToken NOTIFY popTokenChanged)
  Q_PROPERTY(int loadGeneration READ loadGeneration NOTIFY loadGenerationChanged)
  Q_PROPERTY(bool started READ started NOTIFY startedChanged)
  // The person asked to quit while a write runs; the window asks whether to quit anyway.
  Q_PROPERTY(bool askingToQuit READ askingToQuit NOTIFY askingToQuitChanged)
  Q_PROPERTY(QString quitQuestion READ quitQuestion NOTIFY infoChanged)
  // The focused objects beside the root.
  Q_PROPERTY(ApplyController* applyController READ applyController CONSTANT)
  Q_PROPERTY(IconStore* iconStore READ iconStore CONSTANT)
  Q_PROPERTY(AgentAccess* agents READ agents CONSTANT)

 public:
  enum class Phase { Welcome, Loading, Ready, Failed };
  Q_ENUM(Phase)

  using Options = AppModelOptions;

  static inline const QString kSampleID = QStringLiteral("sample");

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

  // Devices and loading.
  [[nodiscard]] DeviceListModel* devices() { return &m_deviceList; }
  [[nodiscard]] const std::vector<DeviceEntry>& deviceEntries() const { return m_devices; }
  [[nodiscard]] QString selectedID() const { return m_selectedID; }
  [[nodiscard]] Phase phase() const { return m_phase; }
  [[nodiscard]] QString failureMessage() const { return m_failureMessage; }
  [[nodiscard]] const std::optional<core::DeviceInfo>& info() const { return m_info; }
  [[nodiscard]] bool hasInfo() const { return m_info.has_value(); }
  [[nodiscard]] QString deviceName() const;
  [[nodiscard]] QString productVersion() const;
  [[nodiscard]] bool isPad() const { return m_info && m_info->isPad(); }
  [[nodiscard]] bool isSample() const { return m_selectedID == kSampleID; }
  [[nodiscard]] const core::GridMetrics& metrics() const { return m_metrics; }
  [[nodiscard]] int gridColumns() const { return m_metrics.columns(); }
  [[nodiscard]] int gridRows() const { return m_metrics.rows(); }
  [[nodiscard]] int dockMax() const { return static_cast<int>(m_metrics.dockMaxCount()); }
  [[nodiscard]] int maxPages() const { return static_cast<int>(m_metrics.maxPages()); }
  [[nodiscard]] const std::vector<core::InstalledApp>& installed() const { return m_installed; }
  [[nodiscard]] const core::HomeLayout& baseLayout() const { return m_baseLayout; }
  [[nodiscard]] const std::vector<core::InstalledApp>& baseLibrary() const { return m_baseLibrary; }
  [[nodiscard]] const QHash<QString, QString>& appNames() const { return m_appNames; }
  [[nodiscard]] int loadGeneration() const { return m_loadGeneration; }
  [[nodiscard]] bool started() const { return m_started; }
  [[nodiscard]] const Options& options() const { return m_options; }

  // The draft and its views.
  [[nodiscard]] const core::Draft& draft() const { return m_history.current(); }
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
  [[nodiscard]] QString notice() const { return m_notice; }
  [[nodiscard]] bool noticeHovered() const { return m_noticeHovered; }
  [[nodiscard]] bool arrangeOpen() const { return m_arrangeOpen; }
  [[nodiscard]] int popToken() const { return m_popToken; }

  void setSearch(const QString& text);
  void setLibrarySearch(const QString& text);
  void setNoticeHovered(bool hovered);
  void setArrangeOpen(bool open);
  [[nodiscard]] QString openFolder() const { return m_openFolder; }
  void setOpenFolder(const QString& folderID);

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

  // One poll round; `done` runs on the main thread when it has finished.
  void refreshDevices(std::function<void()> done = {});
  // Selects a device by UDID, or the built-in sample by "sample".
  Q_INVOKABLE void select(const QString& id);
  Q_INVOKABLE void reload();
  // Reads one attached device; the result counts only while no later load has started.
  void load(const AttachedRecord& device);
  Q_INVOKABLE void loadSample();

  // --- Draft, history and editing (AppModelEditing.cpp) ---

  static constexpr std::size_t kHistoryLimit = 200;

  // Makes `draft` the current draft with an empty undo history; forgets the selection, the drag
  // and the canvas search.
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
    return m_draftHeldFor != 0 && m_draftHeldFor == m_loadGeneration;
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
  // Views replay their entrance animation when popToken changes.
  void bumpPopToken();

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

  // The selected item ids, in the order they were selected.
  [[nodiscard]] const std::vector<core::Uuid>& selection() const { return m_selection; }
  void clearSelection();

  // What a drag in progress carries: items of the canvas, Dock, Shelf or a folder, or one app
  // out of the App Library panel.
  struct Dragging {
    enum class Kind { items, libraryApp };
    Kind kind = Kind::items;
    std::vector<core::Uuid> ids;  // items
    std::string bundleID;         // libraryApp
    static Dragging items(std::vector<core::Uuid> ids) { return {Kind::items, std::move(ids), {}}; }
    static Dragging libraryApp(std::string bundleID) {
      return {Kind::libraryApp, {}, std::move(bundleID)};
    }
    friend bool operator==(const Dragging&, const Dragging&) = default;
  };
  // Where a drop would land: before an item of a container (none: at its end), or onto an item
  // (make or fill a folder; `before` is then none).
  struct DropTarget {
    core::Container container = core::Container::dock();
    std::optional<core::Uuid> before;
    std::optional<core::Uuid> onto;
    friend bool operator==(const DropTarget&, const DropTarget&) = default;
  };

  [[nodiscard]] const std::optional<Dragging>& dragging() const { return m_dragging; }
  [[nodiscard]] const std::optional<DropTarget>& dropTarget() const { return m_dropTarget; }
  void setDropTarget(std::optional<DropTarget> target);

  // Runs one draft operation on a copy of the draft. A refusal becomes a 3-second notice and
  // changes nothing; success is committed (animated) and saved. Returns whether it succeeded.
  using DraftEdit = std::function<core::Result<void, core::EditError>(core::Draft&)>;
  bool edit(const DraftEdit& operation);

  // Selection and drag and drop.
  void click(const core::Uuid& id, bool extend);
  // What a menu command on this item acts on: the whole selection (in layout order) when the
  // item is selected, else the item alone.
  [[nodiscard]] std::vector<core::Uuid> actionTargets(const core::Uuid& id) const;
  std::vector<core::Uuid> beginDrag(const core::Uuid& id);
  void beginLibraryDrag(const std::string& bundleID);
  [[nodiscard]] bool canDrop(const core::Item& target) const;
  Q_INVOKABLE void performDrop();
  Q_INVOKABLE void dropOnLibrary();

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
  Q_PROPERTY(QStringList selection READ selectionList NOTIFY selectionChanged)
  Q_PROPERTY(int changeCount READ changeCount NOTIFY draftChanged)
  Q_PROPERTY(bool dragActive READ dragActive NOTIFY draggingChanged)
  Q_PROPERTY(QString dropOnto READ dropOnto NOTIFY dropTargetChanged)
  Q_PROPERTY(LibraryListModel* filteredLibrary READ filteredLibraryModel CONSTANT)
  [[nodiscard]] QStringList selectionList() const;
  [[nodiscard]] bool dragActive() const { return m_dragging.has_value(); }
  [[nodiscard]] QString dropOnto() const;
  [[nodiscard]] LibraryListModel* filteredLibraryModel() { return &m_filteredLibraryList; }
  Q_INVOKABLE void click(const QString& id, bool extend);
  Q_INVOKABLE QStringList actionTargets(const QString& id) const;
  Q_INVOKABLE QStringList beginDrag(const QString& id);
  Q_INVOKABLE void beginLibraryDrag(const QString& bundleID);
  Q_INVOKABLE bool canDropOnto(const QString& id) const;
  Q_INVOKABLE void setDropTarget(const QString& container, const QString& before,
                                 const QString& onto);
  // Clears the drop target only while it is still this one.
  Q_INVOKABLE void leaveDropTarget(const QString& container, const QString& before,
                                   const QString& onto);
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

  // Shows a message in the notice banner; it is dismissed after `seconds` unless hovered.
  void showNotice(const QString& text, double seconds);
  void scheduleNoticeDismissal(double seconds);

  // Demo: lists an extra device that does not trust this computer.
  void addUntrustedDemoDevice();

 Q_SIGNALS:
  void selectedIDChanged();
  void phaseChanged();
  void infoChanged();
  void metricsChanged();
  void installedChanged();
  void baseChanged();
  void draftChanged();
  void historyChanged();
  void selectionChanged();
  // A committed edit, undo or redo is about to show: views animate it with the window's spring.
  void draftAnimating();
  void draggingChanged();
  void dropTargetChanged();
  void searchChanged();
  void librarySearchChanged();
  void noticeChanged();
  void noticeHoveredChanged();
  void arrangeOpenChanged();
  void openFolderChanged();
  void popTokenChanged();
  void appNamesChanged();
  void loadGenerationChanged();
  void startedChanged();
  void askingToQuitChanged();
  // A poll round has finished and its list is in place.
  void devicesRefreshed();
  // A device load has finished (its result applied or dropped).
  void loadFinished(int generation);

 private:
  struct RoundResult {
    std::vector<DeviceEntry> entries;
    std::vector<QString> problemKinds;  // usage events to report
  };
  [[nodiscard]] static RoundResult runRound(DeviceAccess* access,
                                            const std::vector<DeviceEntry>& previous);
  void applyRound(RoundResult result);
  void scheduleNextRound();
  void applySnapshot(int generation, const AttachedRecord& device,
                     core::Result<core::DeviceSnapshot, DeviceFailure> result);
  void setDevices(std::vector<DeviceEntry> entries);
  void setPhase(Phase phase, const QString& failureMessage = {});
  void setSelectedID(const QString& id);
  void setInfo(std::optional<core::DeviceInfo> info);
  void setMetrics(core::GridMetrics metrics);
  void setNotice(const QString& text);
  void setBackups(std::vector<core::BackupRecord> backups);
  void bumpLoadGeneration();
  void showDraft(bool reset);
  // What both resets share once the history is in place.
  void showReset();
  void showFilteredLibrary(bool reset);
  // The device's layout as read becomes the base of the current draft and its history.
  void rebaseDraft(const core::Draft& deviceDraft);
  void setDragging(std::optional<Dragging> dragging);
  void setSelection(std::vector<core::Uuid> selection);
  [[nodiscard]] std::vector<core::Uuid> inLayoutOrder(const std::vector<core::Uuid>& ids) const;
  void report(const QString& event, const QMap<QString, QString>& properties = {});
  [[nodiscard]] static QString kindOf(const DeviceFailure& failure);
  // Writes the draft file on the draft writer's thread; the system's reason when it fails.
  [[nodiscard]] static std::optional<std::string> writeDraftFile(
      const std::filesystem::path& file, const core::Draft& draft, const core::HomeLayout& base,
      const core::HomeLayout* written = nullptr);
  void noteDraftSaved(const std::optional<std::string>& failure);
  // Moves a saved draft that cannot be read to draft.unreadable-<date>-<time>.plist beside it.
  void setDraftFileAside(const std::filesystem::path& file);

  // The focused objects are parts of the root: they use its workers, its draft file's writer,
  // its usage events and its backups list.
  friend class ApplyController;
  friend class IconStore;
  friend class AgentAccess;

  Options m_options;
  std::vector<DeviceEntry> m_devices;
  DeviceListModel m_deviceList;
  QString m_selectedID;
  Phase m_phase = Phase::Welcome;
  QString m_failureMessage;
  std::optional<core::DeviceInfo> m_info;
  core::GridMetrics m_metrics;
  std::vector<core::InstalledApp> m_installed;
  core::HomeLayout m_baseLayout;
  std::vector<core::InstalledApp> m_baseLibrary;
  core::History<core::Draft> m_history{core::Draft{}, kHistoryLimit};
  std::vector<core::Uuid> m_selection;
  std::optional<Dragging> m_dragging;
  std::optional<DropTarget> m_dropTarget;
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
  QString m_notice;
  bool m_noticeHovered = false;
  bool m_arrangeOpen = false;
  QString m_openFolder;
  int m_popToken = 0;
  int m_loadGeneration = 0;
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
  bool m_roundRunning = false;
  QTimer m_pollTimer;
  QTimer m_noticeTimer;
  ApplyController m_applyFlow{*this};
  IconStore m_iconStore{*this};
  AgentAccess m_agents{*this};

  // Last: destroyed first, so no job outlives what it reports to.
  QThreadPool m_workers;
};

}  // namespace velloray::app
