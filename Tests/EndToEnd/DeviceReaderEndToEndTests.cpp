// DeviceReader end to end: listing, identity, snapshots, icons and the errors a device's faults
// produce, each with the sentence the person reads.
#include <set>

#include "DeviceLink/DeviceReader.h"
#include "EndToEndFixture.h"
#include "VellorayCore/AgentTools.h"

namespace velloray::endtoend {
namespace {

using devicelink::DeviceLinkError;

// Uses an inline scenario with one device of each sort: one on the network, one on USB and one not
// attached. Only the second may be listed.
TEST_F(EndToEndTest, ListsOnlyDevicesAttachedByCable) {
  auto scenario = devicesim::parseScenario(R"({"devices": [
    {"udid": "NET-1", "deviceID": 4, "connectionType": "Network"},
    {"udid": "USB-2", "deviceID": 7},
    {"udid": "GONE-3", "deviceID": 9, "attached": false}
  ]})");
  ASSERT_TRUE(scenario);
  start(std::move(*scenario));
  const auto devices = m_reader.attachedDevices();
  ASSERT_TRUE(devices) << devices.error().description();
  ASSERT_EQ(devices->size(), 1u);
  // USB-2 names no connection type in the scenario and is still reported as "USB", so that is the
  // simulator's default. The braces hold the device ID, the UDID and the connection type.
  EXPECT_EQ(devices->front(), (devicelink::AttachedDevice{7, "USB-2", "USB"}));

  m_simulator->control("detach USB-2");
  const auto none = m_reader.attachedDevices();
  // Having no device is an error, not an empty list. The fixture's firstDevice() relies on this
  // when it takes front() of a successful result without checking the size.
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), DeviceLinkError::noDeviceConnected());
  EXPECT_EQ(none.error().description(),
            "No iPhone or iPad found. Plug it in with a cable that carries data, unlock it, and "
            "tap Trust.");
}

TEST_F(EndToEndTest, ReadsTheDevicesIdentityOverTls) {
  start("iphone-ios17.json");
  const auto info = m_reader.info(firstDevice());
  ASSERT_TRUE(info) << info.error().description();
  EXPECT_EQ(info->udid, "00008130-001A2B3C4D5E6F17");
  EXPECT_EQ(info->name, "Simulated iPhone");
  EXPECT_EQ(info->productType, "iPhone16,1");
  EXPECT_EQ(info->productVersion, "17.4.1");
  EXPECT_EQ(info->deviceClass, "iPhone");
}

// What one scenario file must yield when read. The numbers describe the contents of that file, so
// a change to its Dock, pages or apps has to be repeated in kSnapshots.
struct SnapshotCase {
  const char* scenario;
  std::int64_t majorVersion;
  std::size_t dock;
  std::size_t pages;
  std::size_t apps;
  int columns;
};

class SnapshotTest : public EndToEndTest, public ::testing::WithParamInterface<SnapshotCase> {};

TEST_P(SnapshotTest, HoldsLayoutGridAndApps) {
  start(GetParam().scenario);
  const auto snapshot = m_reader.snapshot(firstDevice());
  ASSERT_TRUE(snapshot) << snapshot.error().description();
  // The major version is the leading part of the product version: the iOS 17 iPhone reports
  // "17.4.1" and must give 17 here.
  EXPECT_EQ(snapshot->info.majorVersion(), GetParam().majorVersion);
  EXPECT_EQ(snapshot->layout.dock.size(), GetParam().dock);
  EXPECT_EQ(snapshot->layout.pages.size(), GetParam().pages);
  EXPECT_EQ(snapshot->apps.size(), GetParam().apps);
  EXPECT_EQ(snapshot->metrics.columns(), GetParam().columns);
  // Compares the raw value with the simulator's own copy, so anything dropped or altered on the
  // way through the link shows, even where the parsed layout above has the same counts.
  EXPECT_EQ(snapshot->iconState, m_simulator->device(snapshot->info.udid)->iconState())
      << "the icon state exactly as the device reports it";
}

const SnapshotCase kSnapshots[] = {
    {"iphone-ios15.json", 15, 4, 2, 33, 4},
    {"iphone-ios17.json", 17, 4, 2, 33, 4},
    {"ipad-maximal.json", 17, 6, 15, 500, 6},
};

void PrintTo(const SnapshotCase& value, std::ostream* out) { *out << value.scenario; }

INSTANTIATE_TEST_SUITE_P(Devices, SnapshotTest, ::testing::ValuesIn(kSnapshots),
                         [](const auto& test) {
                           // Turns "ipad-maximal.json" into "ipadmaximal", since test names may
                           // not hold dots or hyphens.
                           std::string name = test.param.scenario;
                           name = name.substr(0, name.find('.'));
                           std::erase(name, '-');
                           return name;
                         });

