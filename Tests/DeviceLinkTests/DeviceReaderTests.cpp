/*
 * Runs the device reading calls end to end against a scripted FakeDevice. A test adjusts the
 * script, starts the fake, makes one call and then checks both the result and what the fake saw.
 * The coroutine calls of DeviceReader are driven by the fixture's TestLoop, while
 * USBHomeScreenDevice and BlockingDeviceReader are called directly and do their work on an
 * EventLoop of their own. Nearly every test ends by waiting for all connections to close, because
 * success, failure and cancellation must all release what they opened.
 */
#include <gtest/gtest.h>

#include <thread>

#include "DeviceLink/DeviceReader.h"
#include "FakeDevice.h"
#include "TestLoop.h"

namespace velloray::devicelink {
namespace {

using namespace std::chrono_literals;
using core::PlistValue;
using testing::DeviceScript;
using testing::FakeDevice;
using testing::TestLoop;

// Has to match the first entry of the default script's device list: DeviceID 1, "udid-1" and
// "USB".
const AttachedDevice kDevice{1, "udid-1", "USB"};

// Wraps bytes in the shape of an icon reply. They need not form a real image, and an empty list
// stands for a reply that has the key but no picture.
PlistValue png(std::initializer_list<std::uint8_t> bytes) {
  return PlistValue::dictionary({{"pngData", PlistValue::Data(bytes)}});
}

class DeviceReaderTest : public ::testing::Test {
 protected:
  // Shortens the waits that tests here run into on purpose, so a silent device costs about 100 ms.
  // Fields not set keep the defaults of LinkTimeouts.
  LinkTimeouts timeouts() {
    LinkTimeouts t;
    t.gridMetrics = 100ms;
    t.iconImage = 100ms;
    t.iconStateSettle = 1ms;
    return t;
  }

  TestLoop loop;
  // Edit this before constructing FakeDevice, which takes the script by value; later changes do
  // not reach a running fake.
  DeviceScript script;
};

TEST_F(DeviceReaderTest, AttachedDevicesAreTheCabledOnes) {
  // Adds a second entry that differs in its connection type, "Network", which is what must keep it
  // out of the result.
  script.deviceList.push_back(PlistValue::dictionary(
      {{"Properties",
        PlistValue::dictionary(
            {{"DeviceID", 2}, {"SerialNumber", "udid-wifi"}, {"ConnectionType", "Network"}})}}));
  {
    // Scoped so that this fake is gone before another one starts with the changed list.
    FakeDevice device(script);
    auto devices = loop.run(DeviceReader::attachedDevices());
    ASSERT_TRUE(devices) << devices.error();
    EXPECT_EQ(*devices, std::vector<AttachedDevice>{kDevice});
    EXPECT_TRUE(device.waitUntilAllClosed());
  }
  // Removes the cabled entry. The list is still not empty, yet a device reachable only over the
  // network has to count as none connected.
  script.deviceList.erase(script.deviceList.begin());
  FakeDevice device(script);
  auto none = loop.run(DeviceReader::attachedDevices());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), DeviceLinkError::noDeviceConnected());
}

TEST_F(DeviceReaderTest, InfoOpensAndClosesASession) {
  FakeDevice device(script);
  auto info = loop.run(DeviceReader::info(kDevice, timeouts()));
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->name, "Test iPhone");
  EXPECT_TRUE(device.waitUntilAllClosed());
}

// Each checked value comes from a different part of the default script: the version from lockdown,
// the icon state and metrics from SpringBoard, and the app from the installation proxy.
TEST_F(DeviceReaderTest, SnapshotReadsEverythingAndClosesEverything) {
  FakeDevice device(script);
  auto snapshot = loop.run(DeviceReader::snapshot(kDevice, timeouts()));
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_EQ(snapshot->info.productVersion, "17.4.1");
  EXPECT_EQ(snapshot->iconState, testing::sampleIconState());
  EXPECT_EQ(snapshot->metrics.raw.count("homeScreenIconColumns"), 1u);
  ASSERT_EQ(snapshot->apps.size(), 1u);
  EXPECT_EQ(snapshot->apps[0].name, "Camera");
  EXPECT_TRUE(device.waitUntilAllClosed());
}

