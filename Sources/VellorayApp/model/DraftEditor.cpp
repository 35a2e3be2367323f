#include "VellorayApp/model/DraftEditor.h"

#include <QCollator>
#include <QDateTime>
#include <algorithm>
#include <system_error>
#include <utility>

#include "VellorayApp/model/Addresses.h"
#include "VellorayApp/model/DeviceSession.h"
#include "VellorayApp/program/Telemetry.h"
#include "VellorayApp/window/NoticeBanner.h"
#include "VellorayCore/AppSupport.h"
#include "VellorayCore/AtomicFile.h"
#include "VellorayCore/DraftFile.h"
#include "VellorayCore/FolderName.h"
#include "VellorayCore/LayoutFingerprint.h"
#include "VellorayCore/PlistValue.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

namespace {

const QString kDraftRestored =
    u"Picked up where you left off. Undo to go back to what's on the device."_s;
// Set aside rather than deleted: the draft may hold hours of work, and the person was told (before
// a reload, by the window) that it would be kept.
const QString kDraftSetAside =
    u"The home screen changed on the device, so the saved draft was set aside and the device's "
    u"layout is shown."_s;

const QString kDraftNotSaved = u"Couldn't save your draft: "_s;

const QString kDraftUnreadable =
    u"Your saved draft couldn't be read, so the device's layout is shown."_s;

// Moves the saved draft to <prefix><date>-<time>.plist beside it.
void moveDraftFileAside(const std::filesystem::path& file, const std::string& prefix) {
  // Kept, not deleted: it may hold an afternoon's work that someone can still recover. The next
  // edit writes a fresh draft in its place.
  const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
  for (int attempt = 1; attempt <= 100; ++attempt) {
    std::string name = prefix + stamp.toStdString();
    if (attempt > 1) {
      name += "-" + std::to_string(attempt);
    }
    const std::filesystem::path aside = file.parent_path() / (name + ".plist");
    std::error_code error;
    if (std::filesystem::exists(aside, error) || error) {
      continue;
    }
    std::filesystem::rename(file, aside, error);
    break;
  }
}

constexpr double kNoticeSeconds = 3;
// Long enough to read the system's reason.
constexpr double kSaveNoticeSeconds = 6;

using core::Container;
using core::Destination;
using core::Uuid;
using EditResult = core::Result<void, core::EditError>;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Whether `text` contains `query`, ignoring case the same way in every language. App names are
// mostly Latin whatever the user's language is: a Turkish locale would lower "Instagram" to
// "ınstagram", which "ins" no longer finds.
bool containsIgnoringCase(const QString& text, const QString& query) {
  return text.toCaseFolded().contains(query.toCaseFolded());
}

// The label a search looks at; none for what a search never finds.
std::optional<QString> searchLabel(const core::Item& item) {
  switch (item.kind()) {
    case core::Item::Kind::app:
    case core::Item::Kind::webClip:
    case core::Item::Kind::widget:  // "Smart Stack" or "Widget"
    case core::Item::Kind::folder:
      return qs(item.displayName());
    case core::Item::Kind::unknown:
      return std::nullopt;
  }
  return std::nullopt;
}

bool itemMatches(const core::Item& item, const QString& query) {
  if (const auto label = searchLabel(item); label && containsIgnoringCase(*label, query)) {
    return true;
  }
  if (const core::Folder* folder = item.folder()) {
    for (const core::Page& page : folder->pages) {
      for (const core::Item& inner : page) {
        if (itemMatches(inner, query)) {
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

DraftEditor::DraftEditor(Options options, const DeviceSession& session, NoticeBanner& notice,
                         CanvasSelection& canvas, ColorKeys colorKeys, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_session(session),
      m_notice(notice),
      m_canvas(canvas),
      m_colorKeys(std::move(colorKeys)) {
  connect(this, &DraftEditor::librarySearchChanged, this, [this] { showFilteredLibrary(false); });
  m_draftWriter.setMaxThreadCount(1);
}

DraftEditor::~DraftEditor() { m_draftWriter.waitForDone(); }

const core::GridMetrics& DraftEditor::metrics() const { return m_session.metrics(); }

// What the loads bring

void DraftEditor::setBase(core::HomeLayout layout, std::vector<core::InstalledApp> library) {
  m_baseLayout = std::move(layout);
  m_baseLibrary = std::move(library);
  Q_EMIT baseChanged();
}

void DraftEditor::showDeviceLayout(int generation, const std::string& udid, core::HomeLayout layout,
                                   std::vector<core::InstalledApp> library) {
  setBase(layout, library);
  core::Draft deviceDraft{std::move(layout), {}, std::move(library)};
  std::optional<KeptArrangement> kept = std::exchange(m_keptArrangement, std::nullopt);
  const bool keepDraft = std::exchange(m_keepDraftFor, std::string()) == udid;
  if (keepDraft) {
    rebaseDraft(deviceDraft);
  } else if (kept && kept->loadGeneration == generation) {
    // The draft file already holds the kept arrangement against this layout.
    reset(std::move(deviceDraft), std::move(kept->draft));
  } else {
    reset(std::move(deviceDraft));
    restoreSavedDraft(udid);
  }
}

void DraftEditor::showSample(core::HomeLayout layout, std::vector<core::InstalledApp> library) {
  m_keepDraftFor.clear();  // the sample replaces the draft
  setBase(std::move(layout), std::move(library));
  reset(core::Draft{m_baseLayout, {}, m_baseLibrary});
}

void DraftEditor::showWrittenLayout(core::Draft written) {
  m_baseLayout = written.layout;
  Q_EMIT baseChanged();
  reset(std::move(written));
}

void DraftEditor::loadEnded(int generation) {
  if (m_draftHeldFor == generation) {
    m_draftHeldFor = 0;
  }
}

void DraftEditor::keepDraftOnLoadOf(const std::string& udid) { m_keepDraftFor = udid; }

void DraftEditor::holdDraftUntilLoaded() { m_draftHeldFor = m_session.loadGeneration(); }

bool DraftEditor::draftHeld() const {
  return m_draftHeldFor != 0 && m_draftHeldFor == m_session.loadGeneration();
}

// View state

void DraftEditor::setArrangeOpen(bool open) {
  if (open == m_arrangeOpen) {
    return;
  }
  m_arrangeOpen = open;
  Q_EMIT arrangeOpenChanged();
}

void DraftEditor::setSearch(const QString& text) {
  if (text == m_search) {
    return;
  }
  m_search = text;
  Q_EMIT searchChanged();
}

void DraftEditor::setLibrarySearch(const QString& text) {
  if (text == m_librarySearch) {
    return;
  }
  m_librarySearch = text;
  Q_EMIT librarySearchChanged();
}

void DraftEditor::report(const QString& event, const QMap<QString, QString>& properties) {
  if (m_options.telemetry != nullptr) {
    m_options.telemetry->send(event, properties);
  }
}

// The history

void DraftEditor::reset(core::Draft draft) {
  m_history = core::History<core::Draft>(std::move(draft), kHistoryLimit);
  m_historyStartsAtDevice = true;
  showReset();
}

void DraftEditor::reset(core::Draft draft, core::Draft oneUndoBack) {
  m_history = core::History<core::Draft>(std::move(oneUndoBack), kHistoryLimit);
  m_history.commit(std::move(draft));
  m_historyStartsAtDevice = false;
  showReset();
}

void DraftEditor::keepOneUndoBackOnLoad(core::Draft arrangement) {
  m_keptArrangement = KeptArrangement{m_session.loadGeneration(), std::move(arrangement)};
}

void DraftEditor::rebaseDraft(const core::Draft& deviceDraft) {
  if (core::LayoutFingerprint(draft().layout).differences(core::LayoutFingerprint(m_baseLayout)) ==
          0 &&
      draft().shelf.empty()) {
    // The device shows the draft already (the write went through): nothing is left to keep.
    reset(deviceDraft);
    saveDraft();
    return;
  }
  // The history stays: every step of it is the person's, and Undo still walks back through them.
  // Its first state is no longer what the device shows, so the file outlives an empty Undo.
  m_historyStartsAtDevice = false;
  m_draftBase = std::make_shared<const core::HomeLayout>(m_baseLayout);
  m_draftWritten.reset();
  showDraft(true);
  Q_EMIT historyChanged();
  saveDraft();
}

void DraftEditor::showReset() {
  // Every load sets the base and then resets; the draft file is written against that base.
  m_draftBase = std::make_shared<const core::HomeLayout>(m_baseLayout);
  m_draftWritten.reset();
  m_canvas.forget();
  setSearch({});
  showDraft(true);
  Q_EMIT historyChanged();
}

void DraftEditor::commitDraft(core::Draft draft) {
  m_history.commit(std::move(draft));
  Q_EMIT draftAnimating();
  showDraft(false);
  Q_EMIT historyChanged();
}

void DraftEditor::showDraft(bool reset) {
  m_diff.reset();  // every change of the draft or its base comes through here
  const core::Draft& current = draft();
  m_pageList.setPages(current.layout.pages, reset);
  m_dockList.setItems(current.layout.dock, reset);
  m_shelfList.setItems(current.shelf, reset);
  m_libraryList.setApps(current.library, reset);
  showFilteredLibrary(reset);
  Q_EMIT draftChanged();
}

void DraftEditor::showFilteredLibrary(bool reset) {
  m_filteredLibraryList.setApps(filteredLibrary(), reset);
}

void DraftEditor::undo() {
  if (draftHeld()) {
    return;
  }
  if (m_history.canUndo()) {
    m_history.undo();
    Q_EMIT draftAnimating();
    showDraft(false);
    Q_EMIT historyChanged();
  }
  m_canvas.clearSelection();
  saveDraft();
}

void DraftEditor::redo() {
  if (draftHeld()) {
    return;
  }
  if (m_history.canRedo()) {
    m_history.redo();
    Q_EMIT draftAnimating();
    showDraft(false);
    Q_EMIT historyChanged();
  }
  m_canvas.clearSelection();
  saveDraft();
}

// The edit wrapper

bool DraftEditor::edit(const DraftEdit& operation) {
  if (draftHeld()) {
    return false;
  }
  core::Draft copy = draft();
  const EditResult outcome = operation(copy);
  if (!outcome) {
    m_notice.show(qs(outcome.error().description()), kNoticeSeconds);
    return false;
  }
  commitDraft(std::move(copy));
  saveDraft();
  return true;
}

// Menu commands

void DraftEditor::move(const std::vector<Uuid>& ids, const Container& container) {
  const core::GridMetrics grid = m_session.metrics();
  edit([&](core::Draft& copy) {
    return copy.move(ids, Destination{container, std::nullopt}, grid);
  });
}

void DraftEditor::sendToLibrary(const std::vector<Uuid>& ids) {
  edit([&](core::Draft& copy) { return copy.sendToLibrary(ids); });
  // The ids leave the selection whether or not they left the home screen.
  m_canvas.deselect(ids);
}

void DraftEditor::addFromLibrary(const std::string& bundleID, const Container& container) {
  const core::GridMetrics grid = m_session.metrics();
  edit([&](core::Draft& copy) {
    return copy.addFromLibrary(bundleID, Destination{container, std::nullopt}, grid);
  });
}

void DraftEditor::makeFolder(const std::vector<Uuid>& ids) {
  std::vector<Uuid> kept = m_canvas.inLayoutOrder(ids);
  const core::Draft& current = draft();
  std::erase_if(kept, [&](const Uuid& id) { return current.item(id) == nullptr; });
  if (kept.size() < 2) {
    return;
  }
  // The folder takes the place of the first item in layout order.
  const Uuid anchor = kept.front();
  const std::vector<Uuid> others(kept.begin() + 1, kept.end());
  const core::GridMetrics grid = m_session.metrics();
  edit([&](core::Draft& copy) -> EditResult {
    auto made = copy.makeFolder(std::string(core::kDefaultFolderName), others, anchor, grid);
    if (!made) {
      return core::fail(made.error());
    }
    return {};
  });
  m_canvas.clearSelection();
}

void DraftEditor::renameFolder(const Uuid& id, const std::string& name) {
  // A name that cleans to nothing, or to the name the folder has, is no edit to undo.
  const std::string shown = core::cleanFolderName(name);
  if (const core::Folder* folder = draft().folder(id);
      shown.empty() || (folder != nullptr && folder->name() == shown)) {
    return;
  }
  edit([&](core::Draft& copy) {
    copy.renameFolder(id, name);
    return EditResult();
  });
}

void DraftEditor::addPage(std::optional<int> index) {
  edit([&](core::Draft& copy) {
    copy.addPage(index);
    return EditResult();
  });
}

void DraftEditor::movePage(int from, int to) {
  edit([&](core::Draft& copy) {
    copy.movePage(from, to);
    return EditResult();
  });
}

void DraftEditor::deletePage(int index) {
  edit([&](core::Draft& copy) {
    copy.deletePage(index);
    return EditResult();
  });
}

// Arrangement

void DraftEditor::arrangeAlphabetically() {
  const core::GridMetrics grid = m_session.metrics();
  edit([&](core::Draft& copy) {
    copy.arrange(core::Arrangement::alphabetical(), grid);
    return EditResult();
  });
  report(u"arrange"_s, {{u"style"_s, u"az"_s}});
  m_canvas.bumpPopToken();
}

void DraftEditor::arrangeByColor() {
  // Only what sits directly on a page moves; Dock items and folder contents keep their places.
  core::Arrangement::Colors colors;
  for (const core::Page& page : draft().layout.pages) {
    for (const core::Item& item : page) {
      if (item.kind() != core::Item::Kind::app && item.kind() != core::Item::Kind::webClip) {
        continue;
      }
      if (const auto key = m_colorKeys(item)) {
        colors.emplace(item.id(), *key);
      }
    }
  }
  const core::GridMetrics grid = m_session.metrics();
  edit([&](core::Draft& copy) {
    copy.arrange(core::Arrangement::color(std::move(colors)), grid);
    return EditResult();
  });
  report(u"arrange"_s, {{u"style"_s, u"color"_s}});
  m_canvas.bumpPopToken();
}

// Searches

bool DraftEditor::matchesSearch(const core::Item& item) const {
  const QString query = m_search.trimmed();
  return query.isEmpty() || itemMatches(item, query);
}

std::vector<core::InstalledApp> DraftEditor::filteredLibrary() const {
  const std::vector<core::InstalledApp>& library = draft().library;
  const QString query = m_librarySearch.trimmed();
  struct Entry {
    QString name;
    const core::InstalledApp* app;
  };
  std::vector<Entry> entries;
  entries.reserve(library.size());
  for (const core::InstalledApp& app : library) {
    QString name = qs(app.name);
    if (query.isEmpty() || containsIgnoringCase(name, query)) {
      entries.push_back({std::move(name), &app});
    }
  }
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    return collator.compare(a.name, b.name) < 0;
  });
  std::vector<core::InstalledApp> apps;
  apps.reserve(entries.size());
  for (const Entry& entry : entries) {
    apps.push_back(*entry.app);
  }
  return apps;
}

// The same operations for QML

void DraftEditor::move(const QStringList& ids, const QString& container) {
  if (const auto place = address::container(container)) {
    move(address::itemIDs(ids), *place);
  }
}

void DraftEditor::sendToLibrary(const QStringList& ids) { sendToLibrary(address::itemIDs(ids)); }

void DraftEditor::addFromLibrary(const QString& bundleID, const QString& container) {
  if (const auto place = address::container(container)) {
    addFromLibrary(bundleID.toStdString(), *place);
  }
}

void DraftEditor::makeFolder(const QStringList& ids) { makeFolder(address::itemIDs(ids)); }

void DraftEditor::renameFolder(const QString& id, const QString& name) {
  if (const auto uuid = address::itemID(id)) {
    renameFolder(*uuid, name.toStdString());
  }
}

void DraftEditor::addPage(int index) {
  addPage(index < 0 ? std::nullopt : std::optional<int>(index));
}

bool DraftEditor::matchesSearch(const QString& id) const {
  const auto uuid = address::itemID(id);
  const core::Item* item = uuid ? draft().item(*uuid) : nullptr;
  return item != nullptr && matchesSearch(*item);
}

// Saved drafts

std::filesystem::path DraftEditor::draftURL(const std::string& udid) const {
  return m_options.applicationSupport / "Velloray" / "devices" / udid / "draft.plist";
}

void DraftEditor::saveDraft() {
  // A UDID that is not a plain file name never becomes part of a path.
  if (m_session.isSample() || m_options.standalone || !m_session.info() ||
      !core::isSafePathComponent(m_session.info()->udid) || draftHeld()) {
    return;
  }
  std::filesystem::path file = draftURL(m_session.info()->udid);
  if (!m_history.canUndo() && m_historyStartsAtDevice) {
    // Nothing to undo: the draft is the device's layout, and no file must outlive it.
    m_draftWriter.start([file = std::move(file)] {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    });
    return;
  }
  // The writer encodes its own copy, so the main thread pays only for the copy. The outcome comes
  // back to the main thread: a failure is told once, and the draft stays in memory for the next
  // edit to write again.
  m_draftWriter.start(
      [this, file = std::move(file), copy = draft(), base = m_draftBase, written = m_draftWritten] {
        std::optional<std::string> failure = writeDraftFile(file, copy, *base, written.get());
        QMetaObject::invokeMethod(
            this, [this, failure = std::move(failure)] { noteDraftSaved(failure); },
            Qt::QueuedConnection);
      });
}

void DraftEditor::settleDraftFile(const std::string& udid, std::optional<core::Draft> kept,
                                  std::optional<core::HomeLayout> readBack) {
  if (!kept || !readBack) {
    kept.reset();
    readBack.reset();
  }
  m_draftWriter.start(
      [this, file = draftURL(udid), kept = std::move(kept), readBack = std::move(readBack)] {
        if (kept) {
          std::optional<std::string> failure = writeDraftFile(file, *kept, *readBack);
          QMetaObject::invokeMethod(
              this, [this, failure = std::move(failure)] { noteDraftSaved(failure); },
              Qt::QueuedConnection);
          return;
        }
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
      });
}

void DraftEditor::noteLayoutMayBeWritten(core::HomeLayout layout) {
  // The device drops empty pages, so what it may show has none.
  std::erase_if(layout.pages, [](const core::Page& page) { return page.empty(); });
  m_draftWritten = std::make_shared<const core::HomeLayout>(std::move(layout));
  saveDraft();
}

std::optional<std::string> DraftEditor::writeDraftFile(const std::filesystem::path& file,
                                                       const core::Draft& draft,
                                                       const core::HomeLayout& base,
                                                       const core::HomeLayout* written) {
  auto bytes = core::DraftFile::encode(draft, base, written).serialized(core::PlistFormat::binary);
  if (!bytes) {
    return bytes.error().description();
  }
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) {
    return error.message();
  }
  auto stored = core::writeFileAtomically(file, *bytes);
  if (!stored) {
    return stored.error().reason;
  }
  return std::nullopt;
}

void DraftEditor::noteDraftSaved(const std::optional<std::string>& failure) {
  if (!failure) {
    m_draftSaveFailed = false;
    return;
  }
  if (m_draftSaveFailed) {
    return;  // already told; every edit would repeat it
  }
  m_draftSaveFailed = true;
  m_notice.show(kDraftNotSaved + qs(*failure), kSaveNoticeSeconds);
}

void DraftEditor::waitForDraftFile() { m_draftWriter.waitForDone(); }

void DraftEditor::restoreSavedDraft(const std::string& udid) {
  if (!core::isSafePathComponent(udid)) {
    return;
  }
  waitForDraftFile();  // what an earlier edit of this device is still writing
  const std::filesystem::path file = draftURL(udid);
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error) {
    return;  // no saved draft: there is nothing to pick up
  }
  if (size > core::DraftFile::kMaxFileSize) {
    setDraftFileAside(file);
    return;
  }
  auto value = core::PlistValue::fromFile(file);
  if (!value) {
    setDraftFileAside(file);
    return;
  }
  auto restored = core::DraftFile::decode(*value, m_baseLayout);
  if (!restored && restored.error() == core::DraftRefusal::unreadable) {
    setDraftFileAside(file);
    return;
  }
  if (!restored) {
    moveDraftFileAside(file, "draft.set-aside-");
    m_notice.show(kDraftSetAside, kNoticeSeconds);
    return;
  }
  // Committed on top of the device's layout, so one undo goes back to what the device shows.
  commitDraft(std::move(*restored));
  m_notice.show(kDraftRestored, kNoticeSeconds);
}

void DraftEditor::setDraftFileAside(const std::filesystem::path& file) {
  moveDraftFileAside(file, "draft.unreadable-");
  m_notice.show(kDraftUnreadable, kNoticeSeconds);
}

// Derived values

const core::LayoutDiff& DraftEditor::diff() const {
  if (!m_diff) {
    const core::Draft& current = draft();
    m_diff.emplace(m_baseLayout, current.layout, m_baseLibrary, current.library);
  }
  return *m_diff;
}

int DraftEditor::changeCount() const {
  return m_history.canUndo() ? core::changeCount(diff(), m_baseLayout, draft().layout) : 0;
}

}  // namespace velloray::app
