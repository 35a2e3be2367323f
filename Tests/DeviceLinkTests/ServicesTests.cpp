/*
 * Runs the SpringBoard and installation proxy clients against a scripted fake device and checks
 * both what they return and what they sent. Each test fills `script`, and `connect()` then builds
 * the fake from it and opens a lockdown session, so script changes must come before `connect()`. A
 * service is started on that session, its coroutines run to completion on `loop`, and the requests
 * the fake recorded are compared afterwards. Services and session have to be closed before
 * `waitUntilAllClosed()` is asked whether a connection was left behind.
 */
#include <gtest/gtest.h>

#include "DeviceLink/Services.h"
#include "FakeDevice.h"
#include "TestLoop.h"

namespace velloray::devicelink {
namespace {

using namespace std::chrono_literals;
using core::PlistValue;
using testing::DeviceScript;
using testing::FakeDevice;
using testing::TestLoop;

const AttachedDevice kDevice{1, "udid-1", "USB"};

// An app entry with nothing but a bundle identifier; the browse tests rely on that being enough
// for the app to be listed.
PlistValue app(const char* bundle) {
  return PlistValue::dictionary({{"CFBundleIdentifier", bundle}});
}

class ServicesTest : public ::testing::Test {
 protected:
  // The session is closed first because its own connection would otherwise still count as open in
  // the check. Some tests have already closed it, so `close()` can run twice on one session. The
  // null checks cover a test that stopped before `connect()` succeeded.
  void TearDown() override {
    if (session)
      session->close();
    if (device) {
      EXPECT_TRUE(device->waitUntilAllClosed());
    }
  }

  // May be called several times in one test; each call replaces both the fake and the session, so
  // the previous pair should be closed by then. The shortened timeouts keep the test of a silent
  // device down to about 100 ms.
  void connect() {
    device.reset();  // one fake at a time: each owns the usbmuxd socket variable
    device = std::make_unique<FakeDevice>(script);
    LinkTimeouts timeouts;
    timeouts.gridMetrics = 100ms;
    timeouts.iconStateSettle = 1ms;
    auto opened = loop.run(LockdownSession::open(kDevice, timeouts));
    ASSERT_TRUE(opened) << opened.error();
    session = *opened;
  }
  // Uses EXPECT rather than ASSERT because GoogleTest's fatal assertions only compile in functions
  // returning void.
  SpringBoardService springBoard() {
    auto started = loop.run(SpringBoardService::start(session));
    EXPECT_TRUE(started) << started.error();
    return std::move(*started);
  }
  InstallationProxyService proxy() {
    auto started = loop.run(InstallationProxyService::start(session));
    EXPECT_TRUE(started) << started.error();
    return std::move(*started);
  }

  // Declared first and so destroyed last: the session was opened on this loop's io_context and
  // must not outlive it.
  TestLoop loop;
  DeviceScript script;
  std::unique_ptr<FakeDevice> device;
  std::shared_ptr<LockdownSession> session;
};

// All five requests share one service channel, so a reply read short or read twice would upset the
// requests after it.
TEST_F(ServicesTest, ReadsTheIconStateMetricsAndIcons) {
  script.iconReplies["com.apple.camera"] =
      PlistValue::dictionary({{"pngData", PlistValue::Data{0x89, 'P', 'N', 'G'}}});
  script.iconReplies["com.apple.gone"] = PlistValue::dictionary({{"Error", "NotFound"}});
  connect();
  auto service = springBoard();
  auto state = loop.run(service.iconState());
  ASSERT_TRUE(state) << state.error();
  // The script sets no icon state here, so the fake answers with its sample state.
  EXPECT_EQ(*state, testing::sampleIconState());
  auto metrics = loop.run(service.iconMetrics());
  ASSERT_TRUE(metrics) << metrics.error();
  EXPECT_EQ(metrics->columns(), 4);
  auto png = loop.run(service.iconPNG("com.apple.camera"));
  ASSERT_TRUE(png);
  EXPECT_EQ(*png, std::optional<Bytes>(Bytes{0x89, 'P', 'N', 'G'}));
  // The first icon has a scripted "Error" reply, the second has no scripted entry. Both must come
  // back as a successful result without a value, not as a failure.
  for (const char* missing : {"com.apple.gone", "com.apple.unknown"}) {
    auto none = loop.run(service.iconPNG(missing));
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(*none, std::nullopt);
  }
  const auto requests = device->springBoardRequests();
  // One state request, one metrics request and three icon requests.
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0],
            PlistValue::dictionary({{"command", "getIconState"}, {"formatVersion", "2"}}));
  EXPECT_EQ(requests[1], PlistValue::dictionary({{"command", "getHomeScreenIconMetrics"}}));
  EXPECT_EQ(requests[2], PlistValue::dictionary(
                             {{"command", "getIconPNGData"}, {"bundleId", "com.apple.camera"}}));
  EXPECT_TRUE(device->serviceEncrypted());
  service.close();
}

