// The application's single view model and its main loop.
//
// One instance serves the program for the life of the process (shared()); tests create their
// own. Every member is read and written on the main thread only: device work runs on the
// model's worker threads and its results come back with queued calls, dropped when the load
// generation has moved on. The device poll runs one round at once and then one round 2 seconds
// after the previous one finished.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QDateTime>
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
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stop_token>
#include <vector>

#include "VellorayApp/ApplySheet.h"
#include "VellorayApp/DeviceAccess.h"
#include "VellorayApp/ListModels.h"
#include "VellorayCore/Arrange.h"
#include "VellorayCore/Backups.h"
#include "VellorayCore/Device.h"
#include "VellorayCore/Draft.h"
#include "VellorayCore/History.h"
#include "VellorayCore/HomeLayout.h"
#include "VellorayCore/LayoutDiff.h"
#include "VellorayCore/WritePlan.h"

namespace velloray::bridge {
class AgentSocketServer;
}

namespace velloray::app {

class IconCache;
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
  // Phase and ApplyStage share value names (Failed); QML reaches them as AppModel.Phase.Failed.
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
  Q_PROPERTY(int popToken READ popToken NOTIFY popTokenChanged)
  Q_PROPERTY(bool iconsLoading READ iconsLoading NOTIFY iconsLoadingChanged)
  Q_PROPERTY(bool agentAccess READ agentAccess WRITE setAgentAccess NOTIFY agentAccessChanged)
  Q_PROPERTY(QDateTime lastAgentProposal READ lastAgentProposal NOTIFY lastAgentProposalChanged)
  Q_PROPERTY(
      bool showingAgents READ showingAgents WRITE setShowingAgents NOTIFY showingAgentsChanged)
  Q_PROPERTY(int loadGeneration READ loadGeneration NOTIFY loadGenerationChanged)
  Q_PROPERTY(bool started READ started NOTIFY startedChanged)
  // Apply and restore sheet.
  Q_PROPERTY(bool applySheetOpen READ applySheetOpen NOTIFY applySheetChanged)
  Q_PROPERTY(QString applySheetID READ applySheetID NOTIFY applySheetChanged)
  Q_PROPERTY(ApplyMode applyMode READ applyMode NOTIFY applySheetChanged)
  Q_PROPERTY(ApplyStage applyStage READ applyStage NOTIFY applySheetChanged)
  Q_PROPERTY(int applyStep READ applyStep NOTIFY applySheetChanged)
  Q_PROPERTY(QStringList applyStepTitles READ applyStepTitles CONSTANT)
  Q_PROPERTY(bool applyMatches READ applyMatches NOTIFY applySheetChanged)
  Q_PROPERTY(int applyMismatches READ applyMismatches NOTIFY applySheetChanged)
  Q_PROPERTY(QString applyFailureMessage READ applyFailureMessage NOTIFY applySheetChanged)
  Q_PROPERTY(QDateTime restoreDate READ restoreDate NOTIFY applySheetChanged)
  Q_PROPERTY(int restorePageCount READ restorePageCount NOTIFY applySheetChanged)
  Q_PROPERTY(int restoreItemCount READ restoreItemCount NOTIFY applySheetChanged)
  Q_PROPERTY(bool canWrite READ canWrite NOTIFY writePolicyChanged)
  Q_PROPERTY(QString readOnlyReason READ readOnlyReason NOTIFY writePolicyChanged)

  // Icons (AppModelIcons.cpp): bumped when `icons` changes, so views showing
  // "image://icon/<identifier>" can ask again (e.g. by appending "?" and the revision).
  Q_PROPERTY(int iconRevision READ iconRevision NOTIFY iconsChanged)

 public:
  enum class Phase { Welcome, Loading, Ready, Failed };
  Q_ENUM(Phase)
  // The apply sheet as the window sees it; None while no sheet is open.
  enum class ApplyStage { None, Confirm, Running, Done, Failed };
  Q_ENUM(ApplyStage)
  enum class ApplyMode { Draft, Restore };
  Q_ENUM(ApplyMode)

  using Options = AppModelOptions;

  static inline const QString kSampleID = QStringLiteral("sample");
  static inline const QString kAgentAccessKey = QStringLiteral("agentAccess");

  explicit AppModel(Options options, QObject* parent = nullptr);
  ~AppModel() override;

