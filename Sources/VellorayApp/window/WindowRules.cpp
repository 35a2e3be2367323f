/*
 * Turns plain values such as widths, dates, counts and device entries into the texts, sizes and
 * choices of the main window. The functions in the window namespace keep no state and partly build
 * on each other: deviceRowText gathers the subtitle and symbol, and firstProblem finds the entry
 * that problemCard explains. The WindowRules methods at the end pass QML's arguments on to them.
 * Only openFileManager acts outside the program, by handing a URL to the desktop.
 */
#include "VellorayApp/window/WindowRules.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>
#include <algorithm>

#include "VellorayApp/controls/QmlValueList.h"
#include "VellorayBase/PlatformWords.h"

using namespace Qt::StringLiterals;

namespace velloray::app {
namespace window {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QString word(std::string_view text) {
  // The length is passed along because a string_view need not end in a null character.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
QString computer() { return word(platform::kComputer); }
QString fileManager() { return word(platform::kFileManager); }

}  // namespace

bool sidebarShowsNames(double windowWidth, bool sidebarExpanded) {
  // Four gaps of 10 plus 232, 520 and 208 make 1000: at 999 the names hide even when the setting
  // asks for them, at exactly 1000 they show. The sum must count the same columns and gaps as
  // centerWidth.
  const double needed = kSpacing + kSidebarExpandedWidth + kSpacing + kCenterMinimumWidth +
                        kSpacing + kRightPanelWidth + kSpacing;
  return sidebarExpanded && windowWidth >= needed;
}

double sidebarWidth(bool showsNames) {
  return showsNames ? kSidebarExpandedWidth : kSidebarCollapsedWidth;
}

double centerWidth(double windowWidth, bool showsNames) {
  const double rest = windowWidth - sidebarWidth(showsNames) - kRightPanelWidth - 4 * kSpacing;
  // At 1360 with names, 1360 - 232 - 208 - 40 leaves 880. At 960 with names only 480 would be
  // left, so 520 is returned and the columns add up to more than the window; sidebarShowsNames
  // answers false at that width.
  return std::max(rest, kCenterMinimumWidth);
}

std::optional<QRect> restoredGeometry(const std::optional<QRect>& remembered,
                                      const QList<QRect>& screens) {
  if (!remembered || remembered->width() < kMinimumWidth || remembered->height() < kMinimumHeight) {
    return std::nullopt;
  }
  // One screen must hold the whole rectangle: a window spanning two screens is turned down, and so
  // is any rectangle when the list is empty.
  const bool fits = std::any_of(screens.begin(), screens.end(),
                                [&](const QRect& screen) { return screen.contains(*remembered); });
  return fits ? remembered : std::nullopt;
}

bool commandLinePlacesWindow(const QStringList& arguments) {
  // The first argument is the program; the last one names no place even when it is the option.
  for (qsizetype at = 1; at + 1 < arguments.size(); ++at) {
    QStringView name(arguments[at]);
    // Dropping one of two dashes lets "--geometry" and "-geometry" compare alike. The whole
    // argument must match; the value after it is not looked at.
    if (name.startsWith(u"--")) {
      name = name.mid(1);
    }
    if (name == u"-qwindowgeometry" || name == u"-geometry") {
      return true;
    }
  }
  return false;
}

DeviceEntry sampleEntry() {
  // The id "sample" is what deviceSymbol and deviceSubtitle test for, so it must stay the same in
  // all three.
  return DeviceEntry{"sample",
                     core::DeviceInfo{"sample", "Sample iPhone", "Sample", "27.0", "iPhone"},
                     std::nullopt, std::nullopt, std::nullopt};
}

QString deviceSymbol(const DeviceEntry& entry) {
  if (entry.id == "sample") {
    return u"sparkles"_s;
  }
  return entry.info.isPad() ? u"ipad"_s : u"iphone"_s;
}

QString systemText(bool isPad, const QString& productVersion) {
  return (isPad ? u"iPadOS "_s : u"iOS "_s) + productVersion;
}

QString systemText(const core::DeviceInfo& info) {
  return systemText(info.isPad(), qs(info.productVersion));
}

DeviceRowText deviceRowText(const DeviceEntry& entry) {
  return {qs(entry.id), qs(entry.info.name), deviceSubtitle(entry), deviceSymbol(entry),
          entry.problem.has_value()};
}

QString deviceSubtitle(const DeviceEntry& entry) {
  // A problem outranks the other texts, so the row says what is wrong in place of the system
  // version.
  if (entry.problem) {
    return qs(*entry.problem);
  }
  if (entry.id == "sample") {
    return u"Made-up layout to play with"_s;
  }
  return systemText(entry.info);
}

ProblemCard problemCard(const DeviceEntry& entry) {
  // Without an error the code is empty, matches none of the cases below and ends in the general
  // card, as does a code not named here.
  const std::string code = entry.problemError ? entry.problemError->code : std::string();
  if (code == "notTrusted" || code == "trustDialogPending") {
    // The _s suffix applies to the joined literals, so arg fills %1 in the whole sentence and not
    // just in its last piece.
    return {u"Tap Trust on your device"_s,
            {u"Unlock the device. A “Trust This Computer?” message should appear."_s,
             u"Tap Trust and enter the device passcode."_s,
             u"No message? Open %1 and click the device in the sidebar, or unplug it and plug it "
             u"back in."_s.arg(fileManager())},
            true};
  }
  if (code == "deviceLocked") {
    return {u"Unlock your device"_s,
            {u"Wake it and enter the passcode. Velloray carries on by itself."_s},
            false};
  }
  if (code == "trustExpired" || code == "trustDeclined") {
    return {u"Trust this %1 again"_s.arg(computer()),
            {u"Unplug the device and plug it back in, then unlock it."_s,
             u"Tap Trust when it asks, and enter the passcode."_s,
             u"Still nothing? On the device: Settings → General → Transfer or Reset → Reset "
             u"Location & Privacy, then plug in again."_s},
            true};
  }
  // A problem can be present with an empty text; testing for both keeps the first line of advice
  // from being blank.
  const QString message =
      entry.problem && !entry.problem->empty() ? qs(*entry.problem) : u"Something went wrong."_s;
  return {u"Can't read this device yet"_s,
          {message, u"Try another cable or USB port. Cables that only charge don't carry data."_s},
          false};
}

QString fileManagerButtonTitle() { return word(platform::kOpenFileManager); }

std::optional<std::size_t> firstProblem(const std::vector<DeviceEntry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].problem) {
      return i;
    }
  }
  return std::nullopt;
}