// The maximal iPad holds two widgets of one kind: each gets its own handle in the agent view, and
// the view proposed back unchanged is accepted whole.
TEST_F(EndToEndTest, EveryItemOfTheMaximalIPadCanBeAddressed) {
  start("ipad-maximal.json");
  const auto snapshot = m_reader.snapshot(firstDevice());
  ASSERT_TRUE(snapshot) << snapshot.error().description();
  using core::AgentTools;
  // The Shelf and library of this draft are left empty, so whatever the view lists comes from the
  // device's layout alone.
  const core::Draft draft{snapshot->layout, {}, {}};
  const nlohmann::json view = AgentTools::describe(draft, snapshot->metrics, {});
  // A multiset keeps repeated ids, which a set would silently merge; the uniqueness check after
  // the loops depends on that.
  std::multiset<std::string> ids;
  nlohmann::json pages = nlohmann::json::array();
  // Rebuilds the pages in the shape a proposal takes while collecting the ids. A plain item
  // shrinks to its id string, and a folder becomes an object with its name under "folder" and the
  // ids of its contents under "items".
  for (const nlohmann::json& page : view["pages"]) {
    nlohmann::json entries = nlohmann::json::array();
    for (const nlohmann::json& entry : page) {
      // Only folders carry "items" in the view. The folder's own id is not collected, because the
      // proposal refers to the folder by name.
      if (entry.contains("items")) {
        nlohmann::json inside = nlohmann::json::array();
        for (const nlohmann::json& item : entry["items"]) {
          ids.insert(item["id"].get<std::string>());
          inside.push_back(item["id"]);
        }
        entries.push_back({{"folder", entry["name"]}, {"items", inside}});
      } else {
        ids.insert(entry["id"].get<std::string>());
        entries.push_back(entry["id"]);
      }
    }
    pages.push_back(std::move(entries));
  }
  EXPECT_EQ(ids.count("widget:com.velloray.sim.app092.widget"), 1u);
  // The second widget of the same kind gets "#2" after the shared handle. Without the suffix both
  // would answer to one id and a proposal could not say which of them it places.
  EXPECT_EQ(ids.count("widget:com.velloray.sim.app092.widget#2"), 1u);
  // The set drops repeats, so the sizes match only if no id occurs twice on the pages or in their
  // folders. Dock ids are not part of this count.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());

  nlohmann::json dock = nlohmann::json::array();
  for (const nlohmann::json& entry : view["dock"]) {
    dock.push_back(entry["id"]);
  }
  const auto proposal =
      AgentTools::propose({{"dock", dock}, {"pages", pages}}, draft, snapshot->metrics);
  ASSERT_TRUE(proposal) << proposal.error().description();
  // An item the proposal failed to name or match would be expected on the Shelf, so an empty list
  // shows that each one found its place again.
  EXPECT_TRUE(proposal->movedToShelf.empty());
}

// Metrics are optional for a snapshot: when the device fails to give them, raw stays empty and
// columns() falls back to 4, while layout and apps are still read.
TEST_F(EndToEndTest, FailingMetricsStillGiveASnapshot) {
  start("metrics-failing.json");
  const auto snapshot = m_reader.snapshot(firstDevice());
  ASSERT_TRUE(snapshot) << snapshot.error().description();
  EXPECT_TRUE(snapshot->metrics.raw.empty());
  EXPECT_EQ(snapshot->metrics.columns(), 4);
  EXPECT_EQ(snapshot->apps.size(), 33u);
}

