// The draft and its editing (`appModel.editor`): the layout the person is arranging with its undo
// history, the device's layout it is diffed against (the base), the per-device draft file that
// carries the work across loads and restarts, the list models the window shows it through, the
// searches, and every edit (menu commands, arrangement, pages). The canvas selection and the drops
// are canvas/CanvasSelection, which edits through the surface this editor is.
//
// Reading a device is the root model's job: it hands each layout it reads here (showDeviceLayout,
// showSample, showWrittenLayout), and the editor decides what becomes of the draft. It gets every
// collaborator in its constructor: the session for the grid, the selected device and the load
// generation; the notice banner for refusals and draft-file troubles; the canvas selection, which
// an edit may change; and the icon colours that arrangement by colour sorts on.
//
// All of it runs on the main thread, but for the draft file, which is written (or removed) in
// order on the editor's own writer thread. An edit runs on a copy of the current draft and is
// committed only when it succeeds, so a refusal leaves the draft, the history and the file as
// they were and becomes a short notice.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VellorayApp/canvas/CanvasSelection.h"
#include "VellorayApp/model/ListModels.h"
#include "VellorayCore/Arrange.h"
#include "VellorayCore/Device.h"
#include "VellorayCore/Draft.h"
#include "VellorayCore/History.h"
#include "VellorayCore/HomeLayout.h"
#include "VellorayCore/LayoutDiff.h"

namespace velloray::app {

class DeviceSession;
class NoticeBanner;
class Telemetry;

class DraftEditor : public QObject, public CanvasSelection::Surface {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Each AppModel has its own.")

  Q_PROPERTY(velloray::app::PageListModel* pages READ pages CONSTANT)
  Q_PROPERTY(velloray::app::ItemListModel* dock READ dock CONSTANT)
  Q_PROPERTY(velloray::app::ItemListModel* shelf READ shelf CONSTANT)
  Q_PROPERTY(velloray::app::LibraryListModel* library READ library CONSTANT)
  // The App Library panel's list: the library sorted by name and filtered by librarySearch.
  Q_PROPERTY(velloray::app::LibraryListModel* filteredLibrary READ filteredLibraryModel CONSTANT)
  Q_PROPERTY(int pageCount READ pageCount NOTIFY draftChanged)
  Q_PROPERTY(int changeCount READ changeCount NOTIFY draftChanged)
  Q_PROPERTY(bool canUndo READ canUndo NOTIFY historyChanged)
  Q_PROPERTY(bool canRedo READ canRedo NOTIFY historyChanged)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
  Q_PROPERTY(
      QString librarySearch READ librarySearch WRITE setLibrarySearch NOTIFY librarySearchChanged)
  Q_PROPERTY(bool arrangeOpen READ arrangeOpen WRITE setArrangeOpen NOTIFY arrangeOpenChanged)

 public:
  struct Options {
    // Drafts go to Velloray/devices/<UDID>/draft.plist in this folder.
    std::filesystem::path applicationSupport;
    // A run beside another Velloray on the same folder writes no draft files.
    bool standalone = false;
    Telemetry* telemetry = nullptr;  // usage events (arrangements); may be none
  };
  // The colour an item's icon sorts by; none when its icon is not known.
  using ColorKeys = std::function<std::optional<core::ColorKey>(const core::Item&)>;

  static constexpr std::size_t kHistoryLimit = 200;

  // `canvas` is only kept here, not used, until the constructors are done: it refers back to
  // this editor as its surface.
  DraftEditor(Options options, const DeviceSession& session, NoticeBanner& notice,
              CanvasSelection& canvas, ColorKeys colorKeys, QObject* parent = nullptr);
  // Waits for the draft writer: every save already asked for reaches the disk.
  ~DraftEditor() override;

  // The draft and its views.
  [[nodiscard]] const core::Draft& draft() const override { return m_history.current(); }
  [[nodiscard]] const core::GridMetrics& metrics() const override;
  [[nodiscard]] const core::History<core::Draft>& history() const { return m_history; }
  [[nodiscard]] PageListModel* pages() { return &m_pageList; }
  [[nodiscard]] ItemListModel* dock() { return &m_dockList; }
  [[nodiscard]] ItemListModel* shelf() { return &m_shelfList; }
  [[nodiscard]] LibraryListModel* library() { return &m_libraryList; }
  [[nodiscard]] LibraryListModel* filteredLibraryModel() { return &m_filteredLibraryList; }
  [[nodiscard]] int pageCount() const { return static_cast<int>(draft().layout.pages.size()); }
  [[nodiscard]] bool canUndo() const { return m_history.canUndo(); }
  [[nodiscard]] bool canRedo() const { return m_history.canRedo(); }

  // What the device showed when it was last read (or written without a read back): the draft is
  // diffed against it.
  [[nodiscard]] const core::HomeLayout& baseLayout() const { return m_baseLayout; }
  [[nodiscard]] const std::vector<core::InstalledApp>& baseLibrary() const { return m_baseLibrary; }

  // View state.
  [[nodiscard]] QString search() const { return m_search; }
  [[nodiscard]] QString librarySearch() const { return m_librarySearch; }
  [[nodiscard]] bool arrangeOpen() const { return m_arrangeOpen; }
  void setSearch(const QString& text);
  void setLibrarySearch(const QString& text);
  void setArrangeOpen(bool open);

  // --- What the loads bring ---

