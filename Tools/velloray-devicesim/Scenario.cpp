/*
 * Turns scenario JSON into DeviceConfig and Fault values, and converts between JSON and property
 * lists. loadScenario hands a file's text to parseScenario, which expands each device's "base"
 * through resolveBase and gives the merged object to parseDevice, which in turn calls parseFault.
 * Each of these parsers wraps its object in an ObjectReader, which collects the keys asked for and
 * the first error. Its finish() must come after the last read, because a key not asked for by then
 * is an error. One bad device fails the whole scenario.
 */
#include "velloray-devicesim/Scenario.h"

#include <openssl/evp.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "VellorayCore/AtomicFile.h"

namespace velloray::devicesim {
namespace {

using core::fail;
using core::PlistValue;
using core::Result;
using Json = nlohmann::json;

const std::map<std::string, Fault::Action, std::less<>> kActions = {
    {"error", Fault::Action::error},
    {"reply", Fault::Action::reply},
    {"silent", Fault::Action::silent},
    {"drop", Fault::Action::drop},
    {"malformedLength", Fault::Action::malformedLength},
    {"malformedPayload", Fault::Action::malformedPayload},
};

// Reads the typed members of one JSON object and rejects any member it does not know, so a
// misspelt key in a scenario is an error instead of a silently ignored wish.
class ObjectReader {
 public:
  // Holds a reference, so the JSON must outlive the reader. `where` becomes the prefix of the
  // error message.
  ObjectReader(const Json& object, std::string where)
      : m_object(object), m_where(std::move(where)) {}

  [[nodiscard]] bool isObject() const { return m_object.is_object(); }
  [[nodiscard]] const std::string& error() const { return m_error; }

  // Marks the key as known whether or not it is present, and returns null when it is absent. The
  // typed readers below all go through here, which lets finish() tell a misspelt key from an
  // optional one left out.
  const Json* member(const char* key) {
    m_known.insert(key);
    const auto found = m_object.find(key);
    return found == m_object.end() ? nullptr : &*found;
  }

  // An absent key leaves `out` as it was, so callers set the default beforehand. A value of the
  // wrong type leaves it too, but records an error.
  void string(const char* key, std::string& out) {
    if (const Json* value = member(key)) {
      value->is_string() ? void(out = value->get<std::string>()) : complain(key, "a string");
    }
  }
  void boolean(const char* key, bool& out) {
    if (const Json* value = member(key)) {
      value->is_boolean() ? void(out = value->get<bool>()) : complain(key, "true or false");
    }
  }
  // Both bounds are inclusive. A number written with a fraction is refused even when it is whole:
  // 3 passes, 3.0 does not. The bounds must fit I, since the closing cast does no check of its
  // own.
  template <class I>
  void integer(const char* key, I& out, std::int64_t minimum, std::int64_t maximum) {
    if (const Json* value = member(key)) {
      if (!value->is_number_integer() || value->get<std::int64_t>() < minimum ||
          value->get<std::int64_t>() > maximum) {
        complain(key, "a whole number from " + std::to_string(minimum) + " to " +
                          std::to_string(maximum));
        return;
      }
      out = static_cast<I>(value->get<std::int64_t>());
    }
  }
  // Appends to `out`, and strings ahead of a bad element stay there; the recorded error later
  // makes parseDevice discard the whole config.
  void stringList(const char* key, std::vector<std::string>& out) {
    if (const Json* value = member(key)) {
      if (!value->is_array()) {
        complain(key, "a list of strings");
        return;
      }
      for (const Json& element : *value) {
        if (!element.is_string()) {
          complain(key, "a list of strings");
          return;
        }
        out.push_back(element.get<std::string>());
      }
    }
  }
  // Replaces the whole map instead of merging into it. plistFromJson turns an object into a
  // dictionary, so asDictionary() has one to point to here.
  void dictionary(const char* key, PlistValue::Dictionary& out) {
    if (const Json* value = member(key)) {
      value->is_object() ? void(out = *plistFromJson(*value).asDictionary())
                         : complain(key, "an object");
    }
  }

