/*
 * Checks the lockdown conversation of a simulated device as a client sees it: starting a session
 * with or without TLS, asking for values, starting services and being refused. Most tests start
 * the simulator with a scenario and let openSession read the pairing record, connect to lockdown
 * and send StartSession. Later requests go down the same tunnel, which is already encrypted if the
 * reply asked for it. The tests that need a wrong host identity go through these steps by hand,
 * because openSession takes the identity from the record. Changes to a scenario have to be made
 * before it is passed to start.
 */
#include "SimulatorFixture.h"
#include "velloray-devicesim/Lockdown.h"
#include "velloray-devicesim/Services.h"
#include "velloray-devicesim/TlsIdentity.h"
#include "velloray-devicesim/Usbmuxd.h"

namespace velloray::devicesim::testing {
namespace {

constexpr const char* kUdid = "00008130-001A2B3C4D5E6F17";  // the default iPhone

using LockdownTest = SimulatorTest;

TEST_F(LockdownTest, StartSessionUpgradesToTlsAndValuesAreAnsweredInside) {
  start(defaultScenario());
  // openSession has already done the handshake when the reply asked for it, so the GetValue
  // requests below travel inside TLS.
  auto session = openSession(socket(), 1, kUdid);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->startReply["EnableSessionSSL"]->boolValue(), true);
  EXPECT_EQ(session->startReply["Error"], nullptr);

