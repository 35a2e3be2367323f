#include "PngDecoder.h"
#include "SimulatorFixture.h"
#include "velloray-devicesim/Services.h"

namespace velloray::devicesim::testing {
namespace {

using core::PlistFormat;

constexpr const char* kUdid = "00008130-001A2B3C4D5E6F17";  // the default iPhone

class ServicesTest : public SimulatorTest {
 protected:
  // A session and a SpringBoard channel on the first device.
  std::unique_ptr<RawConnection> springBoard(std::int64_t deviceID = 1,
                                             const std::string& udid = kUdid) {
    m_session = openSession(socket(), deviceID, udid);
    if (!m_session) {
      ADD_FAILURE() << "no session";
      return nullptr;
    }
    return startService(socket(), deviceID, *m_session, std::string(kSpringBoardService));
  }

  static std::optional<PlistValue> ask(RawConnection& service, PlistValue::Dictionary request) {
    if (!service.sendFrame(PlistValue(std::move(request)), PlistFormat::binary)) {
      return std::nullopt;
    }
    return service.receiveFrame();
  }

  static std::string iconState(RawConnection& service) {
    const auto state = ask(service, {{"command", "getIconState"}, {"formatVersion", "2"}});
    return state ? summary(*state) : "no answer";
  }

  std::optional<Session> m_session;
};

TEST_F(ServicesTest, IconStateIsTheListFormWithFullEntries) {
  start(defaultScenario());
  auto service = springBoard();
  ASSERT_TRUE(service);
  const auto state = ask(*service, {{"command", "getIconState"}, {"formatVersion", "2"}});
  ASSERT_TRUE(state);
  EXPECT_EQ(summary(*state),
            "dock[com.apple.mobilephone,com.apple.mobilesafari,com.apple.MobileSMS,com.apple.Music]"
            " p[widget:medium,com.apple.facetime,com.apple.mobilecal,com.apple.mobileslideshow,"
            "com.apple.camera,com.apple.mobilemail,com.apple.mobiletimer,com.apple.Maps,"
            "com.apple.weather,com.apple.mobilenotes,com.apple.reminders,com.apple.stocks,"
            "com.apple.AppStore,Utilities{com.apple.calculator,com.apple.compass,"
            "com.apple.VoiceMemos},com.apple.Preferences]"
            " p[clip:webclip.velloray.guide,com.apple.podcasts,com.apple.tv,com.apple.iBooks,"
            "org.example.trails,org.example.lumen,org.example.tidepool,org.example.ledger]");
  // The scenario spells apps as bare identifiers; the device reports full dictionaries.
  const PlistValue& phone = (*(*state->asArray())[0].asArray())[0];
  EXPECT_EQ(phone, PlistValue::dictionary({{"bundleIdentifier", "com.apple.mobilephone"},
                                           {"displayIdentifier", "com.apple.mobilephone"},
                                           {"displayName", "Phone"}}));
}

TEST_F(ServicesTest, MetricsAreTheScenariosDictionary) {
  start(defaultScenario());
  auto service = springBoard();
  ASSERT_TRUE(service);
  const auto metrics = ask(*service, {{"command", "getHomeScreenIconMetrics"}});
  ASSERT_TRUE(metrics);
  EXPECT_EQ(*metrics, PlistValue(defaultScenario().devices[0].metrics));
}

TEST_F(ServicesTest, IconsArePngsInEachAppsColour) {
  start(defaultScenario());
  auto service = springBoard();
  ASSERT_TRUE(service);
  const auto icon = [&](const char* identifier) -> std::optional<DecodedPng> {
    const auto reply = ask(*service, {{"command", "getIconPNGData"}, {"bundleId", identifier}});
    if (!reply || (*reply)["pngData"] == nullptr) {
      return std::nullopt;
    }
    const auto& data = *(*reply)["pngData"]->asData();
    return decodePng(std::string(data.begin(), data.end()));
  };
  const auto phone = icon("com.apple.mobilephone");
  ASSERT_TRUE(phone);
  EXPECT_EQ(phone->width, 120u);
  EXPECT_EQ(phone->at(0, 0), (Rgb{0x34, 0xC7, 0x59})) << "the scenario's colour";
  const auto camera = icon("com.apple.camera");
  const auto maps = icon("com.apple.Maps");
  ASSERT_TRUE(camera);
  ASSERT_TRUE(maps);
  EXPECT_NE(camera->at(0, 0), maps->at(0, 0));
  EXPECT_TRUE(icon("webclip.velloray.guide")) << "web clips have icons too";
  EXPECT_FALSE(icon("com.example.not-installed"));
}

TEST_F(ServicesTest, BrowseSendsTheAppsInSeveralRepliesEndingInComplete) {
  Scenario scenario = defaultScenario();
  scenario.devices[0].browseBatch = 10;
  start(std::move(scenario));
  m_session = openSession(socket(), 1, kUdid);
  ASSERT_TRUE(m_session);
  auto proxy = startService(socket(), 1, *m_session, std::string(kInstallationProxyService));
  ASSERT_TRUE(proxy);

  struct Case {
    const char* type;
    std::size_t expected;
  };
  for (const Case& c : {Case{"Any", 33}, Case{"User", 6}}) {
    SCOPED_TRACE(c.type);
    ASSERT_TRUE(proxy->sendFrame(
        PlistValue::dictionary(
            {{"Command", "Browse"},
             {"ClientOptions",
              PlistValue::dictionary({{"ApplicationType", c.type},
                                      {"ReturnAttributes",
                                       PlistValue::array({"CFBundleIdentifier", "SBAppTags"})}})}}),
        PlistFormat::binary));
    std::vector<std::size_t> parts;
    std::size_t total = 0;
    for (;;) {
      const auto reply = proxy->receiveFrame();
      ASSERT_TRUE(reply);
      if (stringAt(*reply, "Status") == "Complete") {
        EXPECT_EQ((*reply)["CurrentList"], nullptr);
        break;
      }
      EXPECT_EQ(stringAt(*reply, "Status"), "BrowsingApplications");
      for (const PlistValue& record : *(*reply)["CurrentList"]->asArray()) {
        // Only the attributes asked for, and only those the record has.
        for (const auto& [key, value] : *record.asDictionary()) {
          EXPECT_TRUE(key == "CFBundleIdentifier" || key == "SBAppTags") << key;
        }
      }
      parts.push_back((*reply)["CurrentList"]->asArray()->size());
      total += parts.back();
    }
    EXPECT_EQ(total, c.expected);
    EXPECT_EQ(parts.size(), (c.expected + 9) / 10) << "ten records per reply";
  }
}

// The apps of the write tests, and a home screen to start from.
constexpr std::string_view kWriteDevice = R"({
  "udid": "WRITER",
  "apps": [
    {"CFBundleIdentifier": "com.apple.mobilephone", "CFBundleDisplayName": "Phone"},
    {"CFBundleIdentifier": "com.apple.mobilesafari", "CFBundleDisplayName": "Safari"},
    {"CFBundleIdentifier": "com.apple.camera", "CFBundleDisplayName": "Camera"},
    {"CFBundleIdentifier": "com.apple.Maps", "CFBundleDisplayName": "Maps"},
    {"CFBundleIdentifier": "com.apple.mobilenotes", "CFBundleDisplayName": "Notes"},
    {"CFBundleIdentifier": "com.apple.calculator", "CFBundleDisplayName": "Calculator"},
    {"CFBundleIdentifier": "com.apple.Health", "CFBundleDisplayName": "Health"},
    {"CFBundleIdentifier": "com.apple.webapp", "SBAppTags": ["hidden"]}
  ],
  "iconState": [["com.apple.mobilephone"], ["com.apple.mobilesafari"]]
})";
constexpr const char* kUnchanged = "dock[com.apple.mobilephone] p[com.apple.mobilesafari]";

