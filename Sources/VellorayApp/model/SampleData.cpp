/*
 * Builds a made-up home screen and App Library to show without a device. Applications found in the
 * system's folders fill the first places of a fixed-length app list, and a built-in table fills
 * the rest. The layout and the library then pick apps from that list by position, so the order of
 * the list and the index ranges used must stay in step. The scan and the lists made from it are
 * cached on first use, while the layout is built anew at each call.
 */
#include "VellorayApp/model/SampleData.h"

#include <QDir>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace velloray::app {

using core::AppIcon;
using core::Folder;
using core::HomeLayout;
using core::Item;
using core::Page;
using core::PlistValue;
using core::Uuid;
using core::WidgetItem;

// Position matters: layoutFrom uses rows 0 to 40 by index and libraryAppsFrom takes those from 41
// on. Moving a row changes where its app appears and which app owns a widget; index 10, Sky, owns
// the first small one.
const SampleData::TableRow SampleData::kTable[kAppCount] = {
    {"sample.calls", "Calls", "phone.fill", 0.36},
    {"sample.browse", "Browse", "safari.fill", 0.58},
    {"sample.chat", "Chat", "bubble.left.fill", 0.38},
    {"sample.tunes", "Tunes", "music.note", 0.97},
    {"sample.snap", "Snap", "camera.fill", 0.0},
    {"sample.album", "Album", "photo.fill", 0.12},
    {"sample.post", "Post", "envelope.fill", 0.6},
    {"sample.days", "Days", "calendar", 0.02},
    {"sample.jot", "Jot", "note.text", 0.14},
    {"sample.todo", "Todo", "checklist", 0.55},
    {"sample.sky", "Sky", "cloud.sun.fill", 0.56},
    {"sample.route", "Route", "map.fill", 0.3},
    {"sample.tick", "Tick", "alarm.fill", 0.08},
    {"sample.dials", "Dials", "gearshape.fill", 0.62},
    {"sample.pulse", "Pulse", "heart.fill", 0.95},
    {"sample.purse", "Purse", "creditcard.fill", 0.75},
    {"sample.shelf", "Shelf", "books.vertical.fill", 0.07},
    {"sample.cast", "Cast", "mic.fill", 0.8},
    {"sample.flick", "Flick", "play.tv.fill", 0.68},
    {"sample.shop", "Shop", "bag.fill", 0.52},
    {"sample.sprout", "Sprout", "leaf.fill", 0.33},
    {"sample.orbit", "Orbit", "globe.americas.fill", 0.6},
    {"sample.ember", "Ember", "flame.fill", 0.04},
    {"sample.bolt", "Bolt", "bolt.fill", 0.15},
    {"sample.paws", "Paws", "pawprint.fill", 0.09},
    {"sample.dice", "Dice", "dice.fill", 0.83},
    {"sample.pad", "Pad", "gamecontroller.fill", 0.72},
    {"sample.puzzle", "Puzzle", "puzzlepiece.fill", 0.45},
    {"sample.draw", "Draw", "paintbrush.pointed.fill", 0.9},
    {"sample.count", "Count", "plus.forwardslash.minus", 0.1},
    {"sample.lingo", "Lingo", "character.bubble.fill", 0.5},
    {"sample.fit", "Fit", "figure.run", 0.28},
    {"sample.sleep", "Sleep", "moon.stars.fill", 0.7},
    {"sample.brew", "Brew", "cup.and.saucer.fill", 0.06},
    {"sample.fork", "Fork", "fork.knife", 0.03},
    {"sample.wing", "Wing", "airplane", 0.57},
    {"sample.ride", "Ride", "car.fill", 0.64},
    {"sample.keys", "Keys", "key.fill", 0.13},
    {"sample.scan", "Scan", "qrcode.viewfinder", 0.48},
    {"sample.files", "Files", "folder.fill", 0.59},
    {"sample.voice", "Voice", "waveform", 0.99},
    {"sample.news", "News", "newspaper.fill", 0.01},
    {"sample.stock", "Stock", "chart.line.uptrend.xyaxis", 0.4},
    {"sample.home", "Home", "house.fill", 0.11},
    {"sample.find", "Find", "location.fill", 0.35},
    {"sample.tips", "Tips", "lightbulb.fill", 0.16},
    {"sample.gift", "Gift", "gift.fill", 0.93},
    {"sample.star", "Star", "star.fill", 0.14},
};

