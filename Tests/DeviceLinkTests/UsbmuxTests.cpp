/*
 * Checks the usbmuxd client against a fake daemon: how it frames and parses packets, which entries
 * and records it accepts, and which error each kind of bad reply becomes. A test installs a fake
 * with `answer()` or `reply()`, runs one client operation on `loop`, then inspects the result and
 * the recorded request. `expectAllClosed()` follows while that fake still exists, because the next
 * `answer()` replaces it. The last two tests cover the port encoding and the choice of socket
 * path.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "DeviceLink/Usbmux.h"
#include "FakeUsbmuxd.h"
#include "TestLoop.h"

namespace velloray::devicelink {
namespace {

using namespace std::chrono_literals;
using core::PlistFormat;
using core::PlistValue;
using testing::FakeUsbmuxd;
using testing::PeerConnection;
using testing::serializedPlist;
using testing::TestLoop;

// Answers every request with the same reply and remembers the requests.
class UsbmuxTest : public ::testing::Test {
 protected:
  // Installs a new fake whose connections each read one request, record it and then run `script`.
  // The old fake is destroyed before the new one is built, rather than after as plain assignment
  // would do. `script` is captured by value because it is used long after this call returns.
  void answer(std::function<void(PeerConnection&)> script) {
    server.reset();
    server = std::make_unique<FakeUsbmuxd>([this, script](PeerConnection& connection) {
      auto request = connection.readUsbmuxRequest();
      // Without a readable request there is nothing to record or answer.
      if (!request)
        return;
      {
        // The lock covers only the recording, not the script. As the request is stored before any
        // reply is written, a client that has its reply can count on `lastRequest()` showing it.
        std::lock_guard lock(mutex);
        requests.push_back(*request);
      }
      script(connection);
    });
  }
  void reply(PlistValue value) {
    answer([value](PeerConnection& connection) { connection.writeUsbmuxReply(value); });
  }
  // Returns a copy taken under the lock, or a null value when nothing was recorded. `requests` is
  // not cleared between fakes, so the newest entry is the one that matters.
  PlistValue lastRequest() {
    std::lock_guard lock(mutex);
    return requests.empty() ? PlistValue() : requests.back();
  }
  // Called after failures as well as successes, since the client must release its connection
  // either way.
  void expectAllClosed() {
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->waitUntilAllClosed()) << server->openConnections() << " left open";
  }

  // A 100 ms reply limit, for tests in which the client has to run into the timeout or might do
  // so.
  LinkTimeouts quick() {
    LinkTimeouts timeouts;
    timeouts.usbmuxdReply = 100ms;
    return timeouts;
  }

  TestLoop loop;
  std::unique_ptr<FakeUsbmuxd> server;
  // Guards `requests`, which the fake's script appends to and the test reads.
  std::mutex mutex;
  std::vector<PlistValue> requests;
};

// Wraps `properties` in the "Attached" message that surrounds each device in a device list.
PlistValue device(PlistValue properties) {
  return PlistValue::dictionary({{"MessageType", "Attached"}, {"Properties", properties}});
}

TEST_F(UsbmuxTest, ListDevicesKeepsUsableEntriesInOrder) {
  // Of eight entries four survive. Dropped are those without a serial number, with a numeric
  // serial, with the text "9" as DeviceID, and with no DeviceID. Entry 7 is kept although its
  // DeviceID sits outside "Properties", 8.9 is cut to 8, and a missing connection type becomes
  // empty text.
  PlistValue::Array list{
      device(PlistValue::dictionary(
          {{"DeviceID", 3}, {"SerialNumber", "udid-a"}, {"ConnectionType", "USB"}})),
      PlistValue::dictionary({{"DeviceID", 4}}),  // no Properties
      device(PlistValue::dictionary({{"DeviceID", 5}, {"SerialNumber", 1234}})),
      PlistValue::dictionary(
          {{"DeviceID", 7},
           {"Properties",
            PlistValue::dictionary({{"SerialNumber", "udid-b"}, {"ConnectionType", "Network"}})}}),
      device(PlistValue::dictionary({{"DeviceID", 8.9}, {"SerialNumber", "udid-c"}})),
      device(PlistValue::dictionary({{"DeviceID", "9"}, {"SerialNumber", "udid-d"}})),
      device(PlistValue::dictionary({{"SerialNumber", "udid-e"}, {"ConnectionType", 1}})),
      device(PlistValue::dictionary(
          {{"DeviceID", 10}, {"SerialNumber", "udid-f"}, {"ConnectionType", "usb"}})),
  };
  reply(PlistValue::dictionary({{"DeviceList", PlistValue(list)}}));
  auto devices = loop.run(Usbmux::listDevices());
  ASSERT_TRUE(devices) << devices.error();
  const std::vector<AttachedDevice> expected{
      {3, "udid-a", "USB"}, {7, "udid-b", "Network"}, {8, "udid-c", ""}, {10, "udid-f", "usb"}};
  EXPECT_EQ(*devices, expected);
  EXPECT_TRUE((*devices)[0].isUSB());
  EXPECT_FALSE((*devices)[2].isUSB());
  // The comparison is case-sensitive: "usb" is kept as received but does not count as USB.
  EXPECT_FALSE((*devices)[3].isUSB());
  EXPECT_EQ(lastRequest(), PlistValue::dictionary({{"MessageType", "ListDevices"},
                                                   {"ClientVersionString", "velloray"},
                                                   {"ProgName", "Velloray"},
                                                   {"kLibUSBMuxVersion", 3}}));
  expectAllClosed();
}

TEST_F(UsbmuxTest, ListDevicesNeedsADeviceList) {
  struct Case {
    const char* name;
    PlistValue reply;
    std::optional<DeviceLinkError> error;
  };
  // An empty list is a success with no devices. A missing list, a list of the wrong type and a
  // reply that is no dictionary all give the same malformed-reply error.
  const Case cases[] = {
      {"Empty", PlistValue::dictionary({{"DeviceList", PlistValue(PlistValue::Array{})}}), {}},
      {"Missing", PlistValue::dictionary({{"Number", 0}}),
       DeviceLinkError::malformedReply("device list")},
      {"NotAnArray", PlistValue::dictionary({{"DeviceList", "none"}}),
       DeviceLinkError::malformedReply("device list")},
      {"NotADictionary", PlistValue::array({1, 2}), DeviceLinkError::malformedReply("device list")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reply(c.reply);
    auto devices = loop.run(Usbmux::listDevices());
    if (c.error) {
      ASSERT_FALSE(devices);
      EXPECT_EQ(devices.error(), *c.error);
    } else {
      ASSERT_TRUE(devices);
      EXPECT_TRUE(devices->empty());
    }
    expectAllClosed();
  }
}

TEST_F(UsbmuxTest, ReplyPacketsAreCheckedBeforeTheyAreParsed) {
  const std::string plist = serializedPlist(
      PlistValue::dictionary({{"DeviceList", PlistValue(PlistValue::Array{})}}), PlistFormat::xml);
  struct Case {
    const char* name;
    // The length claimed in the packet header, which counts the 16 header bytes too; it may
    // deliberately disagree with the size of `payload`.
    std::uint32_t length;
    std::string payload;
    DeviceLinkError error;
  };
  // Valid lengths run from 16 to 0x3FFFFFF. 15 and 0x4000000 are refused on the length alone, even
  // though the latter comes with a good payload. "hello" claims 16 + 5 = 21 bytes, so it is read
  // completely and fails only in parsing.
  const Case cases[] = {
      {"LengthBelowTheHeader", 15, "", DeviceLinkError::malformedReply("usbmuxd packet length")},
      {"LengthAboveTheLimit", 0x4000000, plist,
       DeviceLinkError::malformedReply("usbmuxd packet length")},
      // The largest length is accepted; the client then waits for a payload that never comes.
      {"LargestLength", 0x3FFFFFF, plist, DeviceLinkError::timedOut("usbmuxd")},
      {"HeaderOnly", 16, "", DeviceLinkError::malformedReply("usbmuxd reply")},
      {"NotAPropertyList", 16 + 5, "hello", DeviceLinkError::malformedReply("usbmuxd reply")},
      {"ShortPayloadThenClose", static_cast<std::uint32_t>(16 + plist.size()), plist.substr(0, 20),
       DeviceLinkError::connectionClosed()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only this case ends the stream, after 20 payload bytes, and so gives a closed connection. In
    // the others the fake stays connected, which is why the largest length ends in a timeout.
    const bool close = std::string(c.name) == "ShortPayloadThenClose";
    answer([c, close](PeerConnection& connection) {
      connection.writeUsbmuxPacket(c.length, c.payload);
      if (close)
        ::shutdown(connection.fd(), SHUT_WR);
    });
    auto devices = loop.run(Usbmux::listDevices(quick()));
    ASSERT_FALSE(devices);
    EXPECT_EQ(devices.error(), c.error);
    expectAllClosed();
  }
}

TEST_F(UsbmuxTest, SilenceAndHangingUpAreReported) {
  // The request is read but not answered and the connection stays open, so only the timeout can
  // end the wait.
  answer([](PeerConnection&) {});
  auto silent = loop.run(Usbmux::readBUID(quick()));
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error(), DeviceLinkError::timedOut("usbmuxd"));
  expectAllClosed();

  // Ending the sending direction gives the client an end of stream at once, which must be reported
  // as a closed connection and not as a timeout.
  answer([](PeerConnection& connection) { ::shutdown(connection.fd(), SHUT_WR); });
  auto hungUp = loop.run(Usbmux::readBUID(quick()));
  ASSERT_FALSE(hungUp);
  EXPECT_EQ(hungUp.error(), DeviceLinkError::connectionClosed());
  expectAllClosed();
}

// The record is a property list of its own, serialized to XML and carried as data inside the
// reply, so the client has to parse twice.
PlistValue pairRecordReply(PlistValue::Dictionary record) {
  const std::string bytes = serializedPlist(PlistValue(std::move(record)), PlistFormat::xml);
  return PlistValue::dictionary(
      {{"PairRecordData", PlistValue(PlistValue::Data(bytes.begin(), bytes.end()))}});
}

TEST_F(UsbmuxTest, ReadPairRecordTakesTheRecordOrNothing) {
  const PlistValue::Data certificate{'C', 'E', 'R', 'T'};
  const PlistValue::Data key{'K', 'E', 'Y'};
  const PlistValue::Dictionary full{{"HostID", "HOST-1"},
                                    {"SystemBUID", "BUID-1"},
                                    {"HostCertificate", certificate},
                                    {"HostPrivateKey", key},
                                    {"DeviceCertificate", certificate}};
  // Each variant spoils one field of the full record. "SystemBUID" is optional: missing or
  // numeric, it is left empty and the record stands. A missing private key, a certificate given as
  // text or a numeric host ID makes the whole record unusable.
  PlistValue::Dictionary noBUID = full;
  noBUID.erase("SystemBUID");
  PlistValue::Dictionary numericBUID = full;
  numericBUID["SystemBUID"] = 5;
  PlistValue::Dictionary noKey = full;
  noKey.erase("HostPrivateKey");
  PlistValue::Dictionary textCertificate = full;
  textCertificate["HostCertificate"] = "CERT";
  PlistValue::Dictionary numericHost = full;
  numericHost["HostID"] = 1;

  struct Case {
    const char* name;
    PlistValue reply;
    std::optional<PairRecord> expected;
  };
  const Case cases[] = {
      {"Full", pairRecordReply(full), PairRecord{"HOST-1", "BUID-1", certificate, key}},
      {"NoSystemBUID", pairRecordReply(noBUID),
       PairRecord{"HOST-1", std::nullopt, certificate, key}},
      {"SystemBUIDNotText", pairRecordReply(numericBUID),
       PairRecord{"HOST-1", std::nullopt, certificate, key}},
      {"NoPrivateKey", pairRecordReply(noKey), std::nullopt},
      {"CertificateNotData", pairRecordReply(textCertificate), std::nullopt},
      {"HostIDNotText", pairRecordReply(numericHost), std::nullopt},
      {"OnlyAnErrorNumber", PlistValue::dictionary({{"Number", 2}}), std::nullopt},
      {"DataNotData", PlistValue::dictionary({{"PairRecordData", "text"}}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reply(c.reply);
    auto record = loop.run(Usbmux::readPairRecord("udid-a"));
    // Even an unusable record is a successful read; its value is then empty.
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ(*record, c.expected);
    // The lookup is tested before it is dereferenced, so a request without the key fails the
    // comparison instead of crashing the test.
    EXPECT_EQ(lastRequest()["PairRecordID"] ? *lastRequest()["PairRecordID"] : PlistValue(),
              PlistValue("udid-a"));
    expectAllClosed();
  }
}

TEST_F(UsbmuxTest, AnUnreadablePairRecordIsItsOwnError) {
  // Here the data is present but does not parse, which is an error, unlike the incomplete records
  // above that read as no record.
  const PlistValue::Data garbage{'n', 'o', 't', ' ', 'a', ' ', 'p', 'l', 'i', 's', 't'};
  reply(PlistValue::dictionary({{"PairRecordData", garbage}}));
  auto record = loop.run(Usbmux::readPairRecord("udid-a"));
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().kind(), DeviceLinkError::Kind::passedOn);
  // The expected text comes from parsing the same bytes directly, so the test holds if the
  // parser's wording changes.
  EXPECT_EQ(record.error().description(),
            PlistValue::fromBytes(std::string("not a plist")).error().description());
  expectAllClosed();
}

TEST_F(UsbmuxTest, ReadBUIDTakesOnlyText) {
  reply(PlistValue::dictionary({{"BUID", "ABC-123"}}));
  auto buid = loop.run(Usbmux::readBUID());
  ASSERT_TRUE(buid);
  EXPECT_EQ(*buid, std::optional<std::string>("ABC-123"));
  EXPECT_EQ(*lastRequest()["MessageType"], PlistValue("ReadBUID"));
  expectAllClosed();

  // A numeric BUID counts as absent, not as a failure.
  reply(PlistValue::dictionary({{"BUID", 5}}));
  auto none = loop.run(Usbmux::readBUID());
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, std::nullopt);
  expectAllClosed();
}

TEST_F(UsbmuxTest, ConnectHandsOverTheTunnel) {
  // The tunnel's first bytes follow straight after the reply and may arrive together with it. The
  // client must stop reading at the end of the reply packet, or the 12 bytes of "device bytes"
  // would be missing from the tunnel.
  answer([](PeerConnection& connection) {
    connection.writeUsbmuxReply(PlistValue::dictionary({{"MessageType", "Result"}, {"Number", 0}}));
    connection.writeAll("device bytes");
  });
  auto tunnel = loop.run(Usbmux::connect({42, "udid-a", "USB"}, 62078));
  ASSERT_TRUE(tunnel) << tunnel.error();
  auto bytes = loop.run((*tunnel)->read(12, 10s, "QueryType"));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(testing::textOf(*bytes), "device bytes");
  const PlistValue request = lastRequest();
  EXPECT_EQ(*request["MessageType"], PlistValue("Connect"));
  EXPECT_EQ(*request["DeviceID"], PlistValue(42));
  // 62078 is 0xF27E; with its bytes swapped it becomes 0x7EF2, which is 32498.
  EXPECT_EQ(*request["PortNumber"], PlistValue(32498));
  EXPECT_EQ(server->openConnections(), 1);  // the tunnel belongs to the caller now
  (*tunnel)->close();
  expectAllClosed();
}

TEST_F(UsbmuxTest, ARefusedConnectClosesAndReportsTheCodeOrAGoneDevice) {
  struct Case {
    const char* name;
    PlistValue reply;
    DeviceLinkError expected;
  };
  // Number 2 is reported as a closed connection because the device is gone; other codes are passed
  // on with the port. A missing number becomes -1, and so does the text "0", which must not be
  // mistaken for the numeric 0 that means success.
  const Case cases[] = {
      {"Code3", PlistValue::dictionary({{"Number", 3}}),
       DeviceLinkError::connectionRefused(62078, 3)},
      {"Code1", PlistValue::dictionary({{"Number", 1}}),
       DeviceLinkError::connectionRefused(62078, 1)},
      {"DeviceGone", PlistValue::dictionary({{"Number", 2}}), DeviceLinkError::connectionClosed()},
      {"Missing", PlistValue::dictionary({{"MessageType", "Result"}}),
       DeviceLinkError::connectionRefused(62078, -1)},
      {"NotNumeric", PlistValue::dictionary({{"Number", "0"}}),
       DeviceLinkError::connectionRefused(62078, -1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reply(c.reply);
    auto tunnel = loop.run(Usbmux::connect({1, "udid-a", "USB"}, 62078));
    ASSERT_FALSE(tunnel);
    EXPECT_EQ(tunnel.error(), c.expected);
    expectAllClosed();
  }
}

TEST(UsbmuxPortTest, PortsAreSentByteSwapped) {
  EXPECT_EQ(portNumberOnTheWire(62078), 32498);
  EXPECT_EQ(portNumberOnTheWire(0x1234), 0x3412);
  // 0x10001 is first cut to 0x0001 and then swapped to 0x0100.
  EXPECT_EQ(portNumberOnTheWire(0x10001), 0x0100);  // only the low 16 bits count
}

TEST(UsbmuxSocketPathTest, TheEnvironmentChoosesTheSocket) {
  ::unsetenv("VELLORAY_USBMUXD_SOCKET");
  // The default applies only while the variable is unset. The path is looked up again on each
  // call, so changes made within this test take effect.
  EXPECT_EQ(Usbmux::socketPath(), "/var/run/usbmuxd");
  ::setenv("VELLORAY_USBMUXD_SOCKET", "", 1);
  EXPECT_EQ(Usbmux::socketPath(), "");
  TestLoop loop;
  auto devices = loop.run(Usbmux::listDevices());
  ASSERT_FALSE(devices);
  // Failing to reach the daemon has its own kind, distinct from a connection that opened and then
  // closed. The variable is removed afterwards so that later tests in this process do not inherit
  // it.
  EXPECT_EQ(devices.error().kind(), DeviceLinkError::Kind::usbmuxdUnavailable);
  ::unsetenv("VELLORAY_USBMUXD_SOCKET");
}

}  // namespace
}  // namespace velloray::devicelink
