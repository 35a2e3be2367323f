/*
 * Builds display strings and small value rows from a layout diff, a home layout or the outcome of
 * an apply. Texts are assembled from literals with the device's name or word spliced in, and
 * counted phrases pick singular or plural on the way. The preview is built top down: miniPages
 * walks the Dock and the pages, miniCell describes one item, and isTouched decides its outline
 * from the set of touched handles. Nothing is kept between calls, so the functions can be called
 * in any order.
 */
#include "VellorayApp/apply/ApplyPanelRules.h"

#include <QDir>

#include "VellorayApp/controls/QmlValueList.h"
#include "VellorayApp/window/WindowRules.h"
#include "VellorayCore/AgentTools.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// "1 position differs", "2 icons move": the count, a blank and the word for that count.
QString counted(qsizetype count, const QString& one, const QString& many) {
  return QString::number(count) + u' ' + (count == 1 ? one : many);
}

}  // namespace

// Each part has its own condition, so a zero count leaves no "0 moved" behind. Three moves,
// nothing reordered, 4 pages before and 5 after and one created folder give "3 moved · 4 → 5 pages
// · 1 new folder".
QString diffSummary(const core::LayoutDiff& diff) {
  QStringList parts;
  if (!diff.moved.empty()) {
    parts.append(QString::number(diff.moved.size()) + u" moved"_s);
  }
  if (diff.reordered > 0) {
    parts.append(QString::number(diff.reordered) + u" reordered"_s);
  }
  // Compares counts only: a draft that reorders pages but keeps their number adds nothing here.
  if (diff.pagesBefore != diff.pagesAfter) {
    parts.append(QString::number(diff.pagesBefore) + u" \u2192 "_s +
                 QString::number(diff.pagesAfter) + u" pages"_s);
  }
  if (!diff.foldersCreated.empty()) {
    parts.append(QString::number(diff.foldersCreated.size()) + u" new "_s +
                 (diff.foldersCreated.size() == 1 ? u"folder"_s : u"folders"_s));
  }
  return parts.isEmpty() ? u"No changes"_s : parts.join(u" \u00B7 "_s);
}

// Singular is used for exactly 1, so an empty move list reads "0 icons move to a different place".
// The App Library part is left out when nothing goes there.
QString moveListHeader(const core::LayoutDiff& diff) {
  QString header =
      counted(static_cast<qsizetype>(diff.moved.size()), u"icon moves"_s, u"icons move"_s) +
      u" to a different place"_s;
  const auto toLibrary = diff.toLibrary();
  if (!toLibrary.empty()) {
    header += u" \u00B7 "_s + QString::number(toLibrary.size()) + u" to the App Library"_s;
  }
  return header;
}

// The order of the checks matters: a restore is decided before the draft is looked at, so issues
// or an empty diff in the draft cannot block writing a backup back.
bool primaryEnabled(const PrimaryButtonState& state) {
  if (state.restoring) {
    // Writing a backup back is allowed even when it equals what the device holds: the person
    // may want to undo changes made on the device itself.
    return state.canWrite;
  }
  // Stands before the sample's check, so a draft with issues is refused on the sample as well.
  if (state.draftHasIssues) {
    return false;
  }
  // The sample is not written to a device, so canWrite plays no part; only an empty diff disables
  // the button.
  if (state.isSample) {
    return !state.diffIsEmpty;
  }
  return state.canWrite && !state.diffIsEmpty;
}

// Restoring wins over the sample: with both flags set the label is still "Back up & restore".
QString primaryLabel(bool restoring, bool isSample) {
  if (restoring) {
    return u"Back up & restore"_s;
  }
  return isSample ? u"Apply to sample"_s : u"Back up & apply"_s;
}

// The count is read only without a match: 1 gives "Written, but 1 position differs", 3 gives
// "Written, but 3 positions differ".
QString doneTitle(bool matches, int mismatches) {
  if (matches) {
    return u"Done. Everything is where you put it."_s;
  }
  return u"Written, but "_s + counted(mismatches, u"position differs"_s, u"positions differ"_s);
}

// The sample is answered first because no readback took place, whatever the match flag says. After
// that a match ends it, and only a mismatch needs the cause and the way back.
QString doneExplanation(const DoneState& state) {
  if (state.isSample) {
    return u"On a real "_s + state.deviceWord +
           u", Velloray reads the layout back afterwards and checks every position. This "
           u"sample wasn't written anywhere."_s;
  }
  if (state.matches) {
    return u"Velloray read the layout back from the "_s + state.deviceWord +
           u" and every position matches."_s;
  }
  // Both variants begin with a blank because they are spliced directly after the device word.
  const QString what =
      state.unanswered
          ? u" stopped answering when the new layout was sent, and the second try didn't take."_s
          : u" arranged some things differently from what was sent."_s;
  QString explanation = u"The "_s + state.deviceWord + what +
                        u" What you see now is what's on the device. The layout from before is "
                        u"in Backups if you want it back."_s;
  if (!state.restoring) {
    explanation += u" Your arrangement is one Undo away."_s;
  }
  return explanation;
}