namespace {

// A name's place in this list is its sort rank in findApplications, so names near the front land
// in the Dock and on the first page.
const QStringList kPreferredNames = {
    u"Safari"_s,    u"Messages"_s, u"Mail"_s,      u"Music"_s,   u"Photos"_s, u"Calendar"_s,
    u"Maps"_s,      u"Notes"_s,    u"Reminders"_s, u"Weather"_s, u"Clock"_s,  u"FaceTime"_s,
    u"App Store"_s, u"Podcasts"_s, u"TV"_s,        u"Books"_s,   u"News"_s,   u"Stocks"_s,
};

std::string text(const QString& string) { return string.toStdString(); }

// The id is random, so two layouts built from the same apps share no item ids, and a list that
// syncs by id sees all items as new.
Item appItem(const SampleData::App& app) {
  return AppIcon(Uuid::random(), text(app.identifier), text(app.name));
}

// `owner` is an index into `apps` and must be in range. It also goes into the display identifier,
// so the two small widgets differ: "sample-widget-small-10" and "sample-widget-small-7".
Item widgetItem(const std::string& size, const std::vector<SampleData::App>& apps, int owner) {
  PlistValue::Dictionary raw{
      {"iconType", PlistValue("custom")},
      {"gridSize", PlistValue(size)},
      {"elementType", PlistValue("widget")},
      {"containerBundleIdentifier", PlistValue(text(apps[static_cast<size_t>(owner)].identifier))},
      {"displayIdentifier", PlistValue("sample-widget-" + size + "-" + std::to_string(owner))},
  };
  return WidgetItem(Uuid::random(), std::move(raw));
}

// Both ends are included: 4 to 15 adds twelve apps. The list must reach at least `last`, as
// nothing checks the range.
void appendApps(Page& page, const std::vector<SampleData::App>& apps, int first, int last) {
  for (int i = first; i <= last; ++i) {
    page.push_back(appItem(apps[static_cast<size_t>(i)]));
  }
}

Item folderItem(const std::string& name, const std::vector<SampleData::App>& apps,
                std::initializer_list<int> members) {
  Page items;
  for (int i : members) {
    items.push_back(appItem(apps[static_cast<size_t>(i)]));
  }
  return Folder(Uuid::random(), name, std::move(items));
}

QStringList applicationFolders() {
#ifdef Q_OS_MACOS
  // Order counts, because the first folder holding a given name wins in findApplications.
  return {u"/System/Applications"_s, u"/Applications"_s, u"/System/Applications/Utilities"_s};
#else
  // Other systems keep no application bundles in these places.
  return {};
#endif
}

}  // namespace

const core::GridMetrics& SampleData::metrics() {
  static const core::GridMetrics value(4, 6, 4, 3, 3);
  return value;
}

// Keys are the table's identifiers. Applications found on the system carry "mac:" identifiers and
// have no entry here.
const QHash<QString, SampleData::Art>& SampleData::art() {
  static const QHash<QString, Art> value = [] {
    QHash<QString, Art> table;
    for (const TableRow& row : kTable) {
      table.insert(QString::fromUtf8(row.identifier), Art{QString::fromUtf8(row.symbol), row.hue});
    }
    return table;
  }();
  return value;
}

// The folders are read once, at the first call; applications installed later don't appear until
// the program restarts.
const std::vector<SampleData::MacApp>& SampleData::macApps() {
  // Icons of application bundles come from the platform; without one there are no bundles.
  static const std::vector<MacApp> value =
      findApplications(applicationFolders(), [](const QString&) { return QImage(); });
  return value;
}

const std::vector<SampleData::App>& SampleData::apps() {
  static const std::vector<App> value = appsFrom(macApps());
  return value;
}

const QHash<QString, QImage>& SampleData::macIcons() {
  // An entry shows that the application was found, not that it has a picture: macApps supplies
  // null images. It covers every application found, even those beyond the places in apps().
  static const QHash<QString, QImage> value = [] {
    QHash<QString, QImage> icons;
    for (const MacApp& app : macApps()) {
      icons.insert(app.identifier, app.icon);
    }
    return icons;
  }();
  return value;
}