std::vector<StepCard> stepCards() {
  return {
      {1, u"cable.connector"_s, u"Plug in"_s,
       u"Connect your iPhone or iPad with a cable that carries data."_s, 0.58},
      {2, u"lock.open.fill"_s, u"Unlock"_s, u"Wake the device and enter its passcode."_s, 0.36},
      {3, u"hand.tap.fill"_s, u"Trust"_s,
       u"Tap Trust when the device asks about this %1."_s.arg(computer()), 0.04},
  };
}

QString privacyNote() { return u"Your layout stays on this %1"_s.arg(computer()); }

QString pagesText(int pageCount) { return QString::number(pageCount) + u" pages"_s; }

QString gridText(int columns, int rows) {
  return QString::number(columns) + u" × "_s + QString::number(rows) + u" grid"_s;
}

QString changeCountText(int changeCount) {
  return QString::number(changeCount) + (changeCount == 1 ? u" change"_s : u" changes"_s);
}

QString selectionHint(int selectedCount, bool noticeShowing) {
  // A hint starts at two items, so its text needs no singular.
  if (noticeShowing || selectedCount < 2) {
    return {};
  }
  return QString::number(selectedCount) +
         u" selected — drag any of them to move all, or right-click"_s;
}

std::vector<ArrangeChip> arrangeChips() {
  return {
      {u"paintpalette.fill"_s, u"By color"_s, 0, false, u"arrange.byColor"_s, u"color"_s},
      {u"line.3.horizontal.decrease"_s, u"A to Z"_s, 1, false, u"arrange.aToZ"_s, u"az"_s},
      {u"xmark"_s, u"Close"_s, 2, true, u"arrange.close"_s, u"close"_s},
  };
}

// The orders 0, 1 and 2 from arrangeChips give 60, 130 and 200 ms, so the chips come in one after
// another.
int chipDelayMs(int order) { return 60 + 70 * order; }

QString issuesHelp(const QStringList& descriptions) { return descriptions.join(u'\n'); }

