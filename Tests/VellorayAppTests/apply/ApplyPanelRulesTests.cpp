// The apply panel's texts and enabled rules, each as a table of cases.
#include <QTest>

#include "Support/DraftText.h"
#include "VellorayApp/apply/ApplyPanelRules.h"
#include "VellorayApp/window/WindowRules.h"

using namespace Qt::StringLiterals;
using namespace velloray::app;
using velloray::core::DeviceInfo;
using velloray::core::Draft;
using velloray::core::LayoutDiff;
using velloray::testsupport::parseDraft;

// Checks free functions that turn plain values into panel texts, button states and mini page
// specs, mostly through pairs of slots. Qt Test runs the slot ending in _data to fill a table,
// then calls its partner once per row, where QFETCH reads the columns by name. Small helpers build
// the inputs, so no device, model or window is needed: one fakes a layout diff from counts, one
// fills a DeviceInfo, and one flattens a mini page into a line that QCOMPARE can print. The two
// declarations here are for the custom types used as table columns.
Q_DECLARE_METATYPE(std::optional<DeviceInfo>)
Q_DECLARE_METATYPE(velloray::app::FailedReason)

namespace {

// A diff with these counts; the layouts behind it do not matter to the texts.
LayoutDiff diffWith(int moved, int toLibrary, int reordered, int pagesBefore, int pagesAfter,
                    int foldersCreated) {
  // The empty arguments take the places of both layouts and both libraries, as in
  // summaryOfARealDraft. The fields are then overwritten directly, so a row can combine counts
  // without a pair of layouts that would produce them.
  LayoutDiff diff({}, {}, {}, {});
  for (int i = 0; i < moved; ++i) {
    // The first toLibrary entries go to the library and the rest to the dock. With moved 5 and
    // toLibrary 2, id0 and id1 go to the library and id2 to id4 to the dock.
    const auto to = i < toLibrary ? LayoutDiff::Place::library() : LayoutDiff::Place::dock();
    diff.moved.push_back({"id" + std::to_string(i), "App", LayoutDiff::Place::page(0), to});
  }
  diff.reordered = reordered;
  diff.pagesBefore = pagesBefore;
  diff.pagesAfter = pagesAfter;
  for (int i = 0; i < foldersCreated; ++i) {
    diff.foldersCreated.push_back("Folder " + std::to_string(i));
  }
  return diff;
}

DeviceInfo device(const char* deviceClass, const char* productType) {
  // The parameters take the class first, but the braces need the product type before the version
  // and the class last. Both are plain text, so swapping them would still compile.
  return DeviceInfo{"UDID", "Anna's device", productType, "17.2", deviceClass};
}

// A mini page as one line: its label, its columns, then each cell as its kind letter (a app,
// c web clip, f folder with its count, w widget, ? unknown) with "*" when highlighted.
QString describe(const MiniPageSpec& page) {
  // Each cell brings its own leading space, so an empty page ends right at the colon, as in
  // "Dock/1:". A page labelled 2 with four columns and two apps reads "2/4: a a".
  QString text = page.label + u'/' + QString::number(page.columns) + u':';
  for (const MiniCellSpec& cell : page.cells) {
    text += u' ';
    // There is no default branch, so a compiler that warns about unhandled enumerators points here
    // when a kind is added. Without a case of its own, such a cell would show only as its leading
    // space.
    switch (cell.kind) {
      case MiniCellSpec::Kind::app:
        text += u'a';
        break;
      case MiniCellSpec::Kind::webClip:
        text += u'c';
        break;
      case MiniCellSpec::Kind::folder:
        text += u'f' + QString::number(cell.count);
        break;
      case MiniCellSpec::Kind::widget:
        text += u'w';
        break;
      case MiniCellSpec::Kind::unknown:
        text += u'?';
        break;
    }
    // The star comes after the folder count, so a highlighted folder of three reads "f3*".
    if (cell.highlighted) {
      text += u'*';
    }
  }
  return text;
}

}  // namespace

