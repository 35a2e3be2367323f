// What the apply panel says and allows: confirm, running, done, failed, its before-and-after
// preview and move list. The views show these results and decide nothing themselves, so every
// text and enabled state here is tested in a table.
//
// Pure functions on values; main thread or not, they touch no state.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "VellorayApp/apply/ApplySheet.h"
#include "VellorayApp/device/DeviceWords.h"
#include "VellorayCore/Device.h"
#include "VellorayCore/HomeLayout.h"
#include "VellorayCore/LayoutDiff.h"

namespace velloray::app {

// "3 moved · 2 reordered · 4 → 5 pages · 1 new folder", the parts that apply in that order;
// "No changes" when none does.
[[nodiscard]] QString diffSummary(const core::LayoutDiff& diff);

// "2 icons move to a different place · 1 to the App Library".
[[nodiscard]] QString moveListHeader(const core::LayoutDiff& diff);

// What decides whether the confirm stage's primary button does anything.
struct PrimaryButtonState {
  bool restoring = false;  // a backup is written back rather than the draft
  bool draftHasIssues = false;
  bool isSample = false;
  bool diffIsEmpty = true;
  bool canWrite = false;  // the write policy is not read-only
};
[[nodiscard]] bool primaryEnabled(const PrimaryButtonState& state);
// "Apply to sample", "Back up & apply" or "Back up & restore".
[[nodiscard]] QString primaryLabel(bool restoring, bool isSample);

// The done stage: its title, the explanation under it, and whether "Restore the backup" is
// offered beside "Done".
[[nodiscard]] QString doneTitle(bool matches, int mismatches);
struct DoneState {
  bool isSample = false;
  bool matches = true;
  int mismatches = 0;
  QString deviceWord;
  // A restore writes a backup, which stays in Backups; a draft that did not take is kept in the
  // history instead, and the explanation says where.
  bool restoring = false;
  // The first encoding got no answer and the fallback did not take: the device did not arrange
  // anything, it stopped answering.
  bool unanswered = false;
};
[[nodiscard]] QString doneExplanation(const DoneState& state);

// The failed stage: its title and the note under the message, by why it failed.
using FailedReason = ApplySheet::Failed::Reason;
[[nodiscard]] QString failedTitle(FailedReason reason, const QString& deviceWord);
[[nodiscard]] QString failedNote(FailedReason reason, const QString& deviceWord);
// The message of a device found rearranged before anything was written.
[[nodiscard]] QString layoutChangedMessage(const QString& deviceWord);
[[nodiscard]] bool offersRestoreBackup(bool matches, bool hasBackups);

// The other texts that carry the device's name or word.
[[nodiscard]] QString applyTitle(const QString& deviceName);    // "Apply to Anna's iPhone?"
[[nodiscard]] QString runningTitle(const QString& deviceName);  // "Working on Anna's iPhone…"
[[nodiscard]] QString keepPluggedInNote(const QString& deviceWord);
[[nodiscard]] QString dontUnplugNote(const QString& deviceWord);
// "The home screen goes back to how it was on Mar 1, 2025, 9:30 AM: 3 pages, 41 items."
[[nodiscard]] QString restoreDescription(const QDateTime& date, int pageCount, int itemCount,
                                         const QLocale& locale = QLocale());

// Apps of a backup the device no longer has, named (three at most): "“Maps+” isn't installed on
// this iPhone any more, so it won't come back with this backup." Empty when there are none.
[[nodiscard]] QString notInstalledNote(const QStringList& names, const QString& deviceWord);

// A safety note: the symbol's system name and its text.
struct PanelNote {
  QString symbol;
  QString text;
  friend bool operator==(const PanelNote&, const PanelNote&) = default;
};
[[nodiscard]] std::vector<PanelNote> safetyNotes(const QString& deviceWord);

// One cell of a mini page: what it draws and whether it is outlined.
struct MiniCellSpec {
  enum class Kind { app, webClip, folder, widget, unknown };
  Kind kind = Kind::unknown;
  QString identifier;  // an app's bundle id or a web clip's identifier (its icon)
  QString name;        // the display name, for accessibility
  int count = 0;       // a folder's number of items
  bool highlighted = false;
  friend bool operator==(const MiniCellSpec&, const MiniCellSpec&) = default;
};
struct MiniPageSpec {
  QString label;  // "Dock", or the page's number among the non-empty pages
  int columns = 1;
  std::vector<MiniCellSpec> cells;
  friend bool operator==(const MiniPageSpec&, const MiniPageSpec&) = default;
};
// An item is highlighted when its handle was touched; a folder when anything inside it was.
[[nodiscard]] bool isTouched(const core::Item& item,
                             const std::unordered_set<std::string>& touched);
[[nodiscard]] MiniCellSpec miniCell(const core::Item& item,
                                    const std::unordered_set<std::string>& touched);
// One row of the preview: the Dock (as many columns as it has items, at least one), then each
// non-empty page with the grid's columns, numbered from 1 among the non-empty pages.
[[nodiscard]] std::vector<MiniPageSpec> miniPages(const core::HomeLayout& layout, int gridColumns,
                                                  const std::unordered_set<std::string>& touched);

}  // namespace velloray::app