  const std::pair<const char*, const char*> expected[] = {
      {"DeviceName", "Simulated iPhone"}, {"ProductType", "iPhone16,1"},
      {"ProductVersion", "17.4.1"},       {"DeviceClass", "iPhone"},
      {"UniqueDeviceID", kUdid},
  };
  for (const auto& [key, value] : expected) {
    SCOPED_TRACE(key);
    const auto reply = session->tunnel->lockdown("GetValue", {{"Key", key}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(stringAt(*reply, "Value"), value);
    EXPECT_EQ(stringAt(*reply, "Request"), "GetValue");
  }
  // An unknown key is not an error: the reply arrives, but has neither a Value nor an Error.
  const auto unknown = session->tunnel->lockdown("GetValue", {{"Key", "NoSuchKey"}});
  ASSERT_TRUE(unknown);
  EXPECT_EQ((*unknown)["Value"], nullptr);
  EXPECT_EQ((*unknown)["Error"], nullptr);
}

TEST_F(LockdownTest, PlainSessionsStayPlain) {
  Scenario scenario = defaultScenario();
  // The two flags are independent: one covers the lockdown tunnel, the other the tunnel to a
  // started service. Both are off so that no TLS is used anywhere in this test.
  scenario.devices[0].sessionSSL = false;
  scenario.devices[0].serviceSSL = false;
  start(std::move(scenario));
  auto session = openSession(socket(), 1, kUdid);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->startReply["EnableSessionSSL"]->boolValue(), false);
  const auto name = session->tunnel->lockdown("GetValue", {{"Key", "DeviceName"}});
  ASSERT_TRUE(name);
  EXPECT_EQ(stringAt(*name, "Value"), "Simulated iPhone");
  auto service = startService(socket(), 1, *session, std::string(kSpringBoardService));
  ASSERT_TRUE(service);
  // The service tunnel uses the same length-prefixed frames as lockdown, here with a binary
  // property list instead of the XML that lockdown() sends.
  ASSERT_TRUE(service->sendFrame(PlistValue::dictionary({{"command", "getHomeScreenIconMetrics"}}),
                                 core::PlistFormat::binary));
  const auto metrics = service->receiveFrame();
  ASSERT_TRUE(metrics);
  EXPECT_EQ(integerAt(*metrics, "homeScreenIconColumns"), 4);
}

TEST_F(LockdownTest, TlsAcceptsOnlyTheHostCertificateOfThePairingRecord) {
  start(defaultScenario());
  // A new identity, unrelated to the one in the pairing record.
  auto stranger = TlsIdentity::generate();
  ASSERT_TRUE(stranger);

  // The record is read for its real HostID. StartSession then succeeds, and the certificate is the
  // only thing left that can be refused.
  auto pairing = RawConnection::open(socket());
  const auto recordReply =
      pairing->usbmuxd({{"MessageType", "ReadPairRecord"}, {"PairRecordID", kUdid}});
  const auto record = PlistValue::fromBytes(*recordReply->message["PairRecordData"]->asData());
  ASSERT_TRUE(record);

  auto tunnel = RawConnection::open(socket());
  ASSERT_EQ(integerAt(tunnel
                          ->usbmuxd({{"MessageType", "Connect"},
                                     {"DeviceID", 1},
                                     {"PortNumber", swappedPort(62078)}})
                          ->message,
                      "Number"),
            0);
  const auto started = tunnel->lockdown("StartSession", {{"HostID", *(*record)["HostID"]}});
  ASSERT_TRUE(started);
  // Another host's certificate and key: the handshake, or at the latest the first request
  // inside it, fails.
  const bool handshake =
      tunnel->startTls((*stranger)->hostCertificatePEM(), (*stranger)->hostPrivateKeyPEM());
  // A failed handshake is already the refusal. Otherwise lockdown() has to come back empty; a
  // reply to GetValue would mean that the stranger was accepted.
  if (handshake) {
    EXPECT_FALSE(tunnel->lockdown("GetValue", {{"Key", "DeviceName"}}));
  }
}

TEST_F(LockdownTest, RefusesSessionsAndServicesAsTheDeviceWould) {
  // Each device is set up with one reason to refuse, so the error can be traced to that setting:
  // locked gives PasswordProtected, and an untrusted host gives InvalidHostID.
  start(scenarioText(R"({"devices": [
    {"udid": "LOCKED", "deviceID": 1, "locked": true},
    {"udid": "FORGOT", "deviceID": 2, "trustsHost": false}
  ]})"));
  for (const auto& [udid, deviceID, error] :
       {std::tuple{"LOCKED", 1, "PasswordProtected"}, std::tuple{"FORGOT", 2, "InvalidHostID"}}) {
    SCOPED_TRACE(udid);
    auto session = openSession(socket(), deviceID, udid);
    // A session is returned even though StartSession was refused, because openSession gives up
    // only when a step gets no usable reply or TLS fails. The tunnel is still open and can carry
    // the StartService below.
    ASSERT_TRUE(session);
    EXPECT_EQ(stringAt(session->startReply, "Error"), error);
    EXPECT_EQ(stringAt(session->startReply, "Request"), "StartSession");
    // Without a session no service starts.
    const auto service =
        session->tunnel->lockdown("StartService", {{"Service", std::string(kSpringBoardService)}});
    ASSERT_TRUE(service);
    EXPECT_EQ(stringAt(*service, "Error"), "SessionInactive");
  }
}

TEST_F(LockdownTest, StartSessionWithAnotherHostIDIsRefused) {
  start(defaultScenario());
  auto tunnel = RawConnection::open(socket());
  ASSERT_TRUE(tunnel->usbmuxd(
      {{"MessageType", "Connect"}, {"DeviceID", 1}, {"PortNumber", swappedPort(62078)}}));
  // The pairing record is not read here, since the HostID is made up. The device itself is
  // unlocked and trusts its host, so the ID alone causes the refusal.
  const auto started = tunnel->lockdown("StartSession", {{"HostID", "SOME-OTHER-HOST"}});
  ASSERT_TRUE(started);
  EXPECT_EQ(stringAt(*started, "Error"), "InvalidHostID");
}

TEST_F(LockdownTest, StartServiceNamesAPortForKnownServicesOnly) {
  start(defaultScenario());
  auto session = openSession(socket(), 1, kUdid);
  ASSERT_TRUE(session);
  // The refusal does not end the session: the same tunnel starts a known service right after it.
  const auto unknown =
      session->tunnel->lockdown("StartService", {{"Service", "com.example.nothing"}});
  ASSERT_TRUE(unknown);
  EXPECT_EQ(stringAt(*unknown, "Error"), "InvalidService");

  const auto started = session->tunnel->lockdown(
      "StartService", {{"Service", std::string(kInstallationProxyService)}});
  ASSERT_TRUE(started);
  EXPECT_EQ((*started)["EnableServiceSSL"]->boolValue(), true);
  const auto port = integerAt(*started, "Port");
  ASSERT_TRUE(port);
  // A started service's port takes one tunnel.
  for (const std::int64_t expected : {kResultOK, kResultConnectionRefused}) {
    auto tunnel = RawConnection::open(socket());
    const auto reply =
        tunnel->usbmuxd({{"MessageType", "Connect"},
                         {"DeviceID", 1},
                         {"PortNumber", swappedPort(static_cast<std::uint16_t>(*port))}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(integerAt(reply->message, "Number"), expected);
  }
}

TEST_F(LockdownTest, FaultsFireAfterTheirSkipsForTheirNumberOfTimes) {
  Scenario scenario = defaultScenario();
  // With skip 1 and times 1 the first GetValue passes, the second gets Busy and the third passes
  // again. The fault names GetValue, so the QueryType and StartSession sent by openSession do not
  // use up the skip.
  auto fault = parseFault(nlohmann::json::parse(
      R"({"request": "GetValue", "action": "error", "error": "Busy", "skip": 1, "times": 1})"));
  ASSERT_TRUE(fault);
  scenario.devices[0].faults.push_back(*fault);
  start(std::move(scenario));
  auto session = openSession(socket(), 1, kUdid);
  ASSERT_TRUE(session);
  std::vector<std::string> answers;
  for (int i = 0; i < 3; ++i) {
    const auto reply = session->tunnel->lockdown("GetValue", {{"Key", "DeviceName"}});
    ASSERT_TRUE(reply);
    // The Error key is looked up first because stringAt gives an empty string for a missing key
    // and could not tell an error from an empty value.
    answers.push_back(reply->operator[]("Error") != nullptr ? "Error " + stringAt(*reply, "Error")
                                                            : stringAt(*reply, "Value"));
  }
  EXPECT_EQ(answers,
            (std::vector<std::string>{"Simulated iPhone", "Error Busy", "Simulated iPhone"}));
}

}  // namespace
}  // namespace velloray::devicesim::testing
