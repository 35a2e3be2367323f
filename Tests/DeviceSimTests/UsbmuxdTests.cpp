#include "SimulatorFixture.h"
#include "velloray-devicesim/Usbmuxd.h"

namespace velloray::devicesim::testing {
namespace {

constexpr std::string_view kThreeDevices = R"({"devices": [
  {"udid": "USB-A", "deviceID": 11},
  {"udid": "NET-B", "deviceID": 12, "connectionType": "Network"},
  {"udid": "GONE-C", "deviceID": 13, "attached": false},
  {"udid": "NEW-D", "deviceID": 14, "paired": false}
]})";

using UsbmuxdTest = SimulatorTest;

TEST_F(UsbmuxdTest, ListsAttachedDevicesWithSerialNumberAndConnectionType) {
  start(scenarioText(kThreeDevices));
  auto connection = RawConnection::open(socket());
  const auto reply = connection->usbmuxd({{"MessageType", "ListDevices"}});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->version, 1u);
  EXPECT_EQ(reply->type, 8u);
  EXPECT_EQ(reply->tag, 7u) << "the reply carries the request's tag";

  const PlistValue* list = reply->message["DeviceList"];
  ASSERT_NE(list, nullptr);
  std::vector<std::string> seen;
  for (const PlistValue& entry : *list->asArray()) {
    const PlistValue& properties = *entry["Properties"];
    EXPECT_EQ(integerAt(entry, "DeviceID"), integerAt(properties, "DeviceID"));
    seen.push_back(stringAt(properties, "SerialNumber") + "/" +
                   std::to_string(*integerAt(properties, "DeviceID")) + "/" +
                   stringAt(properties, "ConnectionType"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"USB-A/11/USB", "NET-B/12/Network", "NEW-D/14/USB"}));
}

TEST_F(UsbmuxdTest, ServesSeveralRequestsOnOneConnection) {
  start(scenarioText(kThreeDevices));
  auto connection = RawConnection::open(socket());
  ASSERT_TRUE(connection->usbmuxd({{"MessageType", "ListDevices"}}));
  const auto buid = connection->usbmuxd({{"MessageType", "ReadBUID"}});
  ASSERT_TRUE(buid);
  EXPECT_EQ(stringAt(buid->message, "BUID"), m_simulator->pairing().systemBUID);
}

TEST_F(UsbmuxdTest, HandsOutThePairingRecordOnlyForPairedDevices) {
  start(scenarioText(kThreeDevices));
  auto connection = RawConnection::open(socket());
  const auto paired =
      connection->usbmuxd({{"MessageType", "ReadPairRecord"}, {"PairRecordID", "USB-A"}});
  ASSERT_TRUE(paired);
  const PlistValue* data = paired->message["PairRecordData"];
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->asData(), nullptr);
  const auto record = PlistValue::fromBytes(*data->asData());
  ASSERT_TRUE(record);
  EXPECT_EQ(stringAt(*record, "HostID"), m_simulator->pairing().hostID);
  EXPECT_EQ(stringAt(*record, "SystemBUID"), m_simulator->pairing().systemBUID);
  EXPECT_TRUE(pemOf(*record, "HostCertificate").starts_with("-----BEGIN CERTIFICATE-----"));
  EXPECT_TRUE(pemOf(*record, "HostPrivateKey").starts_with("-----BEGIN PRIVATE KEY-----"));

  for (const char* udid : {"NEW-D", "NO-SUCH-DEVICE"}) {
    SCOPED_TRACE(udid);
    const auto missing =
        connection->usbmuxd({{"MessageType", "ReadPairRecord"}, {"PairRecordID", udid}});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->message["PairRecordData"], nullptr);
    EXPECT_EQ(integerAt(missing->message, "Number"), kResultBadDevice);
  }
}

TEST_F(UsbmuxdTest, ConnectTakesThePortInNetworkByteOrder) {
  start(scenarioText(kThreeDevices));
  struct Case {
    const char* name;
    std::int64_t deviceID;
    std::int64_t portNumber;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"LockdownPortSwapped", 11, 32498, kResultOK},
      {"LockdownPortAsIs", 11, 62078, kResultConnectionRefused},
      {"NoServiceStarted", 11, swappedPort(49152), kResultConnectionRefused},
      {"UnknownDevice", 99, 32498, kResultBadDevice},
      {"DetachedDevice", 13, 32498, kResultBadDevice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto connection = RawConnection::open(socket());
    const auto reply = connection->usbmuxd(
        {{"MessageType", "Connect"}, {"DeviceID", c.deviceID}, {"PortNumber", c.portNumber}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(integerAt(reply->message, "Number"), c.expected);
    if (c.expected == kResultOK) {
      // The connection now carries the device's lockdown service.
      const auto type = connection->lockdown("QueryType");
      ASSERT_TRUE(type);
      EXPECT_EQ(stringAt(*type, "Type"), "com.apple.mobile.lockdown");
    }
  }
}

TEST_F(UsbmuxdTest, HangsUpOnPacketsThatAreNotUsbmuxd) {
  start(scenarioText(kThreeDevices));
  struct Case {
    const char* name;
    std::string bytes;
  };
  const auto header = [](std::uint32_t length, std::uint32_t type) {
    std::string out;
    for (const std::uint32_t field : {length, 1u, type, 1u}) {
      for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((field >> shift) & 0xFF));
      }
    }
    return out;
  };
  const Case cases[] = {
      {"LengthBelowTheHeader", header(15, 8)},
      {"LengthBeyondAnyRequest", header(0x4000000, 8)},
      {"PayloadNotAPropertyList", header(16 + 5, 8) + "hello"},
      {"BinaryProtocolMessage", header(16 + 8, 0) + std::string(8, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto connection = RawConnection::open(socket());
    ASSERT_TRUE(connection->sendBytes(c.bytes));
    // A bad-command result may come first; then the connection ends.
    const auto reply = connection->receiveBytes(16);
    if (reply) {
      const std::uint32_t length =
          static_cast<unsigned char>((*reply)[0]) | (static_cast<unsigned char>((*reply)[1]) << 8);
      ASSERT_TRUE(connection->receiveBytes(length - 16));
    }
    EXPECT_TRUE(connection->isClosedByPeer());
  }
}

}  // namespace
}  // namespace velloray::devicesim::testing