struct WriteCase {
  const char* name;
  const char* device;   // JSON keys added to kWriteDevice
  const char* written;  // the icon state written, as JSON
  const char* expected;
};

const WriteCase kWrites[] = {
    {"ListFormOnAListDevice", R"({"acceptedForms": ["list"]})",
     R"([["com.apple.camera"], [], ["com.apple.Maps", {"bundleIdentifier": "com.apple.mobilenotes",
        "displayName": "Notes"}], []])",
     "dock[com.apple.camera] p[com.apple.Maps,com.apple.mobilenotes]"},
    {"DictionaryFormIgnoredByAListDevice", R"({"acceptedForms": ["list"]})",
     R"({"buttonBar": ["com.apple.camera"], "iconLists": [["com.apple.Maps"]], "ignored": []})",
     kUnchanged},
    {"ListFormIgnoredByADictionaryDevice", R"({"acceptedForms": ["dictionary"]})",
     R"([["com.apple.camera"], ["com.apple.Maps"]])", kUnchanged},
    {"DictionaryFormExpandsIdentifiersDropsEmptyPagesAndIgnoredApps",
     R"({"acceptedForms": ["dictionary"]})",
     R"({"buttonBar": ["com.apple.camera"],
         "iconLists": [[], ["com.apple.Maps", "com.apple.Health", "com.example.not-installed"],
                       [{"displayName": "F", "listType": "folder",
                         "iconLists": [[], ["com.apple.calculator"]]}]],
         "ignored": ["com.apple.Health"]})",
     "dock[com.apple.camera] p[com.apple.Maps] p[F{com.apple.calculator}]"},
    {"UnlistedAppsLandOnTheLastPage",
     R"({"acceptedForms": ["dictionary"], "placesUnlistedApps": true})",
     R"({"buttonBar": ["com.apple.camera"], "iconLists": [["com.apple.Maps"]],
         "ignored": ["com.apple.Health", "com.apple.mobilenotes"]})",
     "dock[com.apple.camera] p[com.apple.Maps,com.apple.mobilephone,com.apple.mobilesafari,"
     "com.apple.calculator]"},
    {"DeviceKeepingItsLayout", R"({"keepsLayout": true})",
     R"([["com.apple.camera"], ["com.apple.Maps"]])", kUnchanged},
    {"NotAnIconState", "{}", R"("com.apple.camera")", kUnchanged},
    {"PageThatIsNotAList", "{}", R"([["com.apple.camera"], "com.apple.Maps"])", kUnchanged},
};

