// The main window's texts and rules, case by case.
#include <QTest>

#include "VellorayApp/controls/Symbols.h"
#include "VellorayApp/window/WindowRules.h"

using namespace Qt::StringLiterals;
using namespace velloray::app;
using namespace velloray::app::window;
using velloray::core::DeviceInfo;

// Checks the free functions and WindowRules methods that turn plain values into the window's
// texts, symbols, sizes and choices. Most tests are pairs: a _data slot fills a table, and the
// slot of the same name runs once per row, fetching columns by name and comparing the result.
// Column names and types must therefore match between the two. The metatype declarations let the
// window's own types be used as columns. No model or window is created; clock, locale and screens
// are passed in where a rule depends on them.
Q_DECLARE_METATYPE(velloray::app::window::ApplyButtonState)
Q_DECLARE_METATYPE(velloray::app::window::ApplyButton)
Q_DECLARE_METATYPE(velloray::app::window::Panel)
Q_DECLARE_METATYPE(velloray::app::window::EscapeTarget)
Q_DECLARE_METATYPE(velloray::app::DeviceEntry)
Q_DECLARE_METATYPE(std::optional<QRect>)

namespace {

// Builds a readable, attached device whose last two fields, the problem and its failure, are
// empty. The parameters run class, product type, version, while DeviceInfo takes product type,
// version, class; all are strings, so a mix-up would still compile.
DeviceEntry device(std::string deviceClass, std::string productType, std::string version) {
  return DeviceEntry{
      "00008101-000A",
      DeviceInfo{"00008101-000A", "Anna's device", productType, version, deviceClass},
      AttachedRecord{3, "00008101-000A", "USB"}, std::nullopt, std::nullopt};
}

// Builds a device that could not be read: class, product type and version are empty and the name
// is a general one. The message goes into both problem and problemError, since the row's subtitle
// and the card may each need it; the code is used last and can be moved.
DeviceEntry withProblem(std::string code, std::string message) {
  DeviceEntry entry = device("", "", "");
  entry.info.name = "iPhone or iPad";
  entry.problem = message;
  entry.problemError = DeviceFailure{message, true, std::move(code)};
  return entry;
}

}  // namespace

