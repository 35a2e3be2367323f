/*
 * Checks the built-in sample: its list of apps, the home screen made from it and the apps left
 * over for the library. findApplications() collects installed applications, appsFrom() puts those
 * first and fills up from the table to 48, and libraryAppsFrom() takes the end of that list. The
 * tests of exact names count on a system with nothing to borrow; the last two feed made-up
 * applications or a temporary folder to single stages, so what is installed plays no part.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <set>

#include "VellorayApp/model/SampleData.h"

using namespace Qt::StringLiterals;
using velloray::app::SampleData;
using velloray::core::HomeLayout;
using velloray::core::Item;

namespace {

QStringList names(const std::vector<Item>& items) {
  QStringList result;
  for (const Item& item : items) {
    result.append(QString::fromStdString(item.displayName()));
  }
  return result;
}

std::vector<SampleData::MacApp> fakeApplications(int count) {
  std::vector<SampleData::MacApp> found;
  for (int i = 0; i < count; ++i) {
    found.push_back({u"mac:/Applications/App%1.app"_s.arg(i), u"App%1"_s.arg(i), QImage()});
  }
  return found;
}

}  // namespace

class SampleDataTests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void withoutApplicationsTheSampleIsExactlyTheTable() {
    // This system has no application bundles, so nothing is borrowed.
    QVERIFY(SampleData::macApps().empty());
    QVERIFY(SampleData::macIcons().isEmpty());
    const auto& apps = SampleData::apps();
    QCOMPARE(apps.size(), size_t{48});
    // Goes row by row, so the order counts as well as the contents; this holds only because
    // nothing was borrowed.
    for (size_t i = 0; i < apps.size(); ++i) {
      QCOMPARE(apps[i].identifier, QString::fromUtf8(SampleData::kTable[i].identifier));
      QCOMPARE(apps[i].name, QString::fromUtf8(SampleData::kTable[i].name));
    }
    QCOMPARE(apps.front().identifier, u"sample.calls"_s);
    QCOMPARE(apps.back().identifier, u"sample.star"_s);
    // Art is looked up by identifier, so 48 entries for 48 apps also mean that no two share one.
    QCOMPARE(SampleData::art().size(), 48);
    QCOMPARE(SampleData::art().value(u"sample.tunes"_s).symbol, u"music.note"_s);
    QCOMPARE(SampleData::art().value(u"sample.tunes"_s).hue, 0.97);
    QCOMPARE(SampleData::art().value(u"sample.count"_s).symbol, u"plus.forwardslash.minus"_s);

    const HomeLayout layout = SampleData::layout();
    QCOMPARE(names(layout.dock), (QStringList{u"Calls"_s, u"Browse"_s, u"Chat"_s, u"Tunes"_s}));
    QStringList library;
    for (const auto& app : SampleData::libraryApps()) {
      library.append(QString::fromStdString(app.name));
      QCOMPARE(app.type, std::string("User"));
      QVERIFY(!app.launchProhibited && !app.isAppClip && app.tags.empty());
    }
    QCOMPARE(library, (QStringList{u"News"_s, u"Stock"_s, u"Home"_s, u"Find"_s, u"Tips"_s,
                                   u"Gift"_s, u"Star"_s}));
  }

  void theLayoutHasThePagesWidgetsAndFolders() {
    const HomeLayout layout = SampleData::layout();
    // With the folders opened, the shares come to the full list: 4 in the dock, 12 on page 1, 8 +
    // 4 + 6 = 18 on page 2, 4 + 3 = 7 on page 3 and 7 in the library make 48.
    QCOMPARE(layout.pages.size(), size_t{3});
    QCOMPARE(layout.pages[0].size(), size_t{14});  // two widgets and apps 4 to 15
    QCOMPARE(layout.pages[1].size(), size_t{16});  // a widget, 8 apps, "Play", 6 apps
    QCOMPARE(layout.pages[2].size(), size_t{5});   // 4 apps and "Trips"

    const auto* first = layout.pages[0][0].widget();
    QVERIFY(first != nullptr);
    QCOMPARE(first->raw.at("iconType").stringValue(), std::optional<std::string>("custom"));
    QCOMPARE(first->raw.at("gridSize").stringValue(), std::optional<std::string>("small"));
    QCOMPARE(first->raw.at("elementType").stringValue(), std::optional<std::string>("widget"));
    QCOMPARE(first->raw.at("containerBundleIdentifier").stringValue(),
             std::optional<std::string>("sample.sky"));
    QCOMPARE(first->raw.at("displayIdentifier").stringValue(),
             std::optional<std::string>("sample-widget-small-10"));
    QCOMPARE(layout.pages[0][1].widget()->ownerBundleID(),
             std::optional<std::string>("sample.days"));
    const auto* medium = layout.pages[1][0].widget();
    QVERIFY(medium != nullptr);
    QCOMPARE(medium->raw.at("displayIdentifier").stringValue(),
             std::optional<std::string>("sample-widget-medium-3"));
    QCOMPARE(QString::fromStdString(layout.pages[0][2].displayName()), u"Snap"_s);
    QCOMPARE(QString::fromStdString(layout.pages[0][13].displayName()), u"Purse"_s);

    // The widget is at 0 and eight apps fill 1 to 8, which puts the folder at 9; the six apps
    // after it end at 15.
    const auto* play = layout.pages[1][9].folder();
    QVERIFY(play != nullptr);
    QCOMPARE(play->name(), std::string("Play"));
    QStringList inPlay;
    for (const Item* item : play->items()) {
      inPlay.append(QString::fromStdString(item->displayName()));
    }
    QCOMPARE(inPlay, (QStringList{u"Paws"_s, u"Dice"_s, u"Pad"_s, u"Puzzle"_s}));
    QCOMPARE(QString::fromStdString(layout.pages[1][15].displayName()), u"Brew"_s);
    const auto* trips = layout.pages[2][4].folder();
    QVERIFY(trips != nullptr);
    QCOMPARE(trips->name(), std::string("Trips"));
    QCOMPARE(trips->items().size(), size_t{3});
    QCOMPARE(QString::fromStdString(trips->items()[2]->displayName()), u"Voice"_s);

    const auto* app = layout.dock[0].app();
    QCOMPARE(app->bundleID(), std::string("sample.calls"));
  }

  void everyLayoutHasFreshIdsAndTheSameContent() {
    const HomeLayout a = SampleData::layout();
    const HomeLayout b = SampleData::layout();
    // The payloads must be equal although the ids below must all differ, so an id can't be part of
    // the payload.
    QCOMPARE(a.listPayload(), b.listPayload());
    std::set<velloray::core::Uuid> ids;
    for (const HomeLayout* layout : {&a, &b}) {
      for (const Item* item : layout->allItems()) {
        // insert() reports false for an id already in the set, so one set over both layouts
        // catches a repeat within a layout as well as between the two.
        QVERIFY(ids.insert(item->id()).second);
      }
    }
  }

  void borrowedApplicationsComeFirst_data() {
    QTest::addColumn<int>("found");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("none") << 0 << u"sample.calls"_s << u"sample.star"_s;
    // Five borrowed apps replace table rows 0 to 4 and rows 5 to 47 follow, so the last is still
    // the table's.
    QTest::newRow("five") << 5 << u"mac:/Applications/App0.app"_s << u"sample.star"_s;
    // The list stops at 48, so App48 and App49 are dropped.
    QTest::newRow("fifty") << 50 << u"mac:/Applications/App0.app"_s
                           << u"mac:/Applications/App47.app"_s;
  }

  void borrowedApplicationsComeFirst() {
    QFETCH(int, found);
    QFETCH(QString, first);
    QFETCH(QString, last);
    const auto apps = SampleData::appsFrom(fakeApplications(found));
    QCOMPARE(apps.size(), size_t{48});
    QCOMPARE(apps.front().identifier, first);
    QCOMPARE(apps.back().identifier, last);
    if (found == 5) {
      // The table carries on from the row after the borrowed ones.
      QCOMPARE(apps[5].identifier, u"sample.album"_s);
    }
    const auto library = SampleData::libraryAppsFrom(apps);
    // The dock and pages use up 41 apps, so the library starts at index 41 and holds 48 - 41 = 7.
    QCOMPARE(QString::fromStdString(library.front().bundleID), apps[41].identifier);
  }

  void scanningFindsApplicationsOnceByNameInPreferredOrder() {
    QTemporaryDir root;
    const QString system = root.filePath(u"System"_s);
    const QString user = root.filePath(u"Applications"_s);
    for (const QString& path :
         {system + u"/Zed.app"_s, system + u"/Mail.app"_s, system + u"/Safari.app"_s,
          system + u"/notes.txt"_s, user + u"/Mail.app"_s, user + u"/Able.app"_s}) {
      // Each path becomes a folder, notes.txt too, so being a folder is not enough to count as an
      // application.
      QVERIFY(QDir().mkpath(path));
    }
    QStringList asked;
    // System comes before Applications, so its Mail is the one kept. The missing folder was never
    // created and must simply add nothing.
    const auto found = SampleData::findApplications({system, root.filePath(u"missing"_s), user},
                                                    [&asked](const QString& path) {
                                                      asked.append(path);
                                                      return QImage();
                                                    });
    QStringList foundNames;
    for (const auto& app : found) {
      foundNames.append(app.name);
    }
    // Preferred names first (Safari, then Mail), then the others in discovery order; the
    // second "Mail" is skipped.
    QCOMPARE(foundNames, (QStringList{u"Safari"_s, u"Mail"_s, u"Zed"_s, u"Able"_s}));
    QCOMPARE(found[1].identifier, u"mac:"_s + system + u"/Mail.app"_s);
    // Icons are asked for only for applications that are kept: six paths, less notes.txt and the
    // second Mail, leave 4.
    QCOMPARE(asked.size(), 4);
  }
};

QTEST_GUILESS_MAIN(SampleDataTests)
#include "SampleDataTests.moc"