  // Keeps the first error and ignores later ones, so a check that fails merely because an earlier
  // read failed cannot hide the cause.
  void complain(const char* key, const std::string& expected) {
    if (m_error.empty()) {
      m_error = m_where + ": \"" + key + "\" must be " + expected;
    }
  }
  void fail(std::string message) {
    if (m_error.empty()) {
      m_error = m_where + ": " + std::move(message);
    }
  }

  // The first problem found, including members nobody asked for.
  [[nodiscard]] std::string finish() {
    if (m_error.empty()) {
      for (const auto& [key, value] : m_object.items()) {
        if (!m_known.contains(key)) {
          m_error = m_where + ": unknown key \"" + key + "\"";
          break;
        }
      }
    }
    return m_error;
  }

 private:
  const Json& m_object;
  std::string m_where;
  std::set<std::string, std::less<>> m_known;
  std::string m_error;
};

std::string base64(const PlistValue::Data& bytes) {
  // Each started group of 3 bytes gives 4 characters, and EVP_EncodeBlock adds a terminating NUL.
  // For 5 bytes that is 4 * 2 + 1 = 9; the call returns 8, and the resize cuts the NUL off.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(std::max(written, 0)));
  return out;
}

// Appends `count` numbered user apps to device.apps, after any records from "apps". Problems found
// by the nested reader are passed to `owner`, so the message names the device too, as in: device
// 1: "generatedApps": unknown key "x".
void addGeneratedApps(const Json& request, DeviceConfig& device, ObjectReader& owner) {
  ObjectReader reader(request, "\"generatedApps\"");
  if (!reader.isObject()) {
    owner.complain("generatedApps", "an object");
    return;
  }
  int count = 0;
  std::string prefix = "com.velloray.sim.app";
  std::string namePrefix = "App ";
  reader.integer("count", count, 0, 100000);
  reader.string("prefix", prefix);
  reader.string("namePrefix", namePrefix);
  if (const std::string problem = reader.finish(); !problem.empty()) {
    owner.fail(problem);
    return;
  }
  for (int index = 1; index <= count; ++index) {
    char number[16];
    // Pads to at least three digits: 7 gives com.velloray.sim.app007, while 1000 stays 1000. The
    // largest count, 100000, has six digits and fits the buffer.
    std::snprintf(number, sizeof number, "%03d", index);
    device.apps.push_back(PlistValue::Dictionary{
        {"CFBundleIdentifier", prefix + std::string(number)},
        {"CFBundleDisplayName", namePrefix + std::string(number)},
        {"CFBundleName", namePrefix + std::string(number)},
        {"ApplicationType", "User"},
    });
  }
}

// Drops fractions of a second and writes UTC, which the trailing Z stands for.
std::string isoDate(PlistValue::Date date) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::seconds>(date));
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace

PlistValue plistFromJson(const Json& json) {
  switch (json.type()) {
    case Json::value_t::string:
      return PlistValue(json.get<std::string>());
    case Json::value_t::boolean:
      return PlistValue(json.get<bool>());
    case Json::value_t::number_integer:
      return PlistValue(json.get<std::int64_t>());
    // The JSON parser stores non-negative whole numbers as unsigned, so 5 arrives here and still
    // becomes an integer. Above INT64_MAX the value falls back to a real, which may lose its last
    // digits.
    case Json::value_t::number_unsigned:
      return json.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)
                 ? PlistValue(json.get<double>())
                 : PlistValue(json.get<std::int64_t>());
    case Json::value_t::number_float:
      return PlistValue(json.get<double>());
    case Json::value_t::array: {
      PlistValue::Array elements;
      elements.reserve(json.size());
      for (const Json& element : json) {
        elements.push_back(plistFromJson(element));
      }
      return PlistValue(std::move(elements));
    }
    case Json::value_t::object: {
      PlistValue::Dictionary entries;
      for (const auto& [key, value] : json.items()) {
        entries.emplace(key, plistFromJson(value));
      }
      return PlistValue(std::move(entries));
    }
    default:
      // null and binary have no property-list case; an empty string keeps the tree valid.
      return PlistValue(std::string());
  }
}