  // A device read succeeded: its layout and library become the base, and the draft becomes, by
  // the wishes made before the load, the old draft rebased on it (keepDraftOnLoadOf), the layout
  // with a kept arrangement one Undo back (keepOneUndoBackOnLoad), or the layout with the
  // device's saved draft picked up.
  void showDeviceLayout(int generation, const std::string& udid, core::HomeLayout layout,
                        std::vector<core::InstalledApp> library);
  // The built-in sample replaces the draft, whatever was wished for it.
  void showSample(core::HomeLayout layout, std::vector<core::InstalledApp> library);
  // A write the device took, shown without reading it back (the sample's walk-through): the
  // written layout becomes the base, and `written` the draft with an empty history.
  void showWrittenLayout(core::Draft written);
  // The load `generation` has its result, read or failed: a hold until its end is over.
  void loadEnded(int generation);

  // The next successful read of `udid` keeps the draft (its whole history) against the layout read
  // then, which becomes the base. The wish lasts until a read of this device succeeds, so a device
  // that does not answer yet is rebased by whichever later load reaches it.
  void keepDraftOnLoadOf(const std::string& udid);
  [[nodiscard]] bool keepsDraftOnLoad() const { return !m_keepDraftFor.empty(); }
  // The device load just started shows the device's layout with `arrangement` one Undo back (a
  // write the device did not take), instead of picking up the saved draft.
  void keepOneUndoBackOnLoad(core::Draft arrangement);
  // From now until the load just started has finished, the draft is not edited, undone or saved:
  // it belongs to a layout the device no longer shows, and its file has just been settled for the
  // layout being read.
  void holdDraftUntilLoaded();
  [[nodiscard]] bool draftHeld() const;
  // A write of `layout` went out without being confirmed: until the device is read again, the
  // draft file says the draft also belongs to that layout, so a restart in between keeps it.
  void noteLayoutMayBeWritten(core::HomeLayout layout);

  // --- The history ---

  // Makes `draft` the current draft with an empty undo history; forgets the canvas's selection
  // and drag, and the canvas search.
  void reset(core::Draft draft);
  // The same, with `oneUndoBack` as the one step Undo returns to.
  void reset(core::Draft draft, core::Draft oneUndoBack);
  // Records `draft` as the next undoable state and shows it (views animate the change). The
  // draft file is not written: callers run saveDraft() when their step is complete.
  void commitDraft(core::Draft draft);
  // Both empty the selection and bring the draft file up to date, even with nothing to step to.
  Q_INVOKABLE void undo();
  Q_INVOKABLE void redo();

  // --- The draft file ---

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
  // After a write: on the draft file's own writer, so no save still queued there can bring back
  // an older one, either writes `kept` against `readBack` (the layout the device shows) as the
  // device's draft file, or, without them, removes the file. A failed write is told like any
  // other draft save.
  void settleDraftFile(const std::string& udid, std::optional<core::Draft> kept,
                       std::optional<core::HomeLayout> readBack);

  // The draft against the base (kept until the draft or the base changes); changeCount is what
  // the window shows.
  [[nodiscard]] const core::LayoutDiff& diff() const;
  [[nodiscard]] int changeCount() const;

  // --- Editing ---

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
  // Colours come from the icon colour keys the editor was given.
  Q_INVOKABLE void arrangeByColor();

  // Searches: items not matching the canvas search are dimmed; the App Library panel lists the
  // library sorted by name and filtered by its own search.
  [[nodiscard]] bool matchesSearch(const core::Item& item) const;
  [[nodiscard]] std::vector<core::InstalledApp> filteredLibrary() const;

  // The same for QML, with item ids as text and containers as "dock", "shelf", "page:<index>"
  // or "folder:<id>".
  Q_INVOKABLE void move(const QStringList& ids, const QString& container);
  Q_INVOKABLE void sendToLibrary(const QStringList& ids);
  Q_INVOKABLE void addFromLibrary(const QString& bundleID, const QString& container);
  Q_INVOKABLE void makeFolder(const QStringList& ids);
  Q_INVOKABLE void renameFolder(const QString& id, const QString& name);
  // A negative index appends.
  Q_INVOKABLE void addPage(int index);
  Q_INVOKABLE bool matchesSearch(const QString& id) const;

 Q_SIGNALS:
  void baseChanged();
  void draftChanged();
  void historyChanged();
  // A committed edit, undo or redo is about to show: views animate it with the window's spring.
  void draftAnimating();
  void searchChanged();
  void librarySearchChanged();
  void arrangeOpenChanged();

 private:
  void setBase(core::HomeLayout layout, std::vector<core::InstalledApp> library);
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
  void report(const QString& event, const QMap<QString, QString>& properties);

  Options m_options;
  const DeviceSession& m_session;
  NoticeBanner& m_notice;
  CanvasSelection& m_canvas;
  ColorKeys m_colorKeys;
  core::HomeLayout m_baseLayout;
  std::vector<core::InstalledApp> m_baseLibrary;
  core::History<core::Draft> m_history{core::Draft{}, kHistoryLimit};
  mutable std::optional<core::LayoutDiff> m_diff;
  PageListModel m_pageList;
  ItemListModel m_dockList;
  ItemListModel m_shelfList;
  LibraryListModel m_libraryList;
  LibraryListModel m_filteredLibraryList;
  QString m_search;
  QString m_librarySearch;
  bool m_arrangeOpen = false;
  bool m_draftSaveFailed = false;
  std::shared_ptr<const core::HomeLayout> m_draftBase = std::make_shared<core::HomeLayout>();
  // A layout that may have been written since the base was read; none normally.
  std::shared_ptr<const core::HomeLayout> m_draftWritten;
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
  // Last, so it goes first: its jobs report back to the members above.
  QThreadPool m_draftWriter;  // one thread: writes and removals stay in order
};

}  // namespace velloray::app