ApplyButton applyButton(const ApplyButtonState& state) {
  const bool changed = state.changeCount > 0;
  ApplyButton button;
  button.title = u"Apply to "_s + state.deviceWord;
  // The sample ignores readOnly, which is true by default in ApplyButtonState; changes alone
  // enable its button.
  button.enabled = changed && (state.isSample || !state.readOnly);
  if (state.isSample) {
    button.help = changed ? u"See what Apply does. Nothing is written anywhere."_s
                          : u"Nothing to apply yet"_s;
  } else if (state.readOnly) {
    // The reason shows even with no changes, since the button stays disabled whatever the count.
    button.help = state.readOnlyReason;
  } else {
    button.help = changed ? u"Back up, write, then check the result"_s : u"Nothing to apply yet"_s;
  }
  return button;
}

QString backupDateText(const QDateTime& date, const QLocale& locale) {
  // Converted before it is split, so date and time both belong to the local time zone; a UTC time
  // near midnight can fall on another local day.
  const QDateTime local = date.toLocalTime();
  // The abbreviated date ("Mar 1, 2025") is the locale's medium date without the weekday.
  QString format = locale.dateFormat(QLocale::ShortFormat);
  // English and the C locale get a fixed pattern; other languages keep their own short date, whose
  // order of day and month the pattern would override.
  if (locale.language() == QLocale::English || locale.language() == QLocale::C) {
    format = u"MMM d, yyyy"_s;
  }
  return locale.toString(local.date(), format) + u", "_s +
         locale.toString(local.time(), QLocale::ShortFormat);
}

QString backupRowText(const QDateTime& date, const QDateTime& now, const QLocale& locale) {
  const QDateTime local = date.toLocalTime();
  const QDate day = local.date();
  // Local calendar days are compared, not elapsed hours: a backup from 23:50 seen at 00:10 already
  // reads "Yesterday".
  const QDate today = now.toLocalTime().date();
  const QString time = locale.toString(local.time(), QLocale::ShortFormat);
  if (day == today) {
    return u"Today, "_s + time;
  }
  // This comes before the year test, so on January 1 a backup from December 31 still reads
  // "Yesterday".
  if (day == today.addDays(-1)) {
    return u"Yesterday, "_s + time;
  }
  const bool english = locale.language() == QLocale::English || locale.language() == QLocale::C;
  if (english && day.year() == today.year()) {
    return locale.toString(day, u"MMM d"_s) + u", "_s + time;
  }
  // Reached by other years and, for languages other than English, by earlier days of this year
  // too.
  return locale.toString(day, QLocale::ShortFormat) + u", "_s + time;
}

QString backupFullDateText(const QDateTime& date, const QLocale& locale) {
  const QDateTime local = date.toLocalTime();
  // The time is formatted from the full QDateTime because the long format can name the time zone,
  // which a bare QTime does not carry.
  return locale.toString(local.date(), QLocale::LongFormat) + u", "_s +
         locale.toString(local, locale.timeFormat(QLocale::LongFormat));
}

QString backupSummary(int pageCount, int itemCount) {
  return QString::number(pageCount) + u" pages · "_s + QString::number(itemCount) + u" items"_s;
}

QString libraryEmptyText(int appCount, const QString& librarySearch, bool layoutLoaded) {
  // Tested before the count, so without a layout this text is returned even if appCount is
  // positive.
  if (!layoutLoaded) {
    return u"The apps kept only in the App Library show here once a device or the sample is "
           u"open."_s;
  }
  if (appCount > 0) {
    return {};
  }
  // Spaces alone do not count as a search, and the message quotes the trimmed text.
  const QString query = librarySearch.trimmed();
  if (query.isEmpty()) {
    return u"Every app has a spot on a page. Drag an app here to keep it only in the App "
           u"Library."_s;
  }
  return u"No app matches “"_s + query + u"”"_s;
}

QString libraryEmptySymbol(const QString& librarySearch, bool layoutLoaded) {
  // Either condition picks the grid, as || binds tighter than the conditional operator. Trimming
  // as libraryEmptyText does keeps symbol and text in step.
  return !layoutLoaded || librarySearch.trimmed().isEmpty() ? u"square.grid.2x2.fill"_s
                                                            : u"magnifyingglass"_s;
}

QString shelfEmptyText(bool layoutLoaded) {
  return layoutLoaded ? u"Park apps here while you decide where they go."_s
                      : u"Items without a place wait here while you arrange a home screen."_s;
}

QString fetchingIconsText(int fetched, int total) {
  if (total <= 0) {
    return u"Fetching icons"_s;
  }
  // A count of 510 out of 500 reads "500 of 500", and -1 reads "0 of 500". std::clamp needs a
  // lower bound no greater than the upper one, which the test of total above ensures.
  return u"Fetching icons "_s + QString::number(std::clamp(fetched, 0, total)) + u" of "_s +
         QString::number(total);
}