TEST_F(ServicesTest, IconStateRepliesOtherThanAnArrayAreTheDevicesError) {
  struct Case {
    const char* name;
    PlistValue reply;
    DeviceLinkError error;
  };
  // Only text under "Error" becomes the detail of the error. A dictionary without that key, or
  // with the number 7 there, falls back to "unexpected reply".
  const Case cases[] = {
      {"DeviceError", PlistValue::dictionary({{"Error", "Busy"}}),
       DeviceLinkError::service("Reading the home screen", "Busy")},
      {"NoError", PlistValue::dictionary({{"iconLists", 1}}),
       DeviceLinkError::service("Reading the home screen", "unexpected reply")},
      {"ErrorNotText", PlistValue::dictionary({{"Error", 7}}),
       DeviceLinkError::service("Reading the home screen", "unexpected reply")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script.iconStateReply = c.reply;
    connect();
    auto service = springBoard();
    auto state = loop.run(service.iconState());
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error(), c.error);
    // Everything is closed inside the round because the next `connect()` destroys this fake; the
    // wait also shows that a failed read leaves no connection open.
    service.close();
    session->close();
    EXPECT_TRUE(device->waitUntilAllClosed());
  }
  // The description joins the operation and the device's detail, here "Reading the home screen"
  // and "Busy".
  EXPECT_EQ(DeviceLinkError::service("Reading the home screen", "Busy").description(),
            "Reading the home screen failed on the device: Busy");
}

TEST_F(ServicesTest, MetricsMustBeADictionaryAndArriveInTime) {
  // An array arrives in time but has the wrong type, so the error is a malformed reply and not a
  // timeout.
  script.metricsReply = PlistValue::array({4, 6});
  connect();
  auto service = springBoard();
  auto metrics = loop.run(service.iconMetrics());
  ASSERT_FALSE(metrics);
  EXPECT_EQ(metrics.error(), DeviceLinkError::malformedReply("grid size"));
  service.close();
  session->close();
  ASSERT_TRUE(device->waitUntilAllClosed());

  // With no reply scripted the request goes unanswered, and the 100 ms `gridMetrics` limit set in
  // `connect()` ends the wait.
  script.metricsReply.reset();
  connect();
  auto silent = springBoard();
  auto late = loop.run(silent.iconMetrics());
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), DeviceLinkError::timedOut("grid size"));
  silent.close();
}

TEST_F(ServicesTest, SetIconStateSendsTheStateAndReadsNothing) {
  connect();
  auto service = springBoard();
  const PlistValue state = PlistValue::dictionary({{"iconLists", PlistValue::array({})}});
  ASSERT_TRUE(loop.run(service.setIconState(state)));
  // The next request on the channel still gets its own reply: nothing was left unread.
  auto read = loop.run(service.iconState());
  ASSERT_TRUE(read) << read.error();
  const auto requests = device->springBoardRequests();
  // Exactly the write and the read that follows it, in that order.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0],
            PlistValue::dictionary({{"command", "setIconState"}, {"iconState", state}}));
  service.close();
}

TEST_F(ServicesTest, BrowseCollectsEveryReplyUntilComplete) {
  // The replies yield a and b, then c, then d. The number 5 and the entry without a bundle
  // identifier are skipped without ending the browse, and the second reply shows that a missing
  // "Status" means more is to come.
  script.browseReplies = {
      PlistValue::dictionary({{"Status", "BusyWithBrowsing"},
                              {"CurrentList", PlistValue::array({app("a"), 5, app("b")})}}),
      PlistValue::dictionary(
          {{"CurrentList",
            PlistValue::array({PlistValue::dictionary({{"CFBundleName", "x"}}), app("c")})}}),
      PlistValue::dictionary(
          {{"Status", "Complete"}, {"CurrentList", PlistValue::array({app("d")})}}),
  };
  connect();
  auto service = proxy();
  auto apps = loop.run(service.installedApps());
  ASSERT_TRUE(apps) << apps.error();
  std::vector<std::string> bundles;
  for (const auto& installed : *apps) bundles.push_back(installed.bundleID);
  EXPECT_EQ(bundles, (std::vector<std::string>{"a", "b", "c", "d"}));
  const PlistValue expected = PlistValue::dictionary(
      {{"Command", "Browse"},
       {"ClientOptions",
        PlistValue::dictionary(
            {{"ApplicationType", "Any"},
             {"ReturnAttributes",
              PlistValue::array({"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleName",
                                 "ApplicationType", "SBAppTags", "LSApplicationLaunchProhibited",
                                 "IsAppClip", "CFBundleShortVersionString",
                                 "CFBundleVersion"})}})}});
  // One request brings all three replies. It is compared whole, so a change to the requested
  // attributes has to be made here too.
  EXPECT_EQ(device->proxyRequests(), std::vector<PlistValue>{expected});
  service.close();
}

TEST_F(ServicesTest, BrowseEndsOnCompleteAndStopsOnAnError) {
  // "Complete" without a "CurrentList" is a valid answer: success with no apps.
  script.browseReplies = {PlistValue::dictionary({{"Status", "Complete"}})};
  connect();
  auto empty = proxy();
  auto none = loop.run(empty.installedApps());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  empty.close();
  session->close();
  ASSERT_TRUE(device->waitUntilAllClosed());

  // The error outranks the "Complete" in the same reply, and app "a" from the earlier reply is
  // dropped: the caller gets the error, not a partial list.
  script.browseReplies = {
      PlistValue::dictionary({{"CurrentList", PlistValue::array({app("a")})}}),
      PlistValue::dictionary({{"Error", "APIInternalError"}, {"Status", "Complete"}})};
  connect();
  auto failing = proxy();
  auto apps = loop.run(failing.installedApps());
  ASSERT_FALSE(apps);
  EXPECT_EQ(apps.error(), DeviceLinkError::service("Listing installed apps", "APIInternalError"));
  failing.close();
}

}  // namespace
}  // namespace velloray::devicelink
