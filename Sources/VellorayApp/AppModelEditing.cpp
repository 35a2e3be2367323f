// The draft inside the model: its undo history, the per-device draft file, and every edit the
// person makes (menu commands, drag and drop, arrangement), with the selection and the searches.
//
// All of it runs on the main thread. An edit runs on a copy of the current draft and is
// committed only when it succeeds, so a refusal leaves the draft, the history and the file as
// they were and becomes a short notice.
#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "VellorayApp/AppModel.h"
#include "VellorayCore/AppSupport.h"
#include "VellorayCore/AtomicFile.h"
#include "VellorayCore/DraftFile.h"
#include "VellorayCore/LayoutFingerprint.h"
#include "VellorayCore/PlistValue.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

namespace {

const QString kDraftRestored =
    u"Picked up where you left off. Undo to go back to what's on the device."_s;
const QString kDraftDropped =
    u"The home screen changed on the device, so the saved draft was dropped."_s;

constexpr double kNoticeSeconds = 3;

}  // namespace

// The history

void AppModel::reset(core::Draft draft) {
  m_history = core::History<core::Draft>(std::move(draft), kHistoryLimit);
  clearSelection();
  setSearch({});
  showDraft(true);
  Q_EMIT historyChanged();
}

void AppModel::commitDraft(core::Draft draft) {
  m_history.commit(std::move(draft));
  Q_EMIT draftAnimating();
  showDraft(false);
  Q_EMIT historyChanged();
}

void AppModel::showDraft(bool reset) {
  const core::Draft& current = draft();
  m_pageList.setPages(current.layout.pages, reset);
  m_dockList.setItems(current.layout.dock, reset);
  m_shelfList.setItems(current.shelf, reset);
  m_libraryList.setApps(current.library, reset);
  Q_EMIT draftChanged();
}

void AppModel::undo() {
  if (m_history.canUndo()) {
    m_history.undo();
    Q_EMIT draftAnimating();
    showDraft(false);
    Q_EMIT historyChanged();
  }
  clearSelection();
  saveDraft();
}

void AppModel::redo() {
  if (m_history.canRedo()) {
    m_history.redo();
    Q_EMIT draftAnimating();
    showDraft(false);
    Q_EMIT historyChanged();
  }
  clearSelection();
  saveDraft();
}

void AppModel::bumpPopToken() {
  ++m_popToken;
  Q_EMIT popTokenChanged();
}

void AppModel::clearSelection() {
  if (m_selection.empty()) {
    return;
  }
  m_selection.clear();
  Q_EMIT selectionChanged();
}

// Saved drafts

std::filesystem::path AppModel::draftURL(const std::string& udid) const {
  return m_options.applicationSupport / "Velloray" / "devices" / udid / "draft.plist";
}

void AppModel::saveDraft() {
  // A UDID that is not a plain file name never becomes part of a path.
  if (isSample() || !m_info || !core::isSafePathComponent(m_info->udid)) {
    return;
  }
  const std::filesystem::path file = draftURL(m_info->udid);
  std::error_code ignored;
  if (!m_history.canUndo()) {
    // Nothing to undo: the draft is the device's layout, and no file must outlive it.
    std::filesystem::remove(file, ignored);
    return;
  }
  // Failures are not reported: the draft stays in memory and the next edit tries again.
  std::filesystem::create_directories(file.parent_path(), ignored);
  auto bytes = core::DraftFile::encode(draft(), m_baseLayout).serialized(core::PlistFormat::binary);
  if (bytes) {
    (void)core::writeFileAtomically(file, *bytes);
  }
}

void AppModel::restoreSavedDraft(const std::string& udid) {
  if (!core::isSafePathComponent(udid)) {
    return;
  }
  const std::filesystem::path file = draftURL(udid);
  auto value = core::PlistValue::fromFile(file);
  if (!value) {
    return;  // no file, or not a property list: there is nothing to pick up
  }
  std::optional<core::Draft> restored = core::DraftFile::decode(*value, m_baseLayout);
  if (!restored) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    showNotice(kDraftDropped, kNoticeSeconds);
    return;
  }
  // Committed on top of the device's layout, so one undo goes back to what the device shows.
  commitDraft(std::move(*restored));
  showNotice(kDraftRestored, kNoticeSeconds);
}

// Derived values

core::LayoutDiff AppModel::diff() const {
  const core::Draft& current = draft();
  return core::LayoutDiff(m_baseLayout, current.layout, m_baseLibrary, current.library);
}

int AppModel::changeCount() const {
  if (!m_history.canUndo()) {
    return 0;
  }
  const core::LayoutDiff changes = diff();
  const auto count = changes.touched.size() + changes.foldersCreated.size() +
                     changes.foldersRemoved.size() +
                     static_cast<std::size_t>(std::abs(changes.pagesAfter - changes.pagesBefore));
  if (count > 0) {
    return static_cast<int>(count);
  }
  // Changes the summary does not follow (a widget moved, an empty page added) still count once.
  return core::LayoutFingerprint(draft().layout) == core::LayoutFingerprint(m_baseLayout) ? 0 : 1;
}

}  // namespace velloray::app