Panel shownPanel(bool applySheetOpen, bool showingAgents, bool askingReload) {
  // Several flags can be true at once and the first match wins, so a waiting reload question shows
  // once the other two are false.
  if (applySheetOpen) {
    return Panel::ApplyPanel;
  }
  if (showingAgents) {
    return Panel::AgentsPanel;
  }
  return askingReload ? Panel::ReloadPanel : Panel::NoPanel;
}

std::optional<ReloadQuestion> reloadQuestion(int changeCount, bool isSample,
                                             const QString& deviceWord) {
  if (changeCount <= 0) {
    return std::nullopt;
  }
  const QString changes = changeCountText(changeCount);
  // The verb follows the count: "Your 1 change to the sample is undone", "Your 3 changes to the
  // sample are undone".
  if (isSample) {
    return ReloadQuestion{u"Start the sample over?"_s,
                          u"Your "_s + changes + u" to the sample "_s +
                              (changeCount == 1 ? u"is"_s : u"are"_s) +
                              u" undone: it goes back to how it started."_s,
                          u"Start Over"_s};
  }
  return ReloadQuestion{u"Read the "_s + deviceWord + u" again?"_s,
                        u"Your "_s + changes + u" stay if the home screen on the "_s + deviceWord +
                            u" is as it was. If it was changed on the "_s + deviceWord +
                            u", your draft is set aside in Velloray's folder and the "_s +
                            deviceWord + u"'s layout shows."_s,
                        u"Reload"_s};
}

bool panelDismissible(Panel panel, bool applyRunning) {
  switch (panel) {
    case Panel::NoPanel:
      return false;
    case Panel::ApplyPanel:
      return !applyRunning;
    case Panel::AgentsPanel:
    case Panel::ReloadPanel:
      return true;
  }
  // Reached only by a value that is none of the enumerators; it counts as not dismissible.
  return false;
}

EscapeTarget escapeTarget(const EscapeState& state) {
  // An open panel covers everything else, so a running apply swallows Escape rather than
  // closing what lies beneath it.
  if (state.panel != Panel::NoPanel) {
    return state.panelDismissible ? EscapeTarget::ClosePanel : EscapeTarget::CloseNothing;
  }
  // With search text, a popover and the chips all open, three presses clear the text, close the
  // popover and close the chips, provided the caller updates the state after each.
  if (state.searchHasText) {
    return EscapeTarget::ClearSearch;
  }
  if (state.popoverOpen) {
    return EscapeTarget::ClosePopover;
  }
  return state.arrangeOpen ? EscapeTarget::CloseArrangeChips : EscapeTarget::CloseNothing;
}

}  // namespace window

QVariantList WindowRules::arrangeChipList() { return qmlValueList(window::arrangeChips()); }

WindowRules::Panel WindowRules::shownPanel(bool applySheetOpen, bool showingAgents,
                                           bool askingReload) {
  return window::shownPanel(applySheetOpen, showingAgents, askingReload);
}

window::ReloadQuestion WindowRules::reloadQuestion(int changeCount, bool isSample, bool isPad) {
  // No question becomes one with empty strings here, so QML receives a plain value instead of a
  // std::optional. The device word has no effect on the sample's texts.
  return window::reloadQuestion(changeCount, isSample, isPad ? u"iPad"_s : u"iPhone"_s)
      .value_or(window::ReloadQuestion{});
}

bool WindowRules::panelDismissible(Panel panel, bool applyRunning) {
  return window::panelDismissible(panel, applyRunning);
}

WindowRules::EscapeTarget WindowRules::escapeTarget(Panel panel, bool dismissible,
                                                    bool searchHasText, bool popoverOpen,
                                                    bool arrangeOpen) {
  // The fields are filled by position, so the four bools must keep the order of EscapeState; a
  // swap would still compile.
  return window::escapeTarget({panel, dismissible, searchHasText, popoverOpen, arrangeOpen});
}

QString WindowRules::headerSystemText(bool isSample, bool isPad, const QString& productVersion) {
  if (isSample) {
    return {};
  }
  return window::systemText(isPad, productVersion);
}

void WindowRules::openFileManager() {
  // openUrl needs a URL with a scheme, so fromLocalFile turns the home folder's path into a file
  // URL.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::homePath()));
}

}  // namespace velloray::app