  // The program's instance. Created on first use with the options given then.
  static AppModel& shared(const Options& options = {});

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
  [[nodiscard]] bool iconsLoading() const { return m_iconsLoading; }

  // Agents.
  [[nodiscard]] bool agentAccess() const { return m_agentAccess; }
  [[nodiscard]] QDateTime lastAgentProposal() const { return m_lastAgentProposal; }
  [[nodiscard]] bool showingAgents() const { return m_showingAgents; }
  [[nodiscard]] bool agentBridgeRunning() const { return m_agentServer != nullptr; }

  void setSearch(const QString& text);
  void setLibrarySearch(const QString& text);
  void setNoticeHovered(bool hovered);
  void setArrangeOpen(bool open);
  void setAgentAccess(bool on);
  void setShowingAgents(bool showing);

  // Starts the agent bridge and the device poll; called once when the window first appears.
  Q_INVOKABLE void start();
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
  // Colours come from colorKey (AppModelIcons.cpp).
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

  // Starts or stops the agent socket server to match agentAccess.
  void updateAgentBridge();
  // Stops the server, removing its socket file, without touching agentAccess (at quit).
  void stopAgentBridge();
  // Answers one agent request ({"tool": name, "arguments": object}) from the current state with
  // {"result": value} or {"error": sentence}; never throws (main thread).
  [[nodiscard]] nlohmann::json handleAgent(const nlohmann::json& request);

  // Demo: lists an extra device that does not trust this computer.
  void addUntrustedDemoDevice();

  // --- Apply and restore sheet (AppModelApply.cpp).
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
  // The backup a restore sheet writes back; invalid / 0 for a draft sheet.
  [[nodiscard]] QDateTime restoreDate() const;
  [[nodiscard]] int restorePageCount() const;
  [[nodiscard]] int restoreItemCount() const;
  // Which encoding the selected device takes, or why nothing may be written.
  [[nodiscard]] core::WritePolicy writePolicy() const;
  [[nodiscard]] bool canWrite() const { return writePolicy().canWrite(); }
  [[nodiscard]] QString readOnlyReason() const;

  // Opens a new sheet for the current draft.
  Q_INVOKABLE void openApplySheet();
  // Opens a new sheet that writes back this backup.
  void askToRestore(const core::BackupRecord& record);
  // The same for a row of `backups` (0 is the newest); an invalid row does nothing.
  Q_INVOKABLE void askToRestoreBackup(int row);
  // The sheet's primary button: plans, then runs the apply job (or the sample walk-through).
  Q_INVOKABLE void confirmApply();
  // Cancel, Done and Close. A running flow still runs to its end; the sample's stops.
  Q_INVOKABLE void closeApplySheet();

  // --- Icons and colour keys (AppModelIcons.cpp).
  // The icons known for the loaded device or the sample, by bundle or web-clip identifier.
  [[nodiscard]] const QHash<QString, QImage>& icons() const { return m_icons; }
  Q_INVOKABLE bool hasIcon(const QString& identifier) const;
  [[nodiscard]] int iconRevision() const { return m_iconRevision; }
  // Colour keys computed so far; kept across devices, since they are keyed by identifier.
  [[nodiscard]] const QHash<QString, core::ColorKey>& colorCache() const { return m_colorCache; }
  // The colour of an app's or web clip's icon (or a sample app's art); none for other items and
  // for icons that are missing or give no colour.
  [[nodiscard]] std::optional<core::ColorKey> colorKey(const core::Item& item);
  // Fills `icons` for the draft from the device's cache (read on a worker, taken in on the next
  // pass of the event loop), then fetches the missing ones from the device; what arrives counts
  // only while `generation` is the load generation, and a load overtaken before its cache was
  // read fetches nothing. Called at the end of a device load; iconsLoaded(generation) tells when
  // it is over.
  void loadIcons(const AttachedRecord& device, int generation);
  // No icons are on their way: the cache has been read and no fetch from a device runs.
  [[nodiscard]] bool iconsSettled() const { return m_iconCacheReads == 0 && !m_iconsLoading; }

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
  void popTokenChanged();
  void iconsLoadingChanged();
  void appNamesChanged();
  void agentAccessChanged();
  void lastAgentProposalChanged();
  void showingAgentsChanged();
  void loadGenerationChanged();
  void startedChanged();
  // A poll round has finished and its list is in place.
  void devicesRefreshed();
  // A device load has finished (its result applied or dropped).
  void loadFinished(int generation);
  void applySheetChanged();
  void writePolicyChanged();
  // An apply job has ended and its effects (reload or backup refresh) have been started.
  void applyFinished();