// Grid metrics are optional. Without a reply the 100 ms gridMetrics limit ends the wait, and an
// array in place of a dictionary is unusable at once; in both cases the snapshot carries empty
// metrics and still lists the app.
TEST_F(DeviceReaderTest, SnapshotGoesOnWithoutMetrics) {
  for (bool silent : {true, false}) {
    SCOPED_TRACE(silent ? "silent" : "array");
    DeviceScript changed = script;
    if (silent) {
      // With no reply set, the fake reads the metrics request and writes nothing back.
      changed.metricsReply.reset();
    } else {
      changed.metricsReply = PlistValue::array({1});
    }
    FakeDevice device(changed);
    auto snapshot = loop.run(DeviceReader::snapshot(kDevice, timeouts()));
    ASSERT_TRUE(snapshot) << snapshot.error();
    EXPECT_TRUE(snapshot->metrics.raw.empty());
    EXPECT_EQ(snapshot->apps.size(), 1u);
    EXPECT_TRUE(device.waitUntilAllClosed());
  }
}

// The rows break different steps: starting the session, reading the icon state, connecting to the
// proxy port and listing the apps. Unlike missing metrics, each of these fails the whole snapshot.
TEST_F(DeviceReaderTest, SnapshotFailuresCloseWhateverWasOpened) {
  struct Case {
    const char* name;
    std::function<void(DeviceScript&)> change;
    DeviceLinkError error;
  };
  const Case cases[] = {
      {"Locked", [](DeviceScript& s) { s.lockdownErrors["StartSession"] = "PasswordProtected"; },
       DeviceLinkError::deviceLocked()},
      {"IconStateRefused",
       [](DeviceScript& s) {
         s.iconStateReply = PlistValue::dictionary({{"Error", "Busy"}});
       },
       DeviceLinkError::service("Reading the home screen", "Busy")},
      {"ProxyRefused", [](DeviceScript& s) { s.refusedPorts[testing::kInstallationProxyPort] = 1; },
       DeviceLinkError::connectionRefused(testing::kInstallationProxyPort, 1)},
      {"AppListRefused",
       [](DeviceScript& s) {
         s.browseReplies = {PlistValue::dictionary({{"Error", "Denied"}})};
       },
       DeviceLinkError::service("Listing installed apps", "Denied")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy per row keeps one row's fault from leaking into the next.
    DeviceScript changed = script;
    c.change(changed);
    FakeDevice device(changed);
    auto snapshot = loop.run(DeviceReader::snapshot(kDevice, timeouts()));
    ASSERT_FALSE(snapshot);
    EXPECT_EQ(snapshot.error(), c.error);
    EXPECT_TRUE(device.waitUntilAllClosed()) << device.openConnections() << " left open";
  }
}

// Four identifiers go in, with "a" twice. "b" has empty data and "c" an error reply; both are left
// out without failing the call. The repeat is fetched and reported again, giving four requests and
// two callbacks but a single map entry.
TEST_F(DeviceReaderTest, IconsKeepTheNonEmptyOnesAndReportEachOnce) {
  script.iconReplies["a"] = png({1, 2});
  script.iconReplies["b"] = png({});
  script.iconReplies["c"] = PlistValue::dictionary({{"Error", "NoIcon"}});
  FakeDevice device(script);
  std::vector<std::string> reported;
  auto icons = loop.run(DeviceReader::icons(
      kDevice, {"a", "b", "c", "a"},
      [&](const std::string& identifier, const Bytes&) { reported.push_back(identifier); },
      timeouts()));
  ASSERT_TRUE(icons) << icons.error();
  EXPECT_EQ(*icons, (IconImages{{"a", Bytes{1, 2}}}));
  EXPECT_EQ(reported, (std::vector<std::string>{"a", "a"}));
  EXPECT_EQ(device.springBoardRequests().size(), 4u);
  EXPECT_TRUE(device.waitUntilAllClosed());
}

TEST_F(DeviceReaderTest, IconsWithNothingToFetchStillOpenAndClose) {
  FakeDevice device(script);
  // No callback is passed either, which works because there is no icon to report.
  auto icons = loop.run(DeviceReader::icons(kDevice, {}, {}, timeouts()));
  ASSERT_TRUE(icons);
  EXPECT_TRUE(icons->empty());
  EXPECT_TRUE(device.springBoardRequests().empty());
  EXPECT_TRUE(device.waitUntilAllClosed());
  EXPECT_TRUE(device.serviceEncrypted());  // SpringBoard was started
}

// A missing answer is treated differently from an error reply: "a" has already been reported
// through the callback, but the returned result holds only the timeout and not the icons fetched
// so far.
TEST_F(DeviceReaderTest, AnIconTimeoutFailsTheWholeCall) {
  script.iconReplies["a"] = png({1});
  script.iconReplies["slow"] = PlistValue("silent");
  FakeDevice device(script);
  std::vector<std::string> reported;
  auto icons = loop.run(DeviceReader::icons(
      kDevice, {"a", "slow", "b"},
      [&](const std::string& identifier, const Bytes&) { reported.push_back(identifier); },
      timeouts()));
  ASSERT_FALSE(icons);
  EXPECT_EQ(icons.error(), DeviceLinkError::timedOut("icon image"));
  EXPECT_EQ(reported, std::vector<std::string>{"a"});
  EXPECT_TRUE(device.waitUntilAllClosed());
}

TEST_F(DeviceReaderTest, TheHomeScreenDeviceReadsAndWritesThroughItsOwnSessions) {
  FakeDevice device(script);
  // Declared before the home screen device that uses it, so it is destroyed after it.
  EventLoop deviceLoop;
  USBHomeScreenDevice home(kDevice, timeouts(), deviceLoop);
  auto state = home.readIconState({});
  ASSERT_TRUE(state) << state.error().message;
  EXPECT_EQ(*state, testing::sampleIconState());
  EXPECT_TRUE(device.waitUntilAllClosed());

  // The fake records setIconState but sends no reply to it, so a successful write cannot depend on
  // an acknowledgement.
  ASSERT_TRUE(home.writeIconState(*state, {}));
  EXPECT_TRUE(device.waitUntilAllClosed());
  EXPECT_EQ(device.springBoardRequests().back(),
            PlistValue::dictionary({{"command", "setIconState"}, {"iconState", *state}}));
}

// The typed link error does not cross this interface. Callers get the kind "link" and the finished
// sentence as text.
TEST_F(DeviceReaderTest, TheHomeScreenDeviceReportsTheLinkSentence) {
  script.lockdownErrors["StartSession"] = "PasswordProtected";
  FakeDevice device(script);
  EventLoop deviceLoop;
  USBHomeScreenDevice home(kDevice, timeouts(), deviceLoop);
  auto state = home.readIconState({});
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error(), (core::DeviceError{core::DeviceError::Kind::link,
                                              "The device is locked. Unlock it and try again."}));
  EXPECT_TRUE(device.waitUntilAllClosed());
}