const std::vector<core::InstalledApp>& SampleData::libraryApps() {
  static const std::vector<core::InstalledApp> value = libraryAppsFrom(apps());
  return value;
}

HomeLayout SampleData::layout() { return layoutFrom(apps()); }

std::vector<SampleData::MacApp> SampleData::findApplications(const QStringList& folders,
                                                             const IconProvider& icon) {
  std::vector<MacApp> found;
  // Duplicates are judged by name, not by path, across all folders.
  QSet<QString> names;
  for (const QString& folder : folders) {
    // Application bundles are directories, so files alone would miss them. A folder that doesn't
    // exist gives an empty list and is passed over.
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The comparison is by character code, so capitals come before small letters whatever the
    // locale, and the result is the same on each run.
    std::sort(entries.begin(), entries.end());  // plain string order
    for (const QString& entry : entries) {
      if (!entry.endsWith(u".app"_s)) {
        continue;
      }
      const QString path = folder + u'/' + entry;
      // Drops the four characters of ".app": "Maps.app" becomes "Maps".
      const QString name = entry.chopped(4);
      if (names.contains(name)) {
        continue;
      }
      names.insert(name);
      found.push_back(MacApp{u"mac:"_s + path, name, icon(path)});
    }
  }
  // Names not in the preferred list all share the rank just past its end: Safari gets 0, Messages
  // 1 and an unlisted name 18.
  const auto rank = [](const MacApp& app) {
    const qsizetype at = kPreferredNames.indexOf(app.name);
    return at < 0 ? kPreferredNames.size() : at;
  };
  // The sort must be stable so that applications of equal rank keep their folder and name order
  // from the scan.
  std::stable_sort(found.begin(), found.end(),
                   [&rank](const MacApp& a, const MacApp& b) { return rank(a) < rank(b); });
  return found;
}

// The result has exactly kAppCount entries whatever was found, which the fixed indices elsewhere
// rely on. With ten applications found, places 0 to 9 are theirs and place 10 takes table row 10,
// not row 0; surplus applications are left out.
std::vector<SampleData::App> SampleData::appsFrom(const std::vector<MacApp>& found) {
  std::vector<App> result;
  const size_t borrowed = std::min<size_t>(kAppCount, found.size());
  for (size_t i = 0; i < borrowed; ++i) {
    result.push_back(App{found[i].identifier, found[i].name});
  }
  for (size_t i = borrowed; i < kAppCount; ++i) {
    result.push_back(
        App{QString::fromUtf8(kTable[i].identifier), QString::fromUtf8(kTable[i].name)});
  }
  return result;
}

std::vector<core::InstalledApp> SampleData::libraryAppsFrom(const std::vector<App>& apps) {
  std::vector<core::InstalledApp> library;
  // The layout uses indices 0 to 40, so starting at 41 keeps an app from being both on the home
  // screen and in this library-only list. Change both together.
  for (size_t i = 41; i < kAppCount; ++i) {
    core::InstalledApp app;
    app.bundleID = text(apps[i].identifier);
    app.name = text(apps[i].name);
    app.type = "User";
    library.push_back(std::move(app));
  }
  return library;
}

// Needs at least 41 apps. Each index from 0 to 40 becomes one icon, in the Dock, on a page or in a
// folder; the widgets reuse indices 10, 7 and 3 as owners without using up those apps.
HomeLayout SampleData::layoutFrom(const std::vector<App>& apps) {
  HomeLayout layout;
  appendApps(layout.dock, apps, 0, 3);

  Page first;
  first.push_back(widgetItem("small", apps, 10));
  first.push_back(widgetItem("small", apps, 7));
  appendApps(first, apps, 4, 15);

  Page second;
  second.push_back(widgetItem("medium", apps, 3));
  appendApps(second, apps, 16, 23);
  // The folder takes 24 to 27, so the app runs on either side stop at 23 and resume at 28.
  // Widening a run without changing the folder would show an app twice.
  second.push_back(folderItem("Play", apps, {24, 25, 26, 27}));
  appendApps(second, apps, 28, 33);

  Page third;
  appendApps(third, apps, 34, 37);
  third.push_back(folderItem("Trips", apps, {38, 39, 40}));

  layout.pages = {std::move(first), std::move(second), std::move(third)};
  return layout;
}

}  // namespace velloray::app