  // `icons` changed; several changes in one pass of the event loop give one signal.
  void iconsChanged();
  // The icons of that load have been read from the cache and fetched (or the fetch failed).
  void iconsLoaded(int generation);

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
  void setIconsLoading(bool loading);
  void setBackups(std::vector<core::BackupRecord> backups);
  // --- Agents (AppModelAgents.cpp) ---
  [[nodiscard]] nlohmann::json answerAgent(const nlohmann::json& request);
  [[nodiscard]] nlohmann::json agentIcons(const nlohmann::json& arguments);
  [[nodiscard]] nlohmann::json listBackups() const;
  // --- End of agents ---
  void bumpLoadGeneration();
  void showDraft(bool reset);
  void showFilteredLibrary(bool reset);
  void setDragging(std::optional<Dragging> dragging);
  void setSelection(std::vector<core::Uuid> selection);
  [[nodiscard]] std::vector<core::Uuid> inLayoutOrder(const std::vector<core::Uuid>& ids) const;
  void report(const QString& event, const QMap<QString, QString>& properties = {});
  [[nodiscard]] static QString kindOf(const DeviceFailure& failure);

  // Apply (AppModelApply.cpp).
  void setApplySheet(std::optional<ApplySheet> sheet);
  void setApplyStage(ApplySheet::Stage stage);
  [[nodiscard]] core::Result<core::WritePlan, std::string> planApply(const ApplySheet& sheet) const;
  void runApplyJob(const AttachedRecord& device, core::WritePlan plan, bool restoring);
  void finishApply(const AttachedRecord& device, const core::DeviceInfo& info,
                   const core::Uuid& sheetID, bool restoring,
                   core::Result<core::ApplyOutcome, core::ApplyError> result);
  void startWalkThrough();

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
  std::shared_ptr<const core::HomeLayout> m_draftBase = std::make_shared<core::HomeLayout>();
  PageListModel m_pageList;
  ItemListModel m_dockList;
  ItemListModel m_shelfList;
  LibraryListModel m_libraryList;
  core::BackupStore m_backupStore;
  std::vector<core::BackupRecord> m_backups;
  BackupListModel m_backupList;
  std::unique_ptr<bridge::AgentSocketServer> m_agentServer;
  QHash<QString, QString> m_appNames;
  QString m_search;
  QString m_librarySearch;
  QString m_notice;
  bool m_noticeHovered = false;
  bool m_arrangeOpen = false;
  int m_popToken = 0;
  bool m_iconsLoading = false;
  bool m_agentAccess = true;
  QDateTime m_lastAgentProposal;
  bool m_showingAgents = false;
  int m_loadGeneration = 0;
  bool m_started = false;
  bool m_roundRunning = false;
  QTimer m_pollTimer;
  QTimer m_noticeTimer;
  std::optional<ApplySheet> m_applySheet;
  // Stops a running apply when the model goes away, so its destruction does not wait out the
  // device; nothing else ever stops a write.
  std::stop_source m_applyStop;
  // An apply job is running; no second one starts, so two writes never overlap on a device.
  bool m_applyJobRunning = false;

  // Icons (AppModelIcons.cpp).
  struct CachedIcons {
    std::vector<std::string> wanted;
    std::shared_ptr<const IconCache> cache;
    QHash<QString, QImage> images;     // decoded from the cache
    std::vector<std::string> missing;  // to fetch from the device, in wanted order
  };
  void takeCachedIcons(const AttachedRecord& device, int generation, CachedIcons& found);
  void takeIcons(QHash<QString, QImage> images);
  void setIcons(QHash<QString, QImage> icons);
  void receiveIcon(int generation, const QString& identifier, const QByteArray& png);
  void finishIconFetch(int generation);
  void noteIconsChanged();
  QHash<QString, QImage> m_icons;
  QHash<QString, core::ColorKey> m_colorCache;
  int m_iconRevision = 0;
  bool m_iconsChangePending = false;
  int m_iconFetches = 0;     // device fetches still running, of any load
  int m_iconCacheReads = 0;  // cache reads still running, of any load

  // Last: destroyed first, so no job outlives what it reports to.
  QThreadPool m_workers;
};

}  // namespace velloray::app