TEST_F(DeviceReaderTest, AStopRequestCancelsTheWaitAndTheDeviceWork) {
  script.lockdownSilent = true;  // the device never answers lockdown
  FakeDevice device(script);
  EventLoop deviceLoop;
  USBHomeScreenDevice home(kDevice, LinkTimeouts{}, deviceLoop);
  std::stop_source stop;
  // The write below blocks this thread, so the stop has to come from another one. Waiting for the
  // first lockdown request makes sure it arrives in the middle of the work and not before the
  // start.
  std::thread stopper([&] {
    while (device.lockdownRequests().empty()) std::this_thread::yield();
    stop.request_stop();
  });
  auto written = home.writeIconState(testing::sampleIconState(), stop.get_token());
  stopper.join();
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), core::DeviceError::cancelled());
  // Cancelled, not left to its 20-second timeout: the session's tunnel closes at once.
  EXPECT_TRUE(device.waitUntilAllClosed());
  // The stop came before any command reached SpringBoard, so the layout was never sent.
  EXPECT_TRUE(device.springBoardRequests().empty());
}

// No TestLoop is needed: the calls return finished results to the calling thread, and the device
// found by the first call is passed straight to the second.
TEST(BlockingDeviceReaderTest, RunsOnTheLoopForAWorkerThread) {
  DeviceScript script;
  FakeDevice device(script);
  EventLoop deviceLoop;
  BlockingDeviceReader reader(LinkTimeouts{}, deviceLoop);
  auto devices = reader.attachedDevices();
  ASSERT_TRUE(devices) << devices.error();
  auto info = reader.info(devices->front());
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->deviceClass, "iPhone");
  EXPECT_TRUE(device.waitUntilAllClosed());
}

}  // namespace
}  // namespace velloray::devicelink