Json jsonFromPlist(const PlistValue& value) {
  switch (value.kind()) {
    case PlistValue::Kind::string:
      return *value.asString();
    case PlistValue::Kind::integer:
      return *value.intValue();
    case PlistValue::Kind::real:
      return *value.doubleValue();
    case PlistValue::Kind::boolean:
      return *value.boolValue();
    case PlistValue::Kind::date:
      return isoDate(*value.dateValue());
    case PlistValue::Kind::data:
      return Json{{"$data", base64(*value.asData())}};
    case PlistValue::Kind::array: {
      // Starts as an explicit array because a default Json is null; an empty list must come out as
      // []. The dictionary case does the same for {}.
      Json out = Json::array();
      for (const PlistValue& element : *value.asArray()) {
        out.push_back(jsonFromPlist(element));
      }
      return out;
    }
    case PlistValue::Kind::dictionary: {
      Json out = Json::object();
      for (const auto& [key, element] : *value.asDictionary()) {
        out[key] = jsonFromPlist(element);
      }
      return out;
    }
  }
  return nullptr;
}

// Simulator::start builds a file name from the UDID, and a "/" there would lead into another
// folder. "a.b" passes; "a/b", "." and ".." do not.
bool isSafeUdid(std::string_view udid) {
  if (udid.empty() || udid == "." || udid == "..") {
    return false;
  }
  // The length is given because the literal contains a NUL, which would otherwise end the set
  // after "/".
  return udid.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The checks follow the typed reads, and the first error is kept: a "request" of the wrong type
// leaves fault.request empty, yet the message stays the one about its type.
Result<Fault, std::string> parseFault(const Json& json) {
  ObjectReader reader(json, "fault");
  if (!reader.isObject()) {
    return fail(std::string("a fault must be an object"));
  }
  Fault fault;
  std::string action;
  reader.string("request", fault.request);
  reader.string("action", action);
  reader.string("error", fault.error);
  reader.integer("number", fault.number, INT32_MIN, INT32_MAX);
  reader.integer("skip", fault.skip, 0, INT32_MAX);
  reader.integer("times", fault.times, -1, INT32_MAX);
  reader.boolean("detach", fault.detach);
  if (const Json* reply = reader.member("reply")) {
    fault.reply = plistFromJson(*reply);
  }
  if (fault.request.empty()) {
    reader.fail("\"request\" names the request the fault answers");
  }
  // A missing "action" leaves the string empty, which is not in the table, so the key is required
  // although Fault has a default action.
  const auto found = kActions.find(action);
  if (found == kActions.end()) {
    reader.complain("action",
                    "one of error, reply, silent, drop, malformedLength, malformedPayload");
  } else {
    fault.action = found->second;
  }
  // Looks in the JSON because fault.reply holds a value either way. An explicit null counts as
  // given and becomes an empty string.
  if (fault.action == Fault::Action::reply && json.find("reply") == json.end()) {
    reader.fail("a \"reply\" fault needs the \"reply\" to send");
  }
  if (std::string problem = reader.finish(); !problem.empty()) {
    return fail(std::move(problem));
  }
  return fault;
}

// `defaultDeviceID` is the device's place in the list, counted from 1 by parseScenario. It labels
// the errors and is the ID unless "deviceID" gives another.
Result<DeviceConfig, std::string> parseDevice(const Json& json, std::int64_t defaultDeviceID) {
  ObjectReader reader(json, "device " + std::to_string(defaultDeviceID));
  if (!reader.isObject()) {
    return fail("device " + std::to_string(defaultDeviceID) + " must be an object");
  }
  DeviceConfig device;
  device.deviceID = defaultDeviceID;
  reader.string("udid", device.udid);
  reader.integer("deviceID", device.deviceID, 1, INT32_MAX);
  reader.string("connectionType", device.connectionType);
  reader.boolean("attached", device.attached);

  std::string name = "Simulated iPhone";
  std::string productType = "iPhone15,2";
  std::string productVersion = "17.4.1";
  std::string deviceClass = "iPhone";
  reader.string("name", name);
  reader.string("productType", productType);
  reader.string("productVersion", productVersion);
  reader.string("deviceClass", deviceClass);
  reader.dictionary("values", device.values);
  // emplace does not overwrite, so an entry in "values" beats the matching short key:
  // ProductVersion 16.0 there and "productVersion" 17.4.1 give 16.0. These lines must follow the
  // dictionary() call, which replaces the whole map.
  device.values.emplace("DeviceName", name);
  device.values.emplace("ProductType", productType);
  device.values.emplace("ProductVersion", productVersion);
  device.values.emplace("DeviceClass", deviceClass);
  device.values.emplace("UniqueDeviceID", device.udid);

  reader.boolean("paired", device.paired);
  reader.boolean("trustsHost", device.trustsHost);
  reader.boolean("locked", device.locked);
  reader.boolean("sessionSSL", device.sessionSSL);
  reader.boolean("serviceSSL", device.serviceSSL);
  std::vector<std::string> forms;
  reader.stringList("acceptedForms", forms);
  // Asks the JSON because an empty list and an absent key both leave `forms` empty. [] means that
  // no form is accepted; without the key both defaults stay.
  if (json.contains("acceptedForms")) {
    device.acceptedForms.clear();
    for (const std::string& form : forms) {
      if (form == "list") {
        device.acceptedForms.insert(IconStateForm::list);
      } else if (form == "dictionary") {
        device.acceptedForms.insert(IconStateForm::dictionary);
      } else {
        reader.complain("acceptedForms", "a list of \"list\" and \"dictionary\"");
      }
    }
  }
  reader.boolean("keepsLayout", device.keepsLayout);
  reader.boolean("placesUnlistedApps", device.placesUnlistedApps);
  reader.dictionary("metrics", device.metrics);

  if (const Json* apps = reader.member("apps")) {
    if (!apps->is_array()) {
      reader.complain("apps", "a list of app records");
    } else {
      for (const Json& app : *apps) {
        if (!app.is_object() || !app.contains("CFBundleIdentifier") ||
            !app["CFBundleIdentifier"].is_string()) {
          reader.complain("apps", "a list of records, each with a string \"CFBundleIdentifier\"");
          break;
        }
        // The pointer leads into a temporary that lives until the end of this statement, long
        // enough for push_back to copy the dictionary.
        device.apps.push_back(*plistFromJson(app).asDictionary());
      }
    }
  }
  if (const Json* generated = reader.member("generatedApps")) {
    addGeneratedApps(*generated, device, reader);
  }
  if (const Json* state = reader.member("iconState")) {
    state->is_array() || state->is_object()
        ? void(device.iconState = plistFromJson(*state))
        : reader.complain("iconState", "the icon state in its list or dictionary form");
  }
  if (const Json* colours = reader.member("iconColours")) {
    if (!colours->is_object()) {
      reader.complain("iconColours", "an object of \"#RRGGBB\" colours");
    } else {
      for (const auto& [identifier, colour] : colours->items()) {
        Rgb parsed;
        if (!colour.is_string() || !parseColour(colour.get<std::string>(), parsed)) {
          reader.complain("iconColours", "an object of \"#RRGGBB\" colours");
          break;
        }
        device.iconColours[identifier] = parsed;
      }
    }
  }
  std::vector<std::string> withoutIcon;
  reader.stringList("withoutIcon", withoutIcon);
  device.withoutIcon.insert(withoutIcon.begin(), withoutIcon.end());
  reader.integer("iconSize", device.iconSize, 1, 1024);
  // The minimum of 1 matters: serveInstallationProxy advances by this number, and 0 would keep its
  // loop from ending.
  reader.integer("browseBatch", device.browseBatch, 1, 100000);

  if (const Json* faults = reader.member("faults")) {
    if (!faults->is_array()) {
      reader.complain("faults", "a list of faults");
    } else {
      for (const Json& fault : *faults) {
        auto parsed = parseFault(fault);
        if (!parsed) {
          reader.fail(parsed.error());
          break;
        }
        device.faults.push_back(std::move(*parsed));
      }
    }
  }
  // Catches a missing "udid" as well, since the field starts out empty.
  if (!isSafeUdid(device.udid)) {
    reader.fail("\"udid\" must be a non-empty name without \"/\"");
  }
  if (std::string problem = reader.finish(); !problem.empty()) {
    return fail(std::move(problem));
  }
  return device;
}

namespace {

// A device that names a "base" scenario file starts from that file's first device and changes
// the keys it gives itself; the fault scenarios are small differences from one healthy device.
Result<Json, std::string> resolveBase(const Json& device,
                                      const std::optional<std::filesystem::path>& folder,
                                      int depth) {
  // A value that is not an object passes through unchanged, for parseDevice or the check on the
  // merged base to turn down.
  if (!device.is_object() || !device.contains("base")) {
    return device;
  }
  const Json& base = device["base"];
  if (!base.is_string()) {
    return fail(std::string("\"base\" must be the name of a scenario file"));
  }
  if (!folder) {
    return fail(std::string("\"base\" needs a scenario read from a file"));
  }
  // Circles are caught by depth, not by comparing names. parseScenario starts at 0, so nine base
  // files in a row are followed; a chain that needs a tenth is refused even if it has no circle.
  if (depth > 8) {
    return fail(std::string("\"base\" files refer to each other in a circle"));
  }
  const std::filesystem::path file = *folder / base.get<std::string>();
  auto text = core::readWholeFile(file);
  if (!text) {
    return fail(file.string() + ": " + text.error().reason);
  }
  const Json scenario = Json::parse(*text, nullptr, false, true);
  if (scenario.is_discarded() || !scenario.is_object() || !scenario.contains("devices") ||
      !scenario["devices"].is_array() || scenario["devices"].empty()) {
    return fail(file.string() + ": not a scenario with devices");
  }
  // The base is resolved first, with its own folder for any "base" it names, so the keys below are
  // laid over a finished object.
  auto merged = resolveBase(scenario["devices"][0], file.parent_path(), depth + 1);
  if (!merged) {
    return merged;
  }
  if (!merged->is_object()) {
    return fail(file.string() + ": its first device is not an object");
  }
  // Replaces whole values without merging inside them: a device with its own "values" loses the
  // entries of the base's "values". "base" is left out because parseDevice would reject it as an
  // unknown key.
  for (const auto& [key, value] : device.items()) {
    if (key != "base") {
      (*merged)[key] = value;
    }
  }
  return merged;
}

}  // namespace

Result<Scenario, std::string> parseScenario(std::string_view text,
                                            std::optional<std::filesystem::path> folder) {
  const Json json =
      Json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
  if (json.is_discarded()) {
    return fail(std::string("not valid JSON"));
  }
  ObjectReader reader(json, "scenario");
  if (!reader.isObject()) {
    return fail(std::string("a scenario is a JSON object with \"devices\""));
  }
  Scenario scenario;
  // The text is not used; asking for the key keeps finish() from reporting it.
  reader.member("description");
  const Json* devices = reader.member("devices");
  if (devices == nullptr || !devices->is_array()) {
    reader.complain("devices", "a list of devices");
  } else {
    std::set<std::string> udids;
    std::set<std::int64_t> deviceIDs;
    for (std::size_t index = 0; index < devices->size(); ++index) {
      const std::string where = "device " + std::to_string(index + 1);
      auto resolved = resolveBase((*devices)[index], folder, 0);
      if (!resolved) {
        // Messages from resolveBase lack the device's number, so it is added here; those from
        // parseDevice begin with it already.
        return fail(where + ": " + resolved.error());
      }
      auto device = parseDevice(*resolved, static_cast<std::int64_t>(index + 1));
      if (!device) {
        return fail(device.error());
      }
      // A default ID can clash with a given one: if the first device sets "deviceID" to 2 and the
      // second sets none, both have 2 and the second is refused. Two devices that inherit their
      // udid from one base are refused as well.
      if (!udids.insert(device->udid).second || !deviceIDs.insert(device->deviceID).second) {
        return fail(where + ": its udid or deviceID is taken");
      }
      scenario.devices.push_back(std::move(*device));
    }
  }
  if (std::string problem = reader.finish(); !problem.empty()) {
    return fail(std::move(problem));
  }
  return scenario;
}

// Passes the file's own folder on, so "base" names are looked up beside it.
Result<Scenario, std::string> loadScenario(const std::filesystem::path& file) {
  auto text = core::readWholeFile(file);
  if (!text) {
    return fail(file.string() + ": " + text.error().reason);
  }
  auto scenario = parseScenario(*text, file.parent_path());
  if (!scenario) {
    return fail(file.string() + ": " + scenario.error());
  }
  return scenario;
}

}  // namespace velloray::devicesim