class WriteTest : public ServicesTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteTest, TakesEffectAsOnADevice) {
  nlohmann::json device = nlohmann::json::parse(kWriteDevice);
  device.update(nlohmann::json::parse(GetParam().device));
  start(scenarioText(nlohmann::json{{"devices", {device}}}.dump()));
  auto service = springBoard(1, "WRITER");
  ASSERT_TRUE(service);
  ASSERT_TRUE(service->sendFrame(
      PlistValue::dictionary(
          {{"command", "setIconState"},
           {"iconState", plistFromJson(nlohmann::json::parse(GetParam().written))}}),
      PlistFormat::binary));
  // No reply to the write; the next request on the channel sees its effect.
  EXPECT_EQ(iconState(*service), GetParam().expected);
}

void PrintTo(const WriteCase& value, std::ostream* out) { *out << value.name; }

INSTANTIATE_TEST_SUITE_P(Writes, WriteTest, ::testing::ValuesIn(kWrites),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ServicesTest, StatePersistsAcrossRestartsWithoutAnyKey) {
  start(defaultScenario(), /*keepState=*/true);
  {
    auto service = springBoard();
    ASSERT_TRUE(service);
    ASSERT_TRUE(service->sendFrame(
        PlistValue::dictionary({{"command", "setIconState"},
                                {"iconState", plistFromJson(nlohmann::json::parse(
                                                  R"({"buttonBar": ["com.apple.camera"],
                                                      "iconLists": [["com.apple.Maps"]]})"))}}),
        PlistFormat::binary));
    EXPECT_EQ(iconState(*service), "dock[com.apple.camera] p[com.apple.Maps]");
  }
  m_session.reset();
  m_simulator.reset();

  start(defaultScenario(), /*keepState=*/true);
  auto service = springBoard();
  ASSERT_TRUE(service);
  EXPECT_EQ(iconState(*service), "dock[com.apple.camera] p[com.apple.Maps]");

  for (const auto& entry : std::filesystem::directory_iterator(m_folder / "state")) {
    const auto text = core::readWholeFile(entry.path());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("PRIVATE KEY"), std::string::npos) << entry.path();
    EXPECT_EQ(text->find("CERTIFICATE"), std::string::npos) << entry.path();
  }
}

TEST_F(ServicesTest, AFaultThatDetachesLooksLikeUnplugging) {
  Scenario scenario = defaultScenario();
  auto fault = parseFault(
      nlohmann::json::parse(R"({"request": "setIconState", "action": "drop", "detach": true})"));
  ASSERT_TRUE(fault);
  scenario.devices[0].faults.push_back(*fault);
  start(std::move(scenario));
  const std::string before = [&] {
    auto service = springBoard();
    return service ? iconState(*service) : "";
  }();
  auto service = springBoard();
  ASSERT_TRUE(service);
  ASSERT_TRUE(service->sendFrame(
      PlistValue::dictionary(
          {{"command", "setIconState"},
           {"iconState", PlistValue::array({PlistValue::array({"com.apple.camera"})})}}),
      PlistFormat::binary));
  EXPECT_TRUE(service->isClosedByPeer());
  EXPECT_TRUE(listDevices().empty());
  EXPECT_FALSE(m_session->tunnel->lockdown("GetValue", {{"Key", "DeviceName"}}))
      << "the lockdown tunnel goes with the device";
  EXPECT_EQ(summary(m_simulator->device(kUdid)->iconState()), before) << "the write never landed";
}

// Walks a fault scenario the way a host reads a device, and names the first thing that goes
// wrong.
std::string firstProblem(const std::filesystem::path& socket) {
  auto mux = RawConnection::open(socket);
  const auto list = mux->usbmuxd({{"MessageType", "ListDevices"}});
  const PlistValue* usb = nullptr;
  for (const PlistValue& entry : *(*list->message["DeviceList"]).asArray()) {
    if (stringAt(*entry["Properties"], "ConnectionType") == "USB") {
      usb = &entry;
      break;
    }
  }
  if (usb == nullptr) {
    return "ListDevices: no USB device";
  }
  const std::int64_t deviceID = *integerAt(*usb, "DeviceID");
  const std::string udid = stringAt(*(*usb)["Properties"], "SerialNumber");
  const auto record = mux->usbmuxd({{"MessageType", "ReadPairRecord"}, {"PairRecordID", udid}});
  if (!record || record->message["PairRecordData"] == nullptr) {
    return "ReadPairRecord: none";
  }
  auto session = openSession(socket, deviceID, udid);
  if (!session) {
    return "session: failed";
  }
  if (session->startReply["Error"] != nullptr) {
    return "StartSession: " + stringAt(session->startReply, "Error");
  }
  auto service = startService(socket, deviceID, *session, std::string(kSpringBoardService));
  if (!service) {
    return "StartService: failed";
  }
  for (const char* command : {"getIconState", "getHomeScreenIconMetrics"}) {
    PlistValue::Dictionary request{{"command", command}};
    if (std::string_view(command) == "getIconState") {
      request["formatVersion"] = "2";
    }
    if (!service->sendFrame(PlistValue(std::move(request)), PlistFormat::binary)) {
      return std::string(command) + ": send failed";
    }
    if (service->staysSilentFor(300)) {
      return std::string(command) + ": no answer";
    }
    const auto length = service->receiveLengthPrefix();
    if (!length) {
      return std::string(command) + ": closed";
    }
    if (*length == 0 || *length >= (1U << 28)) {
      return std::string(command) + ": length " + std::to_string(*length);
    }
    const auto payload = service->receiveBytes(*length);
    const auto reply = payload ? PlistValue::fromBytes(std::string_view(*payload))
                               : core::Result<PlistValue, core::PlistReadError>(PlistValue());
    if (!reply) {
      return std::string(command) + ": not a property list";
    }
    if ((*reply)["Error"] != nullptr) {
      return std::string(command) + ": Error " + stringAt(*reply, "Error");
    }
    const bool expectList = std::string_view(command) == "getIconState";
    if (expectList ? reply->asArray() == nullptr : reply->asDictionary() == nullptr) {
      return std::string(command) + ": unexpected shape";
    }
  }
  return "none";
}

struct ShippedScenario {
  const char* file;
  const char* problem;
};

const ShippedScenario kShipped[] = {
    {"iphone-ios17.json", "none"},
    {"iphone-ios15.json", "none"},
    {"ipad-maximal.json", "none"},
    {"ignores-first-encoding.json", "none"},
    {"keeps-layout.json", "none"},
    {"no-pair-record.json", "ReadPairRecord: none"},
    {"locked.json", "StartSession: PasswordProtected"},
    {"trust-pending.json", "StartSession: PairingDialogResponsePending"},
    {"trust-expired.json", "StartSession: InvalidHostID"},
    {"trust-declined.json", "StartSession: UserDeniedPairing"},
    {"silent.json", "getIconState: no answer"},
    {"drops-connection.json", "getIconState: closed"},
    {"malformed-length.json", "getIconState: length 268435456"},
    {"metrics-failing.json", "getHomeScreenIconMetrics: unexpected shape"},
    {"icon-state-error.json", "getIconState: Error IconStateUnavailable"},
    {"non-usb.json", "ListDevices: no USB device"},
};

class ShippedScenarioTest : public SimulatorTest,
                            public ::testing::WithParamInterface<ShippedScenario> {};

TEST_P(ShippedScenarioTest, ShowsItsFaultWhereAHostMeetsIt) {
  start(scenarioFile(GetParam().file));
  EXPECT_EQ(firstProblem(socket()), GetParam().problem);
}

void PrintTo(const ShippedScenario& value, std::ostream* out) { *out << value.file; }

INSTANTIATE_TEST_SUITE_P(Scenarios, ShippedScenarioTest, ::testing::ValuesIn(kShipped),
                         [](const auto& test) {
                           std::string name = test.param.file;
                           name = name.substr(0, name.find('.'));
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace velloray::devicesim::testing
