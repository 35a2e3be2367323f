/*
 * Tests LockdownSession against a FakeDevice: how it opens, reads values, starts services, fails
 * and closes. Each test edits the DeviceScript first, because FakeDevice takes its own copy, then
 * opens a session through the TestLoop. It then compares the outcome with what the device
 * recorded, such as the exact request dictionaries and whether TLS was used. Most tests finish by
 * waiting for the client to close all its connections, which catches tunnels leaked on success and
 * failure paths alike.
 */
#include <gtest/gtest.h>

#include "DeviceLink/Lockdown.h"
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

class LockdownTest : public ::testing::Test {
 protected:
  // The 200 ms reply limit is what ends the Silent case quickly. The handshake gets a longer limit
  // because a real TLS exchange runs in that time.
  LinkTimeouts quick() {
    LinkTimeouts timeouts;
    timeouts.lockdownReply = 200ms;
    timeouts.tlsHandshake = 2s;
    return timeouts;
  }

  // The device is not read, but asking for it makes sure one is alive: its server publishes the
  // socket path in the environment when it is constructed.
  core::Result<std::shared_ptr<LockdownSession>, DeviceLinkError> open(FakeDevice& device) {
    (void)device;
    return loop.run(LockdownSession::open(kDevice, quick()));
  }

  // A request without a string under "Request" is listed as "?", so it still takes its place and
  // shows up in an order comparison.
  std::vector<std::string> requestNames(FakeDevice& device) {
    std::vector<std::string> names;
    for (const PlistValue& request : device.lockdownRequests()) {
      names.push_back(request["Request"] ? request["Request"]->stringValue().value_or("?") : "?");
    }
    return names;
  }

  TestLoop loop;
  DeviceScript script;
};

// Pins the whole opening conversation: the order of the requests, the exact content of each, the
// certificates presented and the connections left behind.
TEST_F(LockdownTest, OpensWithTheStartSequenceAndTLS) {
  FakeDevice device(script);
  auto session = open(device);
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ((*session)->info(),
            (core::DeviceInfo{"udid-1", "Test iPhone", "iPhone15,2", "17.4.1", "iPhone"}));
  // The four GetValue requests fill name, product type, version and class. The first field of the
  // info, "udid-1", matches the identifier in kDevice and needs no request.
  EXPECT_EQ(requestNames(device), (std::vector<std::string>{"QueryType", "StartSession", "GetValue",
                                                            "GetValue", "GetValue", "GetValue"}));
  const auto requests = device.lockdownRequests();
  for (const PlistValue& request : requests) EXPECT_EQ(*request["Label"], PlistValue("Velloray"));
  // Whole dictionaries are compared, so an extra key in a request fails the test just as a missing
  // one does.
  EXPECT_EQ(requests[0], PlistValue::dictionary({{"Label", "Velloray"}, {"Request", "QueryType"}}));
  EXPECT_EQ(requests[1], PlistValue::dictionary({{"Label", "Velloray"},
                                                 {"Request", "StartSession"},
                                                 {"HostID", "HOST-ID"},
                                                 {"SystemBUID", "BUID-FROM-USBMUXD"}}));
  const char* keys[] = {"DeviceName", "ProductType", "ProductVersion", "DeviceClass"};
  // Requests 0 and 1 are QueryType and StartSession, so the values start at index 2;
  // "ProductVersion", for example, is expected at index 4.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(
        requests[2 + i],
        PlistValue::dictionary({{"Label", "Velloray"}, {"Request", "GetValue"}, {"Key", keys[i]}}));
  }
  EXPECT_TRUE(device.lockdownEncrypted());
  // The client presents the host certificate first and its issuer after it.
  EXPECT_EQ(device.presentedChain(),
            (std::vector<std::string>{"Velloray Test Host", "Velloray Test CA"}));
  // Pair record, BUID, and the tunnel that is still open.
  EXPECT_EQ(device.usbmuxRequests().size(), 3u);
  // Three usbmuxd requests were recorded but one connection remains, so those for the pair record
  // and the BUID must not be kept open.
  EXPECT_EQ(device.openConnections(), 1);
  (*session)->close();
  EXPECT_TRUE(device.waitUntilAllClosed());
}