// Qt Test pairs the slots by name, so a test and its _data slot must be renamed together, or the
// test loses its rows.
class ApplyPanelRulesTests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // An exact class or, failing that, the product type makes it an iPad; everything else is called
  // iPhone. The two iPad rows each leave the other field empty, so just one source can decide.
  void deviceWordFollowsClassOrProductType_data() {
    QTest::addColumn<std::optional<DeviceInfo>>("info");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("titleName");
    QTest::newRow("phone") << std::optional(device("iPhone", "iPhone15,2")) << u"iPhone"_s
                           << u"Anna's device"_s;
    QTest::newRow("pad by class") << std::optional(device("iPad", "")) << u"iPad"_s
                                  << u"Anna's device"_s;
    QTest::newRow("pad by product type, class empty")
        << std::optional(device("", "iPad13,4")) << u"iPad"_s << u"Anna's device"_s;
    // The class starts with "iPad" but is not equal to it. Matching the class by prefix would turn
    // this row into an iPad.
    QTest::newRow("class only similar")
        << std::optional(device("iPadOS", "iPhone1,1")) << u"iPhone"_s << u"Anna's device"_s;
    // Without device info the two fallbacks differ: the word is "iPhone", while the name for
    // titles is the neutral "device".
    QTest::newRow("nothing known") << std::optional<DeviceInfo>() << u"iPhone"_s << u"device"_s;
  }
  void deviceWordFollowsClassOrProductType() {
    QFETCH(std::optional<DeviceInfo>, info);
    QFETCH(QString, word);
    QFETCH(QString, titleName);
    QCOMPARE(deviceWord(info), word);
    QCOMPARE(deviceNameForTitle(info), titleName);
    // Every text that names the device says the same word.
    QCOMPARE(keepPluggedInNote(deviceWord(info)),
             u"Keep the "_s + word + u" plugged in and unlocked until it's done."_s);
    // The plugged-in note has to stay the last safety note, because it is read through back(). A
    // note appended after it would break this line.
    QCOMPARE(safetyNotes(deviceWord(info)).back().text, keepPluggedInNote(word));
    QCOMPARE(dontUnplugNote(deviceWord(info)), u"Don't unplug the "_s + word + u'.');
    // The values go by position: not the sample, matching, no mismatches, then the word. The two
    // fields after it, restoring and unanswered in doneStage, are left at their defaults.
    QVERIFY(doneExplanation({false, true, 0, deviceWord(info)}).contains(u"from the "_s + word));
  }

  // The parts keep a fixed order of moved, reordered, pages and new folders, and a part with
  // nothing to tell is left out. Pages appear when the counts differ, so 3 and 3 is silent while 4
  // and 5 gives "4 → 5 pages". When no part is left, the text is "No changes".
  void summaryJoinsThePartsThatApply_data() {
    QTest::addColumn<int>("moved");
    QTest::addColumn<int>("reordered");
    QTest::addColumn<int>("pagesBefore");
    QTest::addColumn<int>("pagesAfter");
    QTest::addColumn<int>("folders");
    QTest::addColumn<QString>("summary");
    QTest::newRow("nothing") << 0 << 0 << 3 << 3 << 0 << u"No changes"_s;
    QTest::newRow("moved, reordered, one folder")
        << 3 << 2 << 4 << 4 << 1 << u"3 moved · 2 reordered · 1 new folder"_s;
    QTest::newRow("pages only") << 0 << 0 << 4 << 5 << 0 << u"4 → 5 pages"_s;
    // The page part stays plural even when it ends at one page, while the folder part does switch
    // between "folder" and "folders".
    QTest::newRow("every part") << 1 << 1 << 2 << 1 << 2
                                << u"1 moved · 1 reordered · 2 → 1 pages · 2 new folders"_s;
    QTest::newRow("reordered alone") << 0 << 6 << 1 << 1 << 0 << u"6 reordered"_s;
  }
  void summaryJoinsThePartsThatApply() {
    QFETCH(int, moved);
    QFETCH(int, reordered);
    QFETCH(int, pagesBefore);
    QFETCH(int, pagesAfter);
    QFETCH(int, folders);
    QFETCH(QString, summary);
    QCOMPARE(diffSummary(diffWith(moved, 0, reordered, pagesBefore, pagesAfter, folders)), summary);
  }

  // Four items change place: a leaves the dock, g enters it, and e and f go into the new folder F.
  // On the first page b and c trade positions and count as reordered, while d keeps its own. The
  // empty page adds no page part, as two pages hold items both before and after.
  void summaryOfARealDraft() {
    const Draft before = parseDraft("dock[a] p[b c d e f] p[g]");
    const Draft after = parseDraft("dock[g] p[c b d F{e f}] p[] p[a]");
    const LayoutDiff diff(before.layout, after.layout, before.library, after.library);
    QCOMPARE(diffSummary(diff), u"4 moved · 2 reordered · 1 new folder"_s);
  }

  // The library count is a share of the total, not an addition to it: of 5 moves, 2 end in the App
  // Library. With none going there, that part is dropped. Both noun and verb change between one
  // icon and several.
  void moveListHeader_data() {
    QTest::addColumn<int>("moved");
    QTest::addColumn<int>("toLibrary");
    QTest::addColumn<QString>("header");
    QTest::newRow("one") << 1 << 0 << u"1 icon moves to a different place"_s;
    QTest::newRow("two") << 2 << 0 << u"2 icons move to a different place"_s;
    QTest::newRow("some to the library")
        << 5 << 2 << u"5 icons move to a different place · 2 to the App Library"_s;
  }
  void moveListHeader() {
    QFETCH(int, moved);
    QFETCH(int, toLibrary);
    QFETCH(QString, header);
    // The full qualification is needed because this slot has the same name as the function under
    // test and would hide it.
    QCOMPARE(velloray::app::moveListHeader(diffWith(moved, toLibrary, 0, 1, 1, 0)), header);
  }

  // While restoring, the button depends on canWrite alone. Otherwise an issue or an empty diff
  // disables it, and what remains needs either the sample or a writable device. The label ignores
  // all of this and follows restoring and sample.
  void primaryButton_data() {
    QTest::addColumn<bool>("restoring");
    QTest::addColumn<bool>("issues");
    QTest::addColumn<bool>("sample");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<bool>("canWrite");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("label");
    const QString apply = u"Back up & apply"_s;
    const QString sample = u"Apply to sample"_s;
    const QString restore = u"Back up & restore"_s;
    QTest::newRow("draft with changes")
        << false << false << false << false << true << true << apply;
    QTest::newRow("blocking issue despite changes")
        << false << true << false << false << true << false << apply;
    QTest::newRow("no changes") << false << false << false << true << true << false << apply;
    QTest::newRow("read-only device")
        << false << false << false << false << false << false << apply;
    // The sample is enabled with canWrite false, since applying to it needs no writable device.
    QTest::newRow("sample with changes")
        << false << false << true << false << false << true << sample;
    QTest::newRow("sample without changes")
        << false << false << true << true << false << false << sample;
    QTest::newRow("sample with an issue")
        << false << true << true << false << false << false << sample;
    // An empty diff blocks a draft but not a restore, so a backup equal to what the device shows
    // can still be written.
    QTest::newRow("restore equal to the device")
        << true << false << false << true << true << true << restore;
    QTest::newRow("restore despite draft issues")
        << true << true << false << false << true << true << restore;
    QTest::newRow("restore on a read-only device")
        << true << false << false << false << false << false << restore;
  }
  void primaryButton() {
    QFETCH(bool, restoring);
    QFETCH(bool, issues);
    QFETCH(bool, sample);
    QFETCH(bool, empty);
    QFETCH(bool, canWrite);
    QFETCH(bool, enabled);
    QFETCH(QString, label);
    // The five flags are passed by position in the order of the columns. All are bool, so a
    // changed field order would compile and test the wrong flag.
    QCOMPARE(primaryEnabled({restoring, issues, sample, empty, canWrite}), enabled);
    QCOMPARE(primaryLabel(restoring, sample), label);
  }

  void doneStage_data() {
    QTest::addColumn<bool>("sample");
    QTest::addColumn<bool>("restoring");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<int>("mismatches");
    QTest::addColumn<bool>("backups");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("explanation");
    QTest::addColumn<bool>("offersRestore");
    QTest::addColumn<bool>("unanswered");
    const QString allGood = u"Done. Everything is where you put it."_s;
    const QString differs =
        u"The iPad arranged some things differently from what was sent. What you see now is "
        u"what's on the device. The layout from before is in Backups if you want it back."_s;
    // The Undo sentence belongs to draft runs that differ. A restore that differs ends with the
    // shorter text, as it has no arrangement of the person's own to return to.
    const QString differsKept = differs + u" Your arrangement is one Undo away."_s;
    QTest::newRow("matches") << false << false << true << 0 << true << allGood
                             << u"Velloray read the layout back from the iPad and every "
                                u"position matches."_s
                             << false << false;
    QTest::newRow("one mismatch") << false << false << false << 1 << true
                                  << u"Written, but 1 position differs"_s << differsKept << true
                                  << false;
    QTest::newRow("two mismatches")
        << false << false << false << 2 << true << u"Written, but 2 positions differ"_s
        << differsKept << true << false;
    QTest::newRow("mismatches, no backups")
        << false << false << false << 2 << false << u"Written, but 2 positions differ"_s
        << differsKept << false << false;
    QTest::newRow("a restore that differs keeps no draft")
        << false << true << false << 3 << true << u"Written, but 3 positions differ"_s << differs
        << true << false;
    // The sample flag is weighed before the match: matches is true here, yet the text is the
    // sample's and not the one about a layout read back. The title takes no sample flag and stays
    // the same.
    QTest::newRow("sample wins over everything")
        << true << false << true << 0 << false << allGood
        << u"On a real iPad, Velloray reads the layout back afterwards and checks every "
           u"position. This sample wasn't written anywhere."_s
        << false << false;
    // An unanswered first write replaces just the opening sentence. The title still counts the
    // mismatches and the remaining sentences equal those of differsKept.
    QTest::newRow("first write unanswered, second try ignored")
        << false << false << false << 2 << true << u"Written, but 2 positions differ"_s
        << u"The iPad stopped answering when the new layout was sent, and the second try didn't "
           u"take. What you see now is what's on the device. The layout from before is in "
           u"Backups if you want it back. Your arrangement is one Undo away."_s
        << true << true;
  }
  void doneStage() {
    QFETCH(bool, sample);
    QFETCH(bool, restoring);
    QFETCH(bool, matches);
    QFETCH(int, mismatches);
    QFETCH(bool, backups);
    QFETCH(QString, title);
    QFETCH(QString, explanation);
    QFETCH(bool, offersRestore);
    QFETCH(bool, unanswered);
    QCOMPARE(doneTitle(matches, mismatches), title);
    // The field order is not the column order: restoring comes after the device word, not beside
    // sample.
    QCOMPARE(doneExplanation({sample, matches, mismatches, u"iPad"_s, restoring, unanswered}),
             explanation);
    // The offer needs both a mismatch and a backup. The first row has a backup but matches, and
    // the row without backups differs, so neither offers it.
    QCOMPARE(offersRestoreBackup(matches, backups), offersRestore);
  }

  // The notes differ in what they promise about a backup: notWritten mentions one conditionally,
  // mayHaveWritten says it is under Backups, and layoutChanged names none. All three say that the
  // draft is kept.
  void failedStage_data() {
    QTest::addColumn<FailedReason>("reason");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("note");
    QTest::newRow("nothing sent")
        << FailedReason::notWritten << u"That didn't go through"_s
        << u"Nothing is lost: if a backup was saved before the error, it's under Backups, and "
           u"your draft is still here."_s;
    QTest::newRow("sent without an answer")
        << FailedReason::mayHaveWritten << u"The new layout may have been written"_s
        << u"Velloray reads the iPad again as soon as it answers, and your draft stays as it is. "
           u"The layout from before is under Backups."_s;
    QTest::newRow("rearranged on the device")
        << FailedReason::layoutChanged << u"The home screen changed on the iPad"_s
        << u"Read it again to see what's there now. Your draft stays as it is."_s;
  }
  void failedStage() {
    QFETCH(FailedReason, reason);
    QFETCH(QString, title);
    QFETCH(QString, note);
    QCOMPARE(failedTitle(reason, u"iPad"_s), title);
    QCOMPARE(failedNote(reason, u"iPad"_s), note);
  }

  void titles() {
    QCOMPARE(applyTitle(u"Anna's iPhone"_s), u"Apply to Anna's iPhone?"_s);
    QCOMPARE(runningTitle(u"device"_s), u"Working on device…"_s);
    // Local time keeps the expected 9:30 the same in whatever time zone the test runs.
    const QDateTime date(QDate(2025, 3, 1), QTime(9, 30), Qt::LocalTime);
    // The locale is passed in, so the expected text does not depend on the system's settings.
    QCOMPARE(restoreDescription(date, 3, 41, QLocale(QLocale::English, QLocale::UnitedStates)),
             u"The home screen goes back to how it was on Mar 1, 2025, 9:30 AM: 3 pages, 41 "
             u"items."_s);
    // The person's own order of day, month and year, and no seconds.
    QCOMPARE(restoreDescription(date, 3, 41, QLocale(QLocale::German, QLocale::Germany)),
             u"The home screen goes back to how it was on "_s +
                 window::backupDateText(date, QLocale(QLocale::German, QLocale::Germany)) +
                 u": 3 pages, 41 items."_s);
    // The comparison above uses backupDateText on both sides and would miss a wrong date order.
    // This line pins it: 1 March 2025 has to start with the day, then the month, then the year.
    QVERIFY(window::backupDateText(date, QLocale(QLocale::German, QLocale::Germany))
                .startsWith(u"01.03.25"_s));
  }

  // Up to three names are listed in full. From four on, the first three are named and the rest
  // counted, so five names end in "and 2 others". A single name gets a sentence of its own,
  // without a count.
  void notInstalledNotes_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("note");
    // No names gives no note. QString compares null and empty as equal, so either passes.
    QTest::newRow("none") << QStringList() << QString();
    QTest::newRow("one") << QStringList{u"Maps+"_s}
                         << u"\u201CMaps+\u201D isn't installed on this iPad any more, so it won't "
                            u"come back with this backup."_s;
    QTest::newRow("three, all named")
        << QStringList{u"A"_s, u"B"_s, u"C"_s}
        << u"3 apps in this backup aren't installed on this iPad any more (\u201CA\u201D, "
           u"\u201CB\u201D and \u201CC\u201D), so they won't come back with it."_s;
    QTest::newRow("four: three named and one other")
        << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s}
        << u"4 apps in this backup aren't installed on this iPad any more (\u201CA\u201D, "
           u"\u201CB\u201D, \u201CC\u201D and 1 other), so they won't come back with it."_s;
    QTest::newRow("many")
        << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s}
        << u"5 apps in this backup aren't installed on this iPad any more (\u201CA\u201D, "
           u"\u201CB\u201D, \u201CC\u201D and 2 others), so they won't come back with it."_s;
  }

  void notInstalledNotes() {
    QFETCH(QStringList, names);
    QFETCH(QString, note);
    QCOMPARE(notInstalledNote(names, u"iPad"_s), note);
  }

  void miniPages_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("touched");
    QTest::addColumn<QStringList>("pages");
    // The number before the slash counts pages that hold something: the draft's second and fourth
    // pages become 1 and 2, and the empty ones yield no line. After the slash come the columns,
    // two for a Dock of two items.
    QTest::newRow("dock first, pages numbered among the non-empty ones")
        << u"dock[a b] p[] p[c] p[] p[d e]"_s << QStringList()
        << QStringList{u"Dock/2: a a"_s, u"1/4: a"_s, u"2/4: a a"_s};
    // The Dock line is present even with nothing in it, and its column count does not drop to
    // zero.
    QTest::newRow("an empty Dock still has one column")
        << u"p[a]"_s << QStringList() << QStringList{u"Dock/1:"_s, u"1/4: a"_s};
    // A large widget still takes a single cell. The folder count runs over all its pages: x and y
    // on the first and z on the second make f3.
    QTest::newRow("every kind takes one cell")
        << u"p[a c:site w:clock:large ? G{x y|z}]"_s << QStringList()
        << QStringList{u"Dock/1:"_s, u"1/4: a c w ? f3"_s};
    // The touched z sits on the second page of folder G, so the folder's cell gets the star. H
    // holds nothing touched and stays plain, as does b.
    QTest::newRow("touched items and the folders holding them")
        << u"dock[a] p[b G{x y|z} H{q}]"_s << QStringList{u"a"_s, u"z"_s}
        << QStringList{u"Dock/1: a*"_s, u"1/4: a f3* f1"_s};
    QTest::newRow("web clip by its identifier") << u"p[c:site c:other]"_s << QStringList{u"site"_s}
                                                << QStringList{u"Dock/1:"_s, u"1/4: c* c"_s};
  }
  void miniPages() {
    QFETCH(QString, layout);
    QFETCH(QStringList, touched);
    QFETCH(QStringList, pages);
    std::unordered_set<std::string> handles;
    for (const QString& handle : touched) {
      handles.insert(handle.toStdString());
    }
    const Draft draft = parseDraft(layout.toStdString());
    QStringList shown;
    // The 4 is the column count for pages, seen as "/4" in the expected lines. The name is
    // qualified because the slot miniPages would hide the function.
    for (const MiniPageSpec& page : velloray::app::miniPages(draft.layout, 4, handles)) {
      shown.append(describe(page));
    }
    QCOMPARE(shown, pages);
  }

  // The empty second argument marks nothing as touched. For a web clip the identifier is the part
  // after "c:", the same text the touched handles use.
  void miniCellNamesItsIcon() {
    const Draft draft = parseDraft("p[a c:site]");
    const MiniCellSpec app = miniCell(draft.layout.pages[0][0], {});
    QCOMPARE(app.identifier, u"a"_s);
    QCOMPARE(app.name, u"a"_s);
    QCOMPARE(miniCell(draft.layout.pages[0][1], {}).identifier, u"site"_s);
  }
};

// The guiless main creates a QCoreApplication, so these tests cannot use widgets or pixmaps. The
// moc include after it is needed because a Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ApplyPanelRulesTests)
#include "ApplyPanelRulesTests.moc"
