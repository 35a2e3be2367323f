#include <gtest/gtest.h>

#include <set>

#include "SimulatorFixture.h"
#include "velloray-devicesim/DeviceState.h"
#include "velloray-devicesim/Scenario.h"

namespace velloray::devicesim::testing {
namespace {

TEST(ScenarioTest, EveryShippedScenarioLoads) {
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kScenarios)) {
    if (entry.path().extension() != ".json") {
      continue;
    }
    SCOPED_TRACE(entry.path().filename().string());
    const auto scenario = loadScenario(entry.path());
    ASSERT_TRUE(scenario) << scenario.error();
    EXPECT_FALSE(scenario->devices.empty());
    ++files;
  }
  EXPECT_GT(files, 0u);
}

TEST(ScenarioTest, TheMaximalIPadIsMaximal) {
  const Scenario scenario = scenarioFile("ipad-maximal.json");
  ASSERT_EQ(scenario.devices.size(), 1u);
  const DeviceConfig& iPad = scenario.devices[0];
  EXPECT_EQ(iPad.apps.size(), 500u);
  SimulatedDevice device(iPad, "HOST", std::nullopt);
  const PlistValue state = device.iconState();
  ASSERT_EQ(state.asArray()->size(), 16u) << "the Dock and 15 pages";
  std::set<std::string> sizes;
  std::size_t largestFolder = 0;
  for (std::size_t page = 1; page < 16; ++page) {
    const PlistValue::Array& entries = *(*state.asArray())[page].asArray();
    EXPECT_EQ(entries.size(), 30u) << "page " << page;
    for (const PlistValue& entry : entries) {
      sizes.insert(stringAt(entry, "gridSize"));
      if (const PlistValue* pages = entry["iconLists"]) {
        std::size_t apps = 0;
        for (const PlistValue& folderPage : *pages->asArray()) {
          apps += folderPage.asArray()->size();
        }
        largestFolder = std::max(largestFolder, apps);
      }
    }
  }
  EXPECT_EQ(sizes, (std::set<std::string>{"", "small", "medium", "large", "extraLarge"}));
  EXPECT_GE(largestFolder, 20u);
}

TEST(ScenarioTest, ABaseDeviceIsChangedOnlyWhereTheScenarioSaysSo) {
  const Scenario scenario = scenarioFile("iphone-ios15.json");
  const DeviceConfig& device = scenario.devices[0];
  EXPECT_EQ(device.values.at("ProductVersion"), PlistValue("15.7.9"));
  EXPECT_EQ(device.acceptedForms, std::set<IconStateForm>{IconStateForm::list});
  EXPECT_EQ(device.apps.size(), defaultScenario().devices[0].apps.size());
}

TEST(ScenarioTest, RejectsMistakesWithTheirPlace) {
  struct Case {
    const char* name;
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {"NotJson", "{", "not valid JSON"},
      {"NoDevices", "{}", "scenario: \"devices\" must be a list of devices"},
      {"MisspeltKey", R"({"devices": [{"udid": "A", "lockd": true}]})",
       "device 1: unknown key \"lockd\""},
      {"WrongType", R"({"devices": [{"udid": "A", "locked": "yes"}]})",
       "device 1: \"locked\" must be true or false"},
      {"UdidThatIsAPath", R"({"devices": [{"udid": "../A"}]})",
       "device 1: \"udid\" must be a non-empty name without \"/\""},
      {"SameUdidTwice", R"({"devices": [{"udid": "A"}, {"udid": "A"}]})",
       "device 2: its udid or deviceID is taken"},
      {"UnknownForm", R"({"devices": [{"udid": "A", "acceptedForms": ["plist"]}]})",
       "device 1: \"acceptedForms\" must be a list of \"list\" and \"dictionary\""},
      {"FaultWithoutRequest", R"({"devices": [{"udid": "A", "faults": [{"action": "drop"}]}]})",
       "device 1: fault: \"request\" names the request the fault answers"},
      {"ReplyFaultWithoutReply",
       R"({"devices": [{"udid": "A", "faults": [{"request": "QueryType", "action": "reply"}]}]})",
       "device 1: fault: a \"reply\" fault needs the \"reply\" to send"},
      {"BaseWithoutAFile", R"({"devices": [{"base": "iphone-ios17.json"}]})",
       "device 1: \"base\" needs a scenario read from a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto scenario = parseScenario(c.json);
    ASSERT_FALSE(scenario);
    EXPECT_EQ(scenario.error(), c.error);
  }
}

TEST(ScenarioTest, JsonMapsOntoPropertyListsOneToOne) {
  const PlistValue value = plistFromJson(nlohmann::json::parse(
      R"({"i": 1, "r": 1.0, "b": true, "s": "x", "a": [1, "y"], "d": {"k": false}})"));
  EXPECT_EQ(value, PlistValue::dictionary({{"i", 1},
                                           {"r", 1.0},
                                           {"b", true},
                                           {"s", "x"},
                                           {"a", PlistValue::array({1, "y"})},
                                           {"d", PlistValue::dictionary({{"k", false}})}}));
  EXPECT_EQ(plistFromJson(jsonFromPlist(value)), value);
  EXPECT_EQ(jsonFromPlist(PlistValue(PlistValue::Data{'h', 'i'})),
            (nlohmann::json{{"$data", "aGk="}}));
}

}  // namespace
}  // namespace velloray::devicesim::testing