bool offersRestoreBackup(bool matches, bool hasBackups) { return !matches && hasBackups; }

// The switch has no default, so a compiler that checks enum switches can point out a reason added
// later. notWritten breaks out to the general title at the end, which also gives every path a
// return value.
QString failedTitle(FailedReason reason, const QString& deviceWord) {
  switch (reason) {
    case FailedReason::notWritten:
      break;
    case FailedReason::mayHaveWritten:
      return u"The new layout may have been written"_s;
    case FailedReason::layoutChanged:
      return u"The home screen changed on the "_s + deviceWord;
  }
  return u"That didn't go through"_s;
}

// Built like failedTitle, so a new reason needs a case in both. The general note speaks of a
// backup only conditionally, since the error may have come before one was saved.
QString failedNote(FailedReason reason, const QString& deviceWord) {
  switch (reason) {
    case FailedReason::notWritten:
      break;
    case FailedReason::mayHaveWritten:
      return u"Velloray reads the "_s + deviceWord +
             u" again as soon as it answers, and your draft stays as it is. The layout from "
             u"before is under Backups."_s;
    case FailedReason::layoutChanged:
      return u"Read it again to see what's there now. Your draft stays as it is."_s;
  }
  return u"Nothing is lost: if a backup was saved before the error, it's under Backups, and your "
         u"draft is still here."_s;
}

QString layoutChangedMessage(const QString& deviceWord) {
  return u"It was rearranged on the "_s + deviceWord +
         u" after Velloray read it, so nothing was written."_s;
}

QString applyTitle(const QString& deviceName) { return u"Apply to "_s + deviceName + u'?'; }

QString runningTitle(const QString& deviceName) {
  return u"Working on "_s + deviceName + u"\u2026"_s;
}

QString keepPluggedInNote(const QString& deviceWord) {
  return u"Keep the "_s + deviceWord + u" plugged in and unlocked until it's done."_s;
}

QString dontUnplugNote(const QString& deviceWord) {
  return u"Don't unplug the "_s + deviceWord + u'.';
}

QString restoreDescription(const QDateTime& date, int pageCount, int itemCount,
                           const QLocale& locale) {
  // The same date as the backups list gives the record, in the person's own format.
  return u"The home screen goes back to how it was on "_s + window::backupDateText(date, locale) +
         u": "_s + QString::number(pageCount) + u" pages, "_s + QString::number(itemCount) +
         u" items."_s;
}

// One name gets a sentence of its own; more names share a sentence with a list. Five names show
// three and "and 2 others"; three names show two joined by a comma, then "and" with the last.
QString notInstalledNote(const QStringList& names, const QString& deviceWord) {
  if (names.isEmpty()) {
    return {};
  }
  // Typed as qsizetype because std::min needs both arguments of one type, and QStringList::size()
  // returns that type.
  constexpr qsizetype kNamed = 3;
  const auto quoted = [](const QString& name) { return u'\u201C' + name + u'\u201D'; };
  if (names.size() == 1) {
    return quoted(names.front()) + u" isn't installed on this "_s + deviceWord +
           u" any more, so it won't come back with this backup."_s;
  }
  QStringList shown;
  for (qsizetype i = 0; i < std::min(names.size(), kNamed); ++i) {
    shown.append(quoted(names[i]));
  }
  const qsizetype rest = names.size() - shown.size();
  // With nothing left over, shown holds two or three names, as zero and one have returned above.
  // So there is a name on either side of the "and".
  const QString list =
      rest > 0 ? shown.join(u", "_s) + u" and "_s + QString::number(rest) +
                     (rest == 1 ? u" other"_s : u" others"_s)
               : shown.mid(0, shown.size() - 1).join(u", "_s) + u" and "_s + shown.back();
  // Gives the full number of missing apps, not the number named in the list.
  return QString::number(names.size()) + u" apps in this backup aren't installed on this "_s +
         deviceWord + u" any more ("_s + list + u"), so they won't come back with it."_s;
}

std::vector<PanelNote> safetyNotes(const QString& deviceWord) {
  return {
      {u"externaldrive.fill.badge.checkmark"_s,
       u"The current layout is backed up first. You can restore it any time."_s},
      {u"checkmark.seal.fill"_s,
       u"Afterwards Velloray reads the layout back and checks every position."_s},
      {u"exclamationmark.triangle.fill"_s,
       u"Hidden pages and pages tied to a Focus may be reset by iOS. Empty gaps can't be read, "
       u"so they aren't kept."_s},
      {u"iphone.gen3"_s, keepPluggedInNote(deviceWord)},
  };
}