TEST_F(LockdownTest, ValuesAndDomains) {
  // A device that does not report its class still opens; the field is just left empty.
  script.values.erase("DeviceClass");
  script.values["WiFiAddress"] = PlistValue::array({1, 2});
  FakeDevice device(script);
  auto session = open(device);
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ((*session)->info().deviceClass, "");
  auto value = loop.run((*session)->value("WiFiAddress", "com.apple.mobile.wireless"));
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, std::optional<PlistValue>(PlistValue::array({1, 2})));
  EXPECT_EQ(device.lockdownRequests().back(),
            PlistValue::dictionary({{"Label", "Velloray"},
                                    {"Request", "GetValue"},
                                    {"Key", "WiFiAddress"},
                                    {"Domain", "com.apple.mobile.wireless"}}));
  // A key the device has no value for is a successful call with an empty optional, which callers
  // must tell apart from an error.
  auto missing = loop.run((*session)->value("Nothing"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, std::nullopt);
  (*session)->close();
  // A call on a closed session must come back with connectionClosed rather than wait for a reply.
  auto closed = loop.run((*session)->value("DeviceName"));
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), DeviceLinkError::connectionClosed());
  EXPECT_TRUE(device.waitUntilAllClosed());
}

TEST_F(LockdownTest, StaysPlainWhenTheDeviceDoesNotAskForTLS) {
  // Only a boolean true asks for TLS. The string "true" has the wrong type and must leave the
  // session plain, just as false does.
  for (PlistValue flag : {PlistValue(false), PlistValue("true")}) {
    script.startSessionReply["EnableSessionSSL"] = flag;
    FakeDevice device(script);
    auto session = open(device);
    ASSERT_TRUE(session) << session.error();
    EXPECT_FALSE(device.lockdownEncrypted());
    EXPECT_EQ((*session)->info().name, "Test iPhone");  // read from plain frames
    (*session)->close();
    EXPECT_TRUE(device.waitUntilAllClosed());
  }
}

// The BUID comes from usbmuxd if it gives one, otherwise from the pair record. With neither,
// StartSession is sent without the SystemBUID key.
TEST_F(LockdownTest, TheBUIDFallsBackToThePairRecordAndMayBeLeftOut) {
  script.buid.reset();
  {
    // The block ends this device before the next one is built. Both use the same environment
    // variable, and a later destructor would unset the path the second device had just published.
    FakeDevice device(script);
    auto session = open(device);
    ASSERT_TRUE(session) << session.error();
    EXPECT_EQ(*device.lockdownRequests()[1]["SystemBUID"], PlistValue("BUID-FROM-RECORD"));
  }
  script.pairRecord->erase("SystemBUID");
  FakeDevice device(script);
  auto session = open(device);
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(device.lockdownRequests()[1],
            PlistValue::dictionary(
                {{"Label", "Velloray"}, {"Request", "StartSession"}, {"HostID", "HOST-ID"}}));
}

// Each case breaks one step of the opening, from the pair record to GetValue, and names the exact
// error that must come out.
TEST_F(LockdownTest, FailuresCloseEverything) {
  struct Case {
    const char* name;
    std::function<void(DeviceScript&)> change;
    DeviceLinkError error;
  };
  const Case cases[] = {
      {"NoPairRecord", [](DeviceScript& s) { s.pairRecord.reset(); },
       DeviceLinkError::notTrusted()},
      {"TunnelRefused", [](DeviceScript& s) { s.refusedPorts[62078] = 3; },
       DeviceLinkError::connectionRefused(62078, 3)},
      {"NotLockdown",
       [](DeviceScript& s) {
         // A greeting of another type and, in the next case, one with no type at all must both end
         // in the same error.
         s.queryTypeReply = PlistValue::dictionary({{"Type", "other"}});
       },
       DeviceLinkError::malformedReply("lockdown greeting")},
      {"GreetingWithoutType",
       [](DeviceScript& s) {
         s.queryTypeReply = PlistValue::dictionary({{"Request", "QueryType"}});
       },
       DeviceLinkError::malformedReply("lockdown greeting")},
      {"InvalidHostID", [](DeviceScript& s) { s.lockdownErrors["StartSession"] = "InvalidHostID"; },
       DeviceLinkError::trustExpired()},
      {"UserDeniedPairing",
       [](DeviceScript& s) { s.lockdownErrors["StartSession"] = "UserDeniedPairing"; },
       DeviceLinkError::trustDeclined()},
      {"Locked", [](DeviceScript& s) { s.lockdownErrors["StartSession"] = "PasswordProtected"; },
       DeviceLinkError::deviceLocked()},
      {"GetValueRefused", [](DeviceScript& s) { s.lockdownErrors["GetValue"] = "SessionInactive"; },
       DeviceLinkError::lockdown("GetValue", "SessionInactive")},
      {"Silent", [](DeviceScript& s) { s.lockdownSilent = true; },
       DeviceLinkError::timedOut("QueryType")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes a fresh copy, so its fault does not carry over into the next one.
    DeviceScript changed = script;
    c.change(changed);
    FakeDevice device(changed);
    auto session = open(device);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error(), c.error);
    // A failed open hands back no session to close, so it must have released every connection
    // itself.
    EXPECT_TRUE(device.waitUntilAllClosed()) << device.openConnections() << " left open";
    // Without a pair record the attempt must stop before a tunnel is requested, so no Connect may
    // appear among the usbmuxd requests.
    if (std::string(c.name) == "NoPairRecord") {
      for (const PlistValue& request : device.usbmuxRequests()) {
        EXPECT_NE(*request["MessageType"], PlistValue("Connect"));
      }
    }
  }
}

