/*
 * Pins down how loosely typed property-list records become grid figures, app entries and a decoded
 * home screen. The grid, version and app tests feed odd or absent values and expect a default, an
 * empty result or a dropped field, while a snapshot returns an error when its icon state has the
 * wrong shape. The last two tests compare a decoded layout with the installed apps in both
 * directions: installed but not placed, and placed but not installed. No state is shared between
 * tests, and the tables put each row's name into the trace of a failure.
 */
#include <gtest/gtest.h>

#include <limits>

#include "VellorayCore/Device.h"

namespace velloray::core {
namespace {

using P = PlistValue;

// The reported column number may be the columns themselves or the total number of cells. 24 with 6
// rows gives 24 / 6 = 4 columns; 24 with 5 rows does not divide evenly, so the columns fall back
// to 4 while the 5 rows stand; 24 with 1 row falls back to 4 by 6 altogether.
TEST(GridMetricsTest, FiguresFromReportedNumbersWithDefaults) {
  // Converting NaN, or a real as large as 1e30, to an integer is undefined behaviour in C++, so
  // these rows need the value to be checked before it is converted.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    PlistValue::Dictionary raw;
    int columns;
    int rows;
    std::int64_t dockMax;
    // In this table it is true where the column number serves directly as the columns, as with 4,
    // 5.9 or 6.0. A figure derived by division or taken from the default leaves it false, and so
    // does a numeric width of 1024; a width given as text is ignored.
    bool widgetSizesKnown;
  } cases[] = {
      {"nothing reported", {}, 4, 6, 4, false},
      {"total cells over rows",
       {{"homeScreenIconColumns", P(24)}, {"homeScreenIconRows", P(6)}},
       4,
       6,
       4,
       false},
      {"total not a multiple of rows",
       {{"homeScreenIconColumns", P(24)}, {"homeScreenIconRows", P(5)}},
       4,
       5,
       4,
       false},
      {"quotient out of range",
       {{"homeScreenIconColumns", P(24)}, {"homeScreenIconRows", P(1)}},
       4,
       6,
       4,
       false},
      {"rows of zero",
       {{"homeScreenIconColumns", P(24)}, {"homeScreenIconRows", P(0)}},
       4,
       6,
       4,
       false},
      {"real columns", {{"homeScreenIconColumns", P(6.0)}}, 6, 6, 4, true},
      {"real truncated toward zero",
       {{"homeScreenIconColumns", P(5.9)}, {"homeScreenIconRows", P(2.5)}},
       5,
       2,
       4,
       true},
      {"text columns", {{"homeScreenIconColumns", P("6")}}, 4, 6, 4, false},
      {"columns that are not a number", {{"homeScreenIconColumns", P(nan)}}, 4, 6, 4, false},
      {"huge real columns",
       {{"homeScreenIconColumns", P(1e30)}, {"homeScreenIconRows", P(5)}},
       4,
       5,
       4,
       false},
      {"rows out of range",
       {{"homeScreenIconRows", P(13)}, {"homeScreenIconDockMaxCount", P(0)}},
       4,
       6,
       0,
       false},
      {"lowest integer columns",
       {{"homeScreenIconColumns", P(std::numeric_limits<std::int64_t>::min())},
        {"homeScreenIconRows", P(4)}},
       4,
       4,
       4,
       false},
      {"narrow screen",
       {{"homeScreenIconColumns", P(4)}, {"homeScreenWidth", P(430)}},
       4,
       6,
       4,
       true},
      {"wide screen",
       {{"homeScreenIconColumns", P(4)}, {"homeScreenWidth", P(1024.0)}},
       4,
       6,
       4,
       false},
      {"width of text",
       {{"homeScreenIconColumns", P(4)}, {"homeScreenWidth", P("1024")}},
       4,
       6,
       4,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GridMetrics grid(c.raw);
    EXPECT_EQ(grid.columns(), c.columns);
    EXPECT_EQ(grid.rows(), c.rows);
    // The product uses the resolved figures, not the reported total: 24 cells over 5 rows must
    // give 4 * 5 = 20.
    EXPECT_EQ(grid.iconsPerPage(), c.columns * c.rows);
    EXPECT_EQ(grid.dockMaxCount(), c.dockMax);
    EXPECT_EQ(grid.widgetSizesKnown(), c.widgetSizesKnown);
  }
}

TEST(GridMetricsTest, DefaultsAndTheSampleDevicesConstruction) {
  const GridMetrics empty;
  EXPECT_EQ(empty.folderColumns(), 3);
  EXPECT_EQ(empty.folderRows(), 3);
  EXPECT_EQ(empty.maxPages(), 15);
  // The width has no default, so an absent report stays distinguishable from a real number.
  EXPECT_EQ(empty.screenWidth(), std::nullopt);

  // The five numbers equal the defaults, yet the result must differ from an empty GridMetrics:
  // equality tells reported figures from assumed ones. Rebuilding from the raw record must give an
  // equal value, so the raw entries carry everything that equality looks at.
  const GridMetrics sample(4, 6, 4, 3, 3);
  EXPECT_EQ(sample.raw.at("homeScreenIconColumns"), P(4));
  EXPECT_EQ(sample.raw.size(), 5u);
  EXPECT_EQ(sample, GridMetrics(sample.raw));
  EXPECT_NE(sample, empty);
  EXPECT_EQ(GridMetrics({{"homeScreenHeight", P(932)}}).screenHeight(), 932.0);
}

// The first non-empty part between dots counts, and it must be a number as a whole: "..18.0" gives
// 18, but "17b.1" gives 0 instead of 17. The twenty-digit part does not fit in 64 bits and also
// gives 0, so 0 stands for an unknown version.
TEST(DeviceInfoTest, MajorVersion) {
  const struct {
    const char* version;
    std::int64_t major;
  } cases[] = {{"17.4.1", 17},
               {"", 0},
               {"beta", 0},
               {"..18.0", 18},
               {"18", 18},
               {"17b.1", 0},
               {"99999999999999999999.1", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    DeviceInfo info;
    info.productVersion = c.version;
    EXPECT_EQ(info.majorVersion(), c.major);
  }
}

// Either the product type or the device class is enough, even when the other disagrees, and the
// match is case-sensitive. The extra parentheses keep the preprocessor from splitting the braced
// list at its commas into several macro arguments.
TEST(DeviceInfoTest, IsPad) {
  EXPECT_TRUE((DeviceInfo{"u", "n", "iPad13,4", "17.0", "iPhone"}.isPad()));
  EXPECT_TRUE((DeviceInfo{"u", "n", "J517AP", "17.0", "iPad"}.isPad()));
  EXPECT_FALSE((DeviceInfo{"u", "n", "iPhone15,2", "17.0", "iPhone"}.isPad()));
  EXPECT_FALSE((DeviceInfo{"u", "n", "ipad", "17.0", "ipad"}.isPad()));
}

TEST(InstalledAppTest, FromRecord) {
  // The identifier is the one field a record cannot do without: if it is missing or not text,
  // there is no app at all.
  EXPECT_EQ(InstalledApp::fromRecord({{"CFBundleIdentifier", P(5)}}), std::nullopt);
  EXPECT_EQ(InstalledApp::fromRecord({{"CFBundleName", P("x")}}), std::nullopt);

  const auto bare = InstalledApp::fromRecord({{"CFBundleIdentifier", P("com.a")}});
  ASSERT_TRUE(bare);
  // Without any name key the identifier doubles as the name, so an entry still has something to
  // show.
  EXPECT_EQ(*bare, (InstalledApp{"com.a", "com.a", "", {}, false, false}));

  // Values of the wrong type are passed over one by one without rejecting the record. The numeric
  // display name gives way to "Bee", the 3 among the tags is dropped, and the integer 1 does not
  // count as a true flag, unlike the real boolean.
  const auto full = InstalledApp::fromRecord({
      {"CFBundleIdentifier", P("com.b")},
      {"CFBundleDisplayName", P(1)},
      {"CFBundleName", P("Bee")},
      {"ApplicationType", P("User")},
      {"SBAppTags", P::array({"hidden", 3, "x"})},
      {"LSApplicationLaunchProhibited", P(1)},
      {"IsAppClip", P(true)},
  });
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, (InstalledApp{"com.b", "Bee", "User", {"hidden", "x"}, false, true}));
  EXPECT_TRUE(full->isHidden());
  // When both names are text, the display name wins over the bundle name.
  EXPECT_EQ(InstalledApp::fromRecord({{"CFBundleIdentifier", P("c")},
                                      {"CFBundleDisplayName", P("Display")},
                                      {"CFBundleName", P("Short")}})
                ->name,
            "Display");
}

// The slash appears only when both parts are present, so a lone build or short version stands by
// itself. A numeric build is treated as absent.
TEST(InstalledAppTest, VersionJoinsWhatTheDeviceReports) {
  struct Case {
    const char* name;
    PlistValue::Dictionary extra;
    std::string version;
  };
  const Case kCases[] = {
      {"Neither", {}, ""},
      {"Both",
       {{"CFBundleShortVersionString", P("2.3")}, {"CFBundleVersion", P("145")}},
       "2.3/145"},
      {"BuildOnly", {{"CFBundleVersion", P("145")}}, "145"},
      {"ShortOnly", {{"CFBundleShortVersionString", P("2.3")}}, "2.3"},
      {"NotText", {{"CFBundleVersion", P(145)}}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PlistValue::Dictionary record = c.extra;
    // The identifier has to be added before decoding, because the result is dereferenced below
    // without a check and would be empty without it.
    record.insert({"CFBundleIdentifier", P("com.a")});
    EXPECT_EQ(InstalledApp::fromRecord(record)->version, c.version);
  }
}

TEST(DeviceSnapshotTest, DecodesTheIconStateOrFails) {
  const DeviceInfo info{"udid", "Phone", "iPhone15,2", "17.4", "iPhone"};
  // The first inner list is the Dock, so this state holds one Dock item and no pages. The snapshot
  // keeps the raw icon state beside the decoded layout.
  auto snapshot = DeviceSnapshot::make(info, P::array({P::array({"a"})}), GridMetrics(), {});
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->layout.dock.size(), 1u);
  EXPECT_EQ(snapshot->iconState, P::array({P::array({"a"})}));

  auto bad = DeviceSnapshot::make(info, P("x"), GridMetrics(), {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(),
            PlistError::unexpectedShape("icon state is neither a list nor a dictionary"));
}

// An installed app is left out if it is in the Dock, inside a folder, tagged hidden, or is
// com.apple.webapp. An icon with two identifiers is matched by its display identifier, which is
// why com.display.only counts as placed.
TEST(AppLibraryTest, LibraryOnlyKeepsUnplacedVisibleAppsSortedByIdentifier) {
  const auto app = [](const char* id, std::vector<std::string> tags = {}) {
    return InstalledApp{id, id, "User", std::move(tags), false, false};
  };
  auto layout = HomeLayout::fromIconState(P::array({
      P::array({"com.on.page"}),
      P::array({P::dictionary({{"iconLists", P::array({P::array({"com.in.folder"})})}}),
                P::dictionary({{"displayIdentifier", "com.display.only"},
                               {"bundleIdentifier", "com.other"}})}),
  }));
  ASSERT_TRUE(layout);
  const std::vector<InstalledApp> installed = {
      app("com.z.system"),     app("com.on.page"),
      app("com.in.folder"),    app("com.hidden", {"hidden"}),
      app("com.apple.webapp"), app("com.display.only"),
      app("com.B.upper"),      app("com.a.lower"),
  };
  std::vector<std::string> ids;
  for (const auto& entry : AppLibrary::libraryOnly(installed, *layout)) {
    ids.push_back(entry.bundleID);
  }
  // The order compares characters by code, so the upper-case B sorts ahead of the lower-case a.
  EXPECT_EQ(ids, (std::vector<std::string>{"com.B.upper", "com.a.lower", "com.z.system"}));
}

TEST(AppLibraryTest, NotInstalledNamesPlacedAppsTheDeviceLacksOnceInLayoutOrder) {
  auto layout = HomeLayout::fromIconState(P::array({
      P::array({"com.gone.dock", "com.kept"}),
      P::array(
          {P::dictionary({{"displayName", "Tools"},
                          {"iconLists", P::array({P::array({"com.gone.folder", "com.kept"})})}}),
           P::dictionary(
               {{"displayIdentifier", "com.display.only"}, {"bundleIdentifier", "com.other"}}),
           P::dictionary({{"bundleIdentifier", "com.gone.named"}, {"displayName", "Maps+"}}),
           "com.gone.dock"}),
  }));
  ASSERT_TRUE(layout);
  const std::vector<InstalledApp> installed = {{"com.kept", "Kept", "User", {}, false, false},
                                               {"com.display.only", "D", "User", {}, false, false}};
  std::vector<std::string> names;
  for (const AppIcon* icon : AppLibrary::notInstalled(*layout, installed)) {
    names.push_back(icon->displayName());
  }
  // An icon without a display name shows its identifier; the one that has a name shows "Maps+".
  EXPECT_EQ(names, (std::vector<std::string>{"com.gone.dock", "com.gone.folder", "Maps+"}));
  EXPECT_TRUE(AppLibrary::notInstalled(HomeLayout{}, {}).empty());
}

}  // namespace
}  // namespace velloray::core