// A folder is judged by its contents alone, recursively: its own handle is not looked up, and an
// empty folder is not touched.
bool isTouched(const core::Item& item, const std::unordered_set<std::string>& touched) {
  if (const core::Folder* folder = item.folder()) {
    for (const core::Item* inside : folder->items()) {
      if (isTouched(*inside, touched)) {
        return true;
      }
    }
    return false;
  }
  // An item for which no handle can be made counts as untouched.
  const std::optional<std::string> handle = core::AgentTools::handle(item);
  return handle && touched.contains(*handle);
}

// The kind decides which accessor may be dereferenced: app(), webClip() and folder() are each used
// only under their own case. Widgets and unknown items keep the default empty identifier and a
// count of 0.
MiniCellSpec miniCell(const core::Item& item, const std::unordered_set<std::string>& touched) {
  MiniCellSpec cell;
  cell.name = qs(item.displayName());
  cell.highlighted = isTouched(item, touched);
  switch (item.kind()) {
    case core::Item::Kind::app:
      cell.kind = MiniCellSpec::Kind::app;
      cell.identifier = qs(item.app()->bundleID());
      break;
    case core::Item::Kind::webClip:
      cell.kind = MiniCellSpec::Kind::webClip;
      cell.identifier = qs(item.webClip()->identifier());
      break;
    case core::Item::Kind::folder:
      cell.kind = MiniCellSpec::Kind::folder;
      cell.count = static_cast<int>(item.folder()->items().size());
      break;
    case core::Item::Kind::widget:
      cell.kind = MiniCellSpec::Kind::widget;
      break;
    case core::Item::Kind::unknown:
      cell.kind = MiniCellSpec::Kind::unknown;
      break;
  }
  return cell;
}

// The cells keep the order of the layout. The touched set is only borrowed by the lambda, which
// does not outlive the call.
std::vector<MiniPageSpec> miniPages(const core::HomeLayout& layout, int gridColumns,
                                    const std::unordered_set<std::string>& touched) {
  const auto cellsOf = [&touched](const core::Page& page) {
    std::vector<MiniCellSpec> cells;
    cells.reserve(page.size());
    for (const core::Item& item : page) {
      cells.push_back(miniCell(item, touched));
    }
    return cells;
  };
  std::vector<MiniPageSpec> pages;
  // The Dock's row is present even when the Dock is empty; the lower bound keeps its column count
  // at 1 then, while a Dock of four items gets 4.
  pages.push_back(
      {u"Dock"_s, std::max(1, static_cast<int>(layout.dock.size())), cellsOf(layout.dock)});
  int number = 0;
  for (const core::Page& page : layout.pages) {
    // Skipped before the number goes up, so pages holding 3, 0 and 5 items become "1" and "2" with
    // no gap.
    if (page.empty()) {
      continue;
    }
    ++number;
    pages.push_back({QString::number(number), std::max(1, gridColumns), cellsOf(page)});
  }
  return pages;
}

QString MiniCellSpec::kindName() const {
  switch (kind) {
    case Kind::app:
      return u"app"_s;
    case Kind::webClip:
      return u"webClip"_s;
    case Kind::folder:
      return u"folder"_s;
    case Kind::widget:
      return u"widget"_s;
    case Kind::unknown:
      break;
  }
  return u"unknown"_s;
}

// Converted on each read, so the cells stay a typed vector that the defaulted comparison can use.
QVariantList MiniPageSpec::cellList() const { return qmlValueList(cells); }

// One row for each moved change, in the order the diff lists them.
std::vector<MoveRow> moveRows(const core::LayoutDiff& diff) {
  std::vector<MoveRow> rows;
  rows.reserve(diff.moved.size());
  for (const core::LayoutDiff::Change& change : diff.moved) {
    rows.push_back(
        {qs(change.name), qs(change.from.label()) + u" \u2192 "_s + qs(change.to.label())});
  }
  return rows;
}

// Looks follow from comparing positions: with four titles and current 2 the rows are done, done,
// current, later. With -1 no index is smaller or equal, so all of them are later.
std::vector<StepRow> stepRows(const QStringList& titles, int current) {
  std::vector<StepRow> rows;
  for (qsizetype index = 0; index < titles.size(); ++index) {
    const QString look = index < current ? u"done"_s : index == current ? u"current"_s : u"later"_s;
    rows.push_back({titles[index], look});
  }
  return rows;
}

}  // namespace velloray::app