TEST_F(EndToEndTest, FetchesIconsWithProgressAndSkipsThoseWithoutImage) {
  start("iphone-ios17.json");
  std::vector<std::string> reported;
  // Four icons are asked for and three are expected. The app that is not installed has no image,
  // and it must be left out without failing the whole request.
  const std::vector<std::string> wanted = {"com.apple.camera", "com.example.not-installed",
                                           "com.apple.Maps", "webclip.velloray.guide"};
  // The callback runs once for each icon that arrived, in the order asked for, so the exact
  // comparison of reported below checks both the order and the skipped entry.
  const auto icons = m_reader.icons(
      firstDevice(), wanted, [&](const std::string& identifier, const devicelink::Bytes& png) {
        EXPECT_FALSE(png.empty());
        reported.push_back(identifier);
      });
  ASSERT_TRUE(icons) << icons.error().description();
  EXPECT_EQ(reported, (std::vector<std::string>{"com.apple.camera", "com.apple.Maps",
                                                "webclip.velloray.guide"}));
  ASSERT_EQ(icons->size(), 3u);
  const devicelink::Bytes& camera = icons->at("com.apple.camera");
  // Has to be an ASSERT: the next check reads eight bytes from the start, which would run past the
  // end of a shorter icon.
  ASSERT_GE(camera.size(), 8u);
  // These eight bytes are the signature that opens each PNG file, so this proves that image data
  // came back and not, say, an error text.
  EXPECT_EQ(std::string(camera.begin(), camera.begin() + 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Two apps with the same bytes would mean that replies were mixed up or that one icon was stored
  // under both identifiers.
  EXPECT_NE(icons->at("com.apple.camera"), icons->at("com.apple.Maps"));
}

// Pairs a faulty scenario with both the error value and the full sentence, so a change of wording
// fails the test just as a change of error does.
struct FaultCase {
  const char* scenario;
  DeviceLinkError expected;
  const char* message;  // what the person reads
};

class FaultTest : public EndToEndTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, ReachesThePersonAsItsOwnError) {
  start(GetParam().scenario);
  // The device must still be listed in each of these scenarios, because firstDevice() records a
  // failure of its own otherwise. The fault may only show once the snapshot is read.
  const auto snapshot = m_reader.snapshot(firstDevice());
  ASSERT_FALSE(snapshot);
  EXPECT_EQ(snapshot.error(), GetParam().expected);
  EXPECT_EQ(snapshot.error().description(), GetParam().message);
}

// The text in parentheses of some messages is the detail given to the error, such as "home screen
// layout length", and tells at which step the reading stopped. silent.json takes about two
// seconds, the icon state timeout set in testTimeouts().
const FaultCase kFaults[] = {
    {"no-pair-record.json", DeviceLinkError::notTrusted(),
     "This device doesn't trust this computer yet. Unlock it, tap Trust on its screen and enter "
     "the "
     "passcode. If no prompt appears, unplug and plug it in again."},
    {"locked.json", DeviceLinkError::deviceLocked(),
     "The device is locked. Unlock it and try again."},
    {"trust-pending.json", DeviceLinkError::trustDialogPending(),
     "The device is asking whether to trust this computer. Tap Trust on its screen, then try "
     "again."},
    {"trust-expired.json", DeviceLinkError::trustExpired(),
     "The device no longer trusts this computer. Unplug it, plug it back in and tap Trust again."},
    {"trust-declined.json", DeviceLinkError::trustDeclined(),
     "Trust was declined on the device. Unplug it, plug it back in and tap Trust."},
    {"silent.json", DeviceLinkError::timedOut("home screen layout"),
     "The device didn't answer in time (home screen layout). Check that it is unlocked and "
     "still plugged in."},
    {"drops-connection.json", DeviceLinkError::connectionClosed(),
     "The connection to the device was closed. Check the cable and try again."},
    {"malformed-length.json", DeviceLinkError::malformedReply("home screen layout length"),
     "The device sent something unexpected (home screen layout length)."},
    {"icon-state-error.json",
     DeviceLinkError::service("Reading the home screen", "IconStateUnavailable"),
     "Reading the home screen failed on the device: IconStateUnavailable"},
};

void PrintTo(const FaultCase& value, std::ostream* out) { *out << value.scenario; }

INSTANTIATE_TEST_SUITE_P(Scenarios, FaultTest, ::testing::ValuesIn(kFaults), [](const auto& test) {
  std::string name = test.param.scenario;
  name = name.substr(0, name.find('.'));
  std::erase(name, '-');
  return name;
});

TEST_F(EndToEndTest, OtherDevicesAndTheirFaults) {
  start("non-usb.json");
  const auto devices = m_reader.attachedDevices();
  ASSERT_FALSE(devices);
  EXPECT_EQ(devices.error(), DeviceLinkError::noDeviceConnected());

  // The device locks and unlocks while the application polls it.
  m_simulator.reset();
  // The first simulator had to be released before this call: both use the same socket path, and
  // start() replaces m_simulator only after the new one is already running.
  start("iphone-ios17.json");
  // Looked up once and reused for both reads below, so the same handle has to work again after the
  // unlock without listing the devices anew.
  const auto device = firstDevice();
  m_simulator->control("lock 00008130-001A2B3C4D5E6F17");
  const auto locked = m_reader.info(device);
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error(), DeviceLinkError::deviceLocked());
  m_simulator->control("unlock 00008130-001A2B3C4D5E6F17");
  EXPECT_TRUE(m_reader.info(device));
}

TEST_F(EndToEndTest, NoSimulatorMeansUsbmuxdIsUnavailable) {
  // No start() here on purpose. SetUp has pointed the device link at a socket path in a new, empty
  // folder, so there is nothing to connect to.
  const auto devices = m_reader.attachedDevices();
  ASSERT_FALSE(devices);
  // Only the kind and the opening words are compared, because the text after the colon gives a
  // cause that this test does not pin down.
  EXPECT_EQ(devices.error().kind(), DeviceLinkError::Kind::usbmuxdUnavailable);
  EXPECT_TRUE(
      devices.error().description().starts_with("Can't reach the device service (usbmuxd): "));
}

}  // namespace
}  // namespace velloray::endtoend
