// What the apply panel says and allows: confirm, running, done, failed, its before-and-after
// preview and move list. The views show these results and decide nothing themselves, so every
// text and enabled state here is tested in a table.
//
// Pure functions on values; main thread or not, they touch no state.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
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
  Q_GADGET
  QML_VALUE_TYPE(panelNote)
  Q_PROPERTY(QString symbol MEMBER symbol)
  Q_PROPERTY(QString text MEMBER text)

 public:
  QString symbol;
  QString text;
  friend bool operator==(const PanelNote&, const PanelNote&) = default;
};
[[nodiscard]] std::vector<PanelNote> safetyNotes(const QString& deviceWord);

// One row of the move list: the item's name and "Page 1 → Page 2".
struct MoveRow {
  Q_GADGET
  QML_VALUE_TYPE(moveRow)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString places MEMBER places)

 public:
  QString name;
  QString places;
  friend bool operator==(const MoveRow&, const MoveRow&) = default;
};
[[nodiscard]] std::vector<MoveRow> moveRows(const core::LayoutDiff& diff);

// One step of the running stage and how it looks: "done", "current" or "later".
struct StepRow {
  Q_GADGET
  QML_VALUE_TYPE(stepRow)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString look MEMBER look)

 public:
  QString title;
  QString look;
  friend bool operator==(const StepRow&, const StepRow&) = default;
};
// `current` is the index of the step under way; -1 before the first.
[[nodiscard]] std::vector<StepRow> stepRows(const QStringList& titles, int current);

// One cell of a mini page: what it draws and whether it is outlined.
struct MiniCellSpec {
  Q_GADGET
  QML_VALUE_TYPE(miniCell)
  Q_PROPERTY(QString kind READ kindName)
  Q_PROPERTY(QString identifier MEMBER identifier)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(int count MEMBER count)
  Q_PROPERTY(bool highlighted MEMBER highlighted)

 public:
  enum class Kind { app, webClip, folder, widget, unknown };
  Kind kind = Kind::unknown;
  QString identifier;  // an app's bundle id or a web clip's identifier (its icon)
  QString name;        // the display name, for accessibility
  int count = 0;       // a folder's number of items
  bool highlighted = false;
  // "app", "webClip", "folder", "widget" or "unknown", as the views draw it.
  [[nodiscard]] QString kindName() const;
  friend bool operator==(const MiniCellSpec&, const MiniCellSpec&) = default;
};
struct MiniPageSpec {
  Q_GADGET
  QML_VALUE_TYPE(miniPage)
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(int columns MEMBER columns)
  Q_PROPERTY(QVariantList cells READ cellList)

 public:
  QString label;  // "Dock", or the page's number among the non-empty pages
  int columns = 1;
  std::vector<MiniCellSpec> cells;
  [[nodiscard]] QVariantList cellList() const;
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