class WindowRulesTests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The class or the product type can make a device an iPad, which changes both the system's name
  // and the symbol. A problem replaces the version with its message, and the sample has a text and
  // symbol of its own.
  void deviceRow_data() {
    QTest::addColumn<DeviceEntry>("entry");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("iPhone") << device("iPhone", "iPhone15,2", "17.4") << u"iOS 17.4"_s
                            << u"iphone"_s;
    QTest::newRow("iPad by class") << device("iPad", "", "17.4") << u"iPadOS 17.4"_s << u"ipad"_s;
    // A device with an empty class is still an iPad when its product type says so.
    QTest::newRow("iPad by product type")
        << device("", "iPad13,4", "16.1") << u"iPadOS 16.1"_s << u"ipad"_s;
    // A class that is neither iPhone nor iPad falls back to the iPhone's symbol and to "iOS".
    QTest::newRow("neither") << device("iPod", "iPod9,1", "15.7") << u"iOS 15.7"_s << u"iphone"_s;
    QTest::newRow("problem") << withProblem("deviceLocked", "The device is locked.")
                             << u"The device is locked."_s << u"iphone"_s;
    QTest::newRow("sample") << sampleEntry() << u"Made-up layout to play with"_s << u"sparkles"_s;
  }
  void deviceRow() {
    QFETCH(DeviceEntry, entry);
    QFETCH(QString, subtitle);
    QFETCH(QString, symbol);
    QCOMPARE(deviceSubtitle(entry), subtitle);
    QCOMPARE(deviceSymbol(entry), symbol);
  }

  void sampleRowDescribesTheBuiltInPhone() {
    const DeviceEntry sample = sampleEntry();
    QCOMPARE(sample.id, "sample");
    QCOMPARE(sample.info, (DeviceInfo{"sample", "Sample iPhone", "Sample", "27.0", "iPhone"}));
    QVERIFY(!sample.attached && !sample.problem);
    QCOMPARE(WindowRules::sampleRow(),
             (DeviceRowText{u"sample"_s, u"Sample iPhone"_s, u"Made-up layout to play with"_s,
                            u"sparkles"_s, false}));
  }

  // The code picks the card. The message "x" in the rows with a known code must not turn up in the
  // advice, which shows that those cards use their own words; the general card puts the device's
  // message first and the cable advice after it.
  void problemCards_data() {
    QTest::addColumn<DeviceEntry>("entry");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("advice");
    QTest::addColumn<bool>("fileManager");
    const QStringList trust = {
        u"Unlock the device. A “Trust This Computer?” message should appear."_s,
        u"Tap Trust and enter the device passcode."_s,
        u"No message? Open Files and click the device in the sidebar, or unplug it and plug it "
        u"back in."_s};
    const QStringList again = {
        u"Unplug the device and plug it back in, then unlock it."_s,
        u"Tap Trust when it asks, and enter the passcode."_s,
        u"Still nothing? On the device: Settings → General → Transfer or Reset → Reset Location "
        u"& Privacy, then plug in again."_s};
    QTest::newRow("not trusted") << withProblem("notTrusted", "x") << u"Tap Trust on your device"_s
                                 << trust << true;
    QTest::newRow("trust dialog pending")
        << withProblem("trustDialogPending", "x") << u"Tap Trust on your device"_s << trust << true;
    QTest::newRow("locked") << withProblem("deviceLocked", "x") << u"Unlock your device"_s
                            << QStringList{u"Wake it and enter the passcode. Velloray carries on "
                                           u"by itself."_s}
                            << false;
    // Expired and declined trust share one card, with longer advice than a first request for
    // trust, because the device may have to be reset before it asks again.
    QTest::newRow("trust expired")
        << withProblem("trustExpired", "x") << u"Trust this computer again"_s << again << true;
    QTest::newRow("trust declined")
        << withProblem("trustDeclined", "x") << u"Trust this computer again"_s << again << true;
    const QString cable =
        u"Try another cable or USB port. Cables that only charge don't carry data."_s;
    QTest::newRow("other device error")
        << withProblem("timedOut", "The device didn't answer in time.")
        << u"Can't read this device yet"_s
        << QStringList{u"The device didn't answer in time."_s, cable} << false;
    // An empty message would leave a blank line of advice, so the card says "Something went
    // wrong." in its place. The code is one without a card of its own.
    DeviceEntry silent = withProblem("passedOn", "");
    silent.problemError->deviceError = false;
    QTest::newRow("no message") << silent << u"Can't read this device yet"_s
                                << QStringList{u"Something went wrong."_s, cable} << false;
  }
  void problemCards() {
    QFETCH(DeviceEntry, entry);
    QFETCH(QString, title);
    QFETCH(QStringList, advice);
    QFETCH(bool, fileManager);
    QCOMPARE(problemCard(entry), (ProblemCard{title, advice, fileManager}));
  }

  void linuxWordsOnTheWelcomeView() {
    QCOMPARE(fileManagerButtonTitle(), u"Open Files"_s);
    QCOMPARE(privacyNote(), u"Your layout stays on this computer"_s);
    const auto cards = stepCards();
    // The size is checked before the cards are indexed: a failed QCOMPARE leaves the function, so
    // cards[2] is not reached with fewer than three.
    QCOMPARE(cards.size(), 3U);
    QCOMPARE(cards[2].text, u"Tap Trust when the device asks about this computer."_s);
    QCOMPARE(cards[0].hue, 0.58);
    QCOMPARE(cards[1].symbol, u"lock.open.fill"_s);
  }

  // The result is an index into the given list, not a device. In the last case index 0 is readable
  // and 1 and 2 both have problems, so 1 is returned; an empty list and a list without problems
  // both give nullopt.
  void firstProblemIsTheFirstListedDeviceThatCannotBeRead() {
    QCOMPARE(firstProblem({}), std::nullopt);
    QCOMPARE(firstProblem({device("iPhone", "iPhone15,2", "17.4")}), std::nullopt);
    QCOMPARE(firstProblem({device("iPhone", "iPhone15,2", "17.4"), withProblem("deviceLocked", "a"),
                           withProblem("notTrusted", "b")}),
             std::optional<std::size_t>(1));
  }

  void counts_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("pages");
    QTest::addColumn<QString>("changes");
    QTest::newRow("0") << 0 << u"0 pages"_s << u"0 changes"_s;
    // The change text drops its plural "s" at exactly 1; 0 takes the plural like 12.
    QTest::newRow("1") << 1 << u"1 pages"_s << u"1 change"_s;
    QTest::newRow("12") << 12 << u"12 pages"_s << u"12 changes"_s;
  }
  void counts() {
    QFETCH(int, n);
    QFETCH(QString, pages);
    QFETCH(QString, changes);
    QCOMPARE(pagesText(n), pages);
    QCOMPARE(changeCountText(n), changes);
  }

  // The locale is passed in, so the expected date text does not depend on the settings of the
  // machine running the test. Several issues are joined with a line break and no trailing one.
  void headerAndListTexts() {
    QCOMPARE(gridText(4, 6), u"4 × 6 grid"_s);
    QCOMPARE(backupSummary(3, 41), u"3 pages · 41 items"_s);
    QCOMPARE(issuesHelp({u"Page 2 has more on it than fits."_s, u"The Dock holds 4; it has 5."_s}),
             u"Page 2 has more on it than fits.\nThe Dock holds 4; it has 5."_s);
    const QDateTime date(QDate(2025, 3, 1), QTime(9, 30), Qt::LocalTime);
    QCOMPARE(backupDateText(date, QLocale(QLocale::English, QLocale::UnitedStates)),
             u"Mar 1, 2025, 9:30 AM"_s);
  }

  // Two backups of one day must not read alike in the narrow popover.
  void backupRowsLeadWithTheTime_data() {
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    // Times are built as local time because "today" and "yesterday" are judged by the local
    // calendar day.
    const auto at = [](int year, int month, int day, int hour, int minute) {
      return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
    };
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
    const QLocale german(QLocale::German, QLocale::Germany);
    // The current time is an argument, so the rows hold on whatever day the test runs.
    const QDateTime now = at(2026, 12, 14, 11, 20);
    QTest::newRow("today") << at(2026, 12, 14, 11, 16) << now << uk << u"Today, 11:16"_s;
    QTest::newRow("today, just after midnight")
        << at(2026, 12, 14, 0, 5) << now << us << u"Today, 12:05 AM"_s;
    QTest::newRow("yesterday") << at(2026, 12, 13, 18, 2) << now << us << u"Yesterday, 6:02 PM"_s;
    // "Yesterday" goes by calendar day, not by 24 hours, and is decided before the year is
    // compared. Here only 8 hours and 1 minute lie between the two times, and the year differs,
    // yet the row still reads "Yesterday".
    QTest::newRow("yesterday, across the new year")
        << at(2025, 12, 31, 23, 59) << at(2026, 1, 1, 8, 0) << uk << u"Yesterday, 23:59"_s;
    QTest::newRow("this year") << at(2026, 12, 3, 9, 30) << now << us << u"Dec 3, 9:30 AM"_s;
    // The same day and month one year back must not pass for today, so the year is shown.
    QTest::newRow("an earlier year")
        << at(2025, 12, 14, 9, 30) << now << us << u"12/14/25, 9:30 AM"_s;
    // The German form keeps the two-digit year even within the current year, unlike the US row for
    // the same date.
    QTest::newRow("German, this year")
        << at(2026, 12, 3, 9, 30) << now << german << u"03.12.26, 09:30"_s;
  }

  // Each row runs twice, with the date in local time and in UTC. Without a conversion the label
  // could slip by a day: at UTC+1, 00:05 on December 14 is 23:05 on December 13 in UTC, which
  // would read as yesterday.
  void backupRowsLeadWithTheTime() {
    QFETCH(QDateTime, date);
    QFETCH(QDateTime, now);
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QCOMPARE(backupRowText(date, now, locale), text);
    // The same moment given in UTC is shown in local time all the same.
    QCOMPARE(backupRowText(date.toUTC(), now, locale), text);
  }

  // Only the start is compared, because the long time format goes on with a time zone that depends
  // on the machine. The 12 seconds show that the tooltip is more exact than the row.
  void backupTooltipHasTheWholeDate() {
    const QDateTime date(QDate(2025, 12, 3), QTime(9, 30, 12), Qt::LocalTime);
    const QString text = backupFullDateText(date, QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY2(text.startsWith(u"Wednesday, December 3, 2025, 9:30:12 AM"_s), qPrintable(text));
  }

  // The delay grows by 70 ms per chip from a start of 60: 60 + 2 × 70 = 200 for the third. Close
  // is the chip marked quiet, and it comes last.
  void arrangeChipsArriveOneAfterAnother() {
    const auto chips = arrangeChips();
    QCOMPARE(chips.size(), 3U);
    QCOMPARE(chips[0], (ArrangeChip{u"paintpalette.fill"_s, u"By color"_s, 0, false,
                                    u"arrange.byColor"_s, u"color"_s}));
    QCOMPARE(chips[1].title, u"A to Z"_s);
    QCOMPARE(chips[1].anchor, u"arrange.aToZ"_s);
    QCOMPARE(chips[2].title, u"Close"_s);
    QVERIFY(chips[2].quiet);
    QCOMPARE(chipDelayMs(0), 60);
    QCOMPARE(chipDelayMs(1), 130);
    QCOMPARE(chipDelayMs(2), 200);
  }

  // The hint needs at least two selected items, and a notice takes precedence over it, so the same
  // count of 2 gives an empty text once a notice is up.
  void selectionHints_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("notice");
    QTest::addColumn<QString>("hint");
    QTest::newRow("none") << 0 << false << QString();
    QTest::newRow("one") << 1 << false << QString();
    QTest::newRow("two") << 2 << false
                         << u"2 selected — drag any of them to move all, or right-click"_s;
    QTest::newRow("notice replaces it") << 2 << true << QString();
  }
  void selectionHints() {
    QFETCH(int, count);
    QFETCH(bool, notice);
    QFETCH(QString, hint);
    QCOMPARE(selectionHint(count, notice), hint);
  }

  // The rules apply in order: without a loaded layout the text is fixed; with apps to show it is
  // empty; otherwise the trimmed search decides between the general text and "No app matches". So
  // "  cam " is quoted as “cam”, and a search of blanks counts as none.
  void libraryEmptyTexts_data() {
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("apps");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("shelf");
    const QString none =
        u"Every app has a spot on a page. Drag an app here to keep it only in the App Library."_s;
    const QString nothingLoaded =
        u"The apps kept only in the App Library show here once a device or the sample is open."_s;
    const QString park = u"Park apps here while you decide where they go."_s;
    const QString shelfUnloaded =
        u"Items without a place wait here while you arrange a home screen."_s;
    QTest::newRow("apps show") << true << 3 << u""_s << QString() << u"square.grid.2x2.fill"_s
                               << park;
    QTest::newRow("no library apps")
        << true << 0 << u""_s << none << u"square.grid.2x2.fill"_s << park;
    QTest::newRow("blanks only") << true << 0 << u"  "_s << none << u"square.grid.2x2.fill"_s
                                 << park;
    QTest::newRow("no match") << true << 0 << u"  cam "_s << u"No app matches “cam”"_s
                              << u"magnifyingglass"_s << park;
    // The welcome, loading and failed views have no layout: nothing describes one, whatever
    // the last device's draft or a leftover search holds.
    QTest::newRow("nothing loaded")
        << false << 0 << u""_s << nothingLoaded << u"square.grid.2x2.fill"_s << shelfUnloaded;
    QTest::newRow("nothing loaded, a search left")
        << false << 0 << u"cam"_s << nothingLoaded << u"square.grid.2x2.fill"_s << shelfUnloaded;
    QTest::newRow("nothing loaded, apps of an old draft")
        << false << 12 << u""_s << nothingLoaded << u"square.grid.2x2.fill"_s << shelfUnloaded;
  }
  // The symbol function gets no app count, so it depends on the search and on whether a layout is
  // loaded. The shelf's text depends on the latter alone.
  void libraryEmptyTexts() {
    QFETCH(bool, loaded);
    QFETCH(int, apps);
    QFETCH(QString, search);
    QFETCH(QString, text);
    QFETCH(QString, symbol);
    QFETCH(QString, shelf);
    QCOMPARE(libraryEmptyText(apps, search, loaded), text);
    QCOMPARE(libraryEmptySymbol(search, loaded), symbol);
    QCOMPARE(shelfEmptyText(loaded), shelf);
  }

  // A total of 0 means that the count is not known yet, so the numbers are left out. A fetched
  // count above the total is capped: 501 of 500 reads "500 of 500".
  void fetchingIcons_data() {
    QTest::addColumn<int>("fetched");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("count not known yet") << 0 << 0 << u"Fetching icons"_s;
    QTest::newRow("started") << 0 << 500 << u"Fetching icons 0 of 500"_s;
    QTest::newRow("on its way") << 120 << 500 << u"Fetching icons 120 of 500"_s;
    QTest::newRow("never past the total") << 501 << 500 << u"Fetching icons 500 of 500"_s;
  }
  void fetchingIcons() {
    QFETCH(int, fetched);
    QFETCH(int, total);
    QFETCH(QString, text);
    QCOMPARE(fetchingIconsText(fetched, total), text);
  }

  // The sample rows and the read-only row share the second of the two true flags, yet the sample's
  // button can be enabled: being the sample counts before being read-only. The sample still needs
  // a change, as its row with 0 shows.
  void applyButtons_data() {
    QTest::addColumn<ApplyButtonState>("state");
    QTest::addColumn<ApplyButton>("button");
    const QString reason = u"This device runs a system Velloray can't write to."_s;
    QTest::newRow("sample, one change")
        << ApplyButtonState{1, true, true, {}, u"iPhone"_s}
        << ApplyButton{u"Apply to iPhone"_s, true,
                       u"See what Apply does. Nothing is written anywhere."_s};
    QTest::newRow("sample, unchanged")
        << ApplyButtonState{0, true, true, {}, u"iPhone"_s}
        << ApplyButton{u"Apply to iPhone"_s, false, u"Nothing to apply yet"_s};
    // Four changes do not enable the button here; the reason takes the place of the help text, so
    // the user learns why.
    QTest::newRow("read-only device") << ApplyButtonState{4, false, true, reason, u"iPad"_s}
                                      << ApplyButton{u"Apply to iPad"_s, false, reason};
    QTest::newRow("writable, changed")
        << ApplyButtonState{2, false, false, {}, u"iPad"_s}
        << ApplyButton{u"Apply to iPad"_s, true, u"Back up, write, then check the result"_s};
    QTest::newRow("writable, unchanged")
        << ApplyButtonState{0, false, false, {}, u"iPhone"_s}
        << ApplyButton{u"Apply to iPhone"_s, false, u"Nothing to apply yet"_s};
  }
  void applyButtons() {
    QFETCH(ApplyButtonState, state);
    QFETCH(ApplyButton, button);
    QCOMPARE(applyButton(state), button);
  }

  // Names need both the setting and a window at least 1000 wide. At 1000 the sidebar is 232, at
  // 999 it drops to 64 although the setting is still on; a collapsed setting gives 64 at any of
  // these sizes.
  void sidebar_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("setting");
    QTest::addColumn<bool>("names");
    QTest::addColumn<double>("sidebar");
    QTest::newRow("default size, expanded") << 1360.0 << true << true << 232.0;
    QTest::newRow("default size, collapsed") << 1360.0 << false << false << 64.0;
    QTest::newRow("exactly 1000") << 1000.0 << true << true << 232.0;
    QTest::newRow("just under 1000") << 999.0 << true << false << 64.0;
    QTest::newRow("minimum size") << 960.0 << true << false << 64.0;
  }
  void sidebar() {
    QFETCH(double, width);
    QFETCH(bool, setting);
    QFETCH(bool, names);
    QFETCH(double, sidebar);
    // Once checked, the names flag feeds both width functions, so the sidebar and centre are
    // measured for the same state.
    QCOMPARE(sidebarShowsNames(width, setting), names);
    QCOMPARE(sidebarWidth(names), sidebar);
    // The centre keeps its minimum at every size the window allows.
    QVERIFY(centerWidth(width, names) >= kCenterMinimumWidth);
  }

  // Two screens side by side, each without its top panel: a laptop's and a larger one.
  void restoredGeometry_data() {
    // The column is optional so that a row can stand for a first start, with no rectangle
    // remembered.
    QTest::addColumn<std::optional<QRect>>("remembered");
    QTest::addColumn<bool>("restored");
    // A rectangle must lie wholly within one screen and be at least 960 × 720. Edges count as
    // inside: the second screen ends at 1440 + 2560 = 4000, so a window filling it fits, while one
    // starting at 4200 is past every screen.
    QTest::newRow("on the first screen") << std::optional(QRect(40, 40, 1360, 840)) << true;
    QTest::newRow("filling the second screen")
        << std::optional(QRect(1440, 32, 2560, 1408)) << true;
    QTest::newRow("at the minimum size") << std::optional(QRect(0, 32, 960, 720)) << true;
    QTest::newRow("nothing remembered") << std::optional<QRect>() << false;
    QTest::newRow("on a screen unplugged since")
        << std::optional(QRect(4200, 40, 1360, 840)) << false;
    QTest::newRow("above every screen") << std::optional(QRect(40, -900, 1360, 840)) << false;
    QTest::newRow("partly off the first screen")
        << std::optional(QRect(-200, 40, 1360, 840)) << false;
    // Wholly on neither screen, though on the desktop they make together.
    QTest::newRow("across both screens") << std::optional(QRect(1000, 40, 1360, 840)) << false;
    QTest::newRow("under the top panel") << std::optional(QRect(40, 0, 1360, 840)) << false;
    QTest::newRow("too narrow") << std::optional(QRect(40, 40, 959, 840)) << false;
    QTest::newRow("too low") << std::optional(QRect(40, 40, 1360, 719)) << false;
    // Larger than any screen now (the resolution was lowered).
    QTest::newRow("taller than the screens") << std::optional(QRect(1440, 32, 1360, 1500)) << false;
  }
  // The slot has the same name as the function under test and hides it inside the class, so the
  // calls need the window:: prefix. A rectangle that fits comes back unchanged; one that does not
  // is dropped whole, neither moved nor shrunk.
  void restoredGeometry() {
    QFETCH(std::optional<QRect>, remembered);
    QFETCH(bool, restored);
    const QList<QRect> screens = {QRect(0, 32, 1440, 868), QRect(1440, 32, 2560, 1408)};
    QCOMPARE(window::restoredGeometry(remembered, screens),
             restored ? remembered : std::optional<QRect>());
    // With no screen known, nothing fits.
    QCOMPARE(window::restoredGeometry(remembered, {}), std::optional<QRect>());
  }

  // The option counts with one or two dashes, must match in full and needs an argument after it.
  // The search skips the first argument, which is the program's path.
  void commandLinePlacesWindow_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("places");
    QTest::newRow("nothing") << QStringList{u"velloray"_s} << false;
    QTest::newRow("our options only")
        << QStringList{u"velloray"_s, u"--sample"_s, u"--light"_s} << false;
    QTest::newRow("qwindowgeometry")
        << QStringList{u"velloray"_s, u"-qwindowgeometry"_s, u"1360x840"_s} << true;
    QTest::newRow("with two dashes")
        << QStringList{u"velloray"_s, u"--sample"_s, u"--qwindowgeometry"_s, u"800x900+0+0"_s}
        << true;
    QTest::newRow("X11's geometry")
        << QStringList{u"velloray"_s, u"-geometry"_s, u"+10+10"_s} << true;
    // Qt reads a place only from the argument after the option.
    QTest::newRow("option without its value")
        << QStringList{u"velloray"_s, u"-qwindowgeometry"_s} << false;
    QTest::newRow("only a look-alike")
        << QStringList{u"velloray"_s, u"-qwindowgeometryx"_s, u"1x1"_s} << false;
    // The program's own path says nothing, whatever it is called.
    QTest::newRow("program named like the option")
        << QStringList{u"-geometry"_s, u"--sample"_s} << false;
  }
  void commandLinePlacesWindow() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, places);
    QCOMPARE(window::commandLinePlacesWindow(arguments), places);
  }

  // When several are asked for, Apply comes before Agents and Agents before the reload question. A
  // running apply makes its panel impossible to dismiss, and with no panel there is nothing to
  // dismiss.
  void panels_data() {
    QTest::addColumn<bool>("applyOpen");
    QTest::addColumn<bool>("agents");
    QTest::addColumn<bool>("reload");
    QTest::addColumn<bool>("running");
    QTest::addColumn<Panel>("panel");
    QTest::addColumn<bool>("dismissible");
    QTest::newRow("nothing") << false << false << false << false << Panel::NoPanel << false;
    QTest::newRow("apply") << true << false << false << false << Panel::ApplyPanel << true;
    QTest::newRow("apply running") << true << false << false << true << Panel::ApplyPanel << false;
    QTest::newRow("agents") << false << true << false << false << Panel::AgentsPanel << true;
    QTest::newRow("apply before agents")
        << true << true << false << false << Panel::ApplyPanel << true;
    QTest::newRow("reload question")
        << false << false << true << false << Panel::ReloadPanel << true;
    QTest::newRow("a sheet before the question")
        << false << true << true << false << Panel::AgentsPanel << true;
  }
  void panels() {
    QFETCH(bool, applyOpen);
    QFETCH(bool, agents);
    QFETCH(bool, reload);
    QFETCH(bool, running);
    QFETCH(Panel, panel);
    QFETCH(bool, dismissible);
    QCOMPARE(shownPanel(applyOpen, agents, reload), panel);
    // The expected panel is passed in rather than the computed one, so this check does not build
    // on the result above.
    QCOMPARE(panelDismissible(panel, running), dismissible);
  }

  void reloadQuestions() {
    // Nothing to lose: no question.
    QVERIFY(!reloadQuestion(0, false, u"iPhone"_s));
    QVERIFY(!reloadQuestion(0, true, u"iPhone"_s));
    // The flag picks between the device's wording and the sample's. The count goes through the
    // singular too: 3 gives "Your 3 changes", 1 gives "Your 1 change".
    QCOMPARE(reloadQuestion(3, false, u"iPad"_s),
             (ReloadQuestion{u"Read the iPad again?"_s,
                             u"Your 3 changes stay if the home screen on the iPad is as it was. If "
                             u"it was changed on the iPad, your draft is set aside in Velloray's "
                             u"folder and the iPad's layout shows."_s,
                             u"Reload"_s}));
    QCOMPARE(reloadQuestion(1, true, u"iPhone"_s),
             (ReloadQuestion{u"Start the sample over?"_s,
                             u"Your 1 change to the sample is undone: it goes back to how it "
                             u"started."_s,
                             u"Start Over"_s}));
  }

  // One Escape closes one thing, in this order: panel, search text, popover, chips. A panel that
  // cannot be dismissed stops the search there, so nothing behind it closes either.
  void escape_data() {
    QTest::addColumn<Panel>("panel");
    QTest::addColumn<bool>("dismissible");
    QTest::addColumn<bool>("search");
    QTest::addColumn<bool>("popover");
    QTest::addColumn<bool>("chips");
    QTest::addColumn<EscapeTarget>("target");
    QTest::newRow("nothing open") << Panel::NoPanel << false << false << false << false
                                  << EscapeTarget::CloseNothing;
    QTest::newRow("chips") << Panel::NoPanel << false << false << false << true
                           << EscapeTarget::CloseArrangeChips;
    QTest::newRow("popover over chips")
        << Panel::NoPanel << false << false << true << true << EscapeTarget::ClosePopover;
    QTest::newRow("panel over all")
        << Panel::AgentsPanel << true << true << true << true << EscapeTarget::ClosePanel;
    QTest::newRow("running apply keeps everything")
        << Panel::ApplyPanel << false << true << true << true << EscapeTarget::CloseNothing;
    // The field being typed in is cleared before anything closes; empty, it lets Escape through.
    QTest::newRow("search text before popover and chips")
        << Panel::NoPanel << false << true << true << true << EscapeTarget::ClearSearch;
    QTest::newRow("search text alone")
        << Panel::NoPanel << false << true << false << false << EscapeTarget::ClearSearch;
  }
  // The struct names its fields, but the QML form takes four bools in a row, where swapped
  // arguments would still compile. The rows with mixed flags catch such a swap.
  void escape() {
    QFETCH(Panel, panel);
    QFETCH(bool, dismissible);
    QFETCH(bool, search);
    QFETCH(bool, popover);
    QFETCH(bool, chips);
    QFETCH(EscapeTarget, target);
    QCOMPARE(escapeTarget({.panel = panel,
                           .panelDismissible = dismissible,
                           .searchHasText = search,
                           .popoverOpen = popover,
                           .arrangeOpen = chips}),
             target);
    // QML passes the same values one by one.
    QCOMPARE(WindowRules::escapeTarget(panel, dismissible, search, popover, chips), target);
  }

  // Names written out here have to be kept in step with the window by hand. Those of the step
  // cards and device rows are taken from the functions that supply them, so a changed symbol there
  // is checked without touching this list.
  void everySymbolTheWindowNamesHasAGlyph() {
    QStringList names = {u"sidebar.left"_s,
                         u"clock.arrow.circlepath"_s,
                         u"bubble.left.and.text.bubble.right"_s,
                         u"lock.fill"_s,
                         u"exclamationmark.triangle.fill"_s,
                         u"cable.connector.slash"_s,
                         u"magnifyingglass"_s,
                         u"xmark.circle.fill"_s,
                         u"eye"_s,
                         u"arrow.uturn.backward"_s,
                         u"arrow.uturn.forward"_s,
                         u"wand.and.stars"_s,
                         u"paintpalette.fill"_s,
                         u"line.3.horizontal.decrease"_s,
                         u"xmark"_s,
                         u"arrow.down.to.line"_s,
                         u"tray.and.arrow.down.fill"_s,
                         u"square.grid.2x2.fill"_s};
    for (const StepCard& card : stepCards()) {
      names.append(card.symbol);
    }
    names.append(deviceSymbol(sampleEntry()));
    names.append(deviceSymbol(device("iPad", "", "")));
    names.append(deviceSymbol(device("iPhone", "", "")));
    for (const QString& name : names) {
      QVERIFY2(!symbolGlyph(name).isEmpty(), qPrintable(name));
    }
    // An unknown name gives an empty string, which is what makes the isEmpty check above able to
    // find a missing glyph.
    QCOMPARE(symbolGlyph(u"no.such.symbol"_s), QString());
  }
};

// The rules need no display, so the tests run on a core application without a GUI.
QTEST_GUILESS_MAIN(WindowRulesTests)
#include "WindowRulesTests.moc"