// A single byte cannot be parsed as a private key, so the session cannot present its identity.
// Only the kind of error is compared, not its details.
TEST_F(LockdownTest, ABrokenPairingKeyFailsTheUpgradeAndClosesTheTunnel) {
  (*script.pairRecord)["HostPrivateKey"] = PlistValue::Data{'x'};
  FakeDevice device(script);
  auto session = open(device);
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error().kind(), DeviceLinkError::Kind::tlsFailed);
  EXPECT_TRUE(device.waitUntilAllClosed());
}

// A service runs on a connection separate from lockdown's, with TLS only if the StartService reply
// asks for it. The lockdown session itself is opened the same way in both passes.
TEST_F(LockdownTest, StartServiceOpensItsOwnTunnel) {
  for (bool ssl : {true, false}) {
    SCOPED_TRACE(ssl);
    script.serviceSSL = ssl;
    FakeDevice device(script);
    auto session = open(device);
    ASSERT_TRUE(session) << session.error();
    auto channel = loop.run((*session)->startService("com.apple.springboardservices"));
    ASSERT_TRUE(channel) << channel.error();
    // The service channel sends binary lists whether or not it is encrypted.
    EXPECT_EQ(channel->format(), core::PlistFormat::binary);
    EXPECT_EQ(channel->stream()->isEncrypted(), ssl);
    EXPECT_EQ(device.lockdownRequests().back(),
              PlistValue::dictionary({{"Label", "Velloray"},
                                      {"Request", "StartService"},
                                      {"Service", "com.apple.springboardservices"}}));
    // Closing the session leaves the service's tunnel to its owner.
    (*session)->close();
    // The count may be 2 or 1 here, depending on whether the server has noticed the session
    // closing yet. It must not be 0, as the channel still holds its tunnel.
    EXPECT_EQ(device.openConnections() >= 1, true);
    channel->close();
    EXPECT_TRUE(device.waitUntilAllClosed());
  }
}

// Here the session opens normally and only the service fails, so the error must come from
// startService.
TEST_F(LockdownTest, StartServiceFailures) {
  struct Case {
    const char* name;
    std::function<void(DeviceScript&)> change;
    DeviceLinkError error;
  };
  // The refusal is set for the service's port alone. Lockdown's own tunnel uses port 62078 and
  // still connects, which lets the test get as far as StartService.
  const Case cases[] = {
      {"NoPort", [](DeviceScript& s) { s.startServiceWithoutPort = true; },
       DeviceLinkError::malformedReply("service port")},
      {"Refused", [](DeviceScript& s) { s.refusedPorts[testing::kSpringBoardPort] = 5; },
       DeviceLinkError::connectionRefused(testing::kSpringBoardPort, 5)},
      {"LockdownError",
       [](DeviceScript& s) { s.lockdownErrors["StartService"] = "InvalidService"; },
       DeviceLinkError::lockdown("StartService", "InvalidService")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceScript changed = script;
    c.change(changed);
    FakeDevice device(changed);
    auto session = open(device);
    ASSERT_TRUE(session) << session.error();
    auto channel = loop.run((*session)->startService("com.apple.springboardservices"));
    ASSERT_FALSE(channel);
    EXPECT_EQ(channel.error(), c.error);
    (*session)->close();
    // Only the session is closed here, so a tunnel left over from the failed service would keep
    // this from becoming true.
    EXPECT_TRUE(device.waitUntilAllClosed());
  }
}

}  // namespace
}  // namespace velloray::devicelink
