/*
 * Turns one line of text into a call on a simulated device and its result into a one-line reply.
 * The line is cut from the left into a verb, a UDID and an argument; "help" and "list" are
 * answered before a UDID is looked for, and the other verbs need one that names a device. Nothing
 * is kept between calls, since the changes live in the devices.
 */
#include "velloray-devicesim/Control.h"

#include <nlohmann/json.hpp>

#include "velloray-devicesim/Simulator.h"

namespace velloray::devicesim {
namespace {

using Json = nlohmann::json;

// Takes the next word off the front of the rest. From "lock  A1" it returns "lock" and leaves "
// A1"; the next call returns "A1" and leaves nothing. An empty result means that no word was left.
// The views point into the caller's text, which must outlive them.
std::string_view nextWord(std::string_view& rest) {
  const auto start = rest.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  const auto end = rest.find_first_of(" \t");
  const std::string_view word = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  return word;
}

// Both positions are inclusive, hence the + 1: in " ab\r" they are 1 and 2, giving a length of 2.
// Text made only of blanks gives an empty view.
std::string_view trimmed(std::string_view text) {
  const auto start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) {
    return {};
  }
  const auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end - start + 1);
}

// dump() without an indent puts everything on one line and escapes line breaks inside strings, so
// even the help text keeps to the one-line protocol.
std::string ok(const Json& json) { return "ok " + json.dump(); }
std::string error(const std::string& reason) { return "error " + reason; }

// An icon state given inline as JSON, or the path of a JSON or property-list file holding one.
core::Result<core::PlistValue, std::string> iconStateArgument(std::string_view argument) {
  // The first character decides, so a file whose path starts with a bracket or brace has to be
  // given another way, such as with "./" in front.
  if (argument.starts_with('[') || argument.starts_with('{')) {
    const Json json = Json::parse(argument, nullptr, false);
    if (json.is_discarded()) {
      return core::fail(std::string("the layout is not valid JSON"));
    }
    return plistFromJson(json);
  }
  const std::filesystem::path path{std::string(argument)};
  // The comparison is exact: a name ending in ".JSON" goes to the property-list reader below.
  if (path.extension() == ".json") {
    auto text = core::readWholeFile(path);
    if (!text) {
      return core::fail(text.error().reason);
    }
    const Json json = Json::parse(*text, nullptr, false);
    if (json.is_discarded()) {
      return core::fail(path.string() + " is not valid JSON");
    }
    return plistFromJson(json);
  }
  auto plist = core::PlistValue::fromFile(path);
  if (!plist) {
    return core::fail(path.string() + ": " + plist.error().description());
  }
  return std::move(*plist);
}

}  // namespace

const char* controlHelp() {
  return R"(Control commands (one per line; each answered by one line: "ok", "ok <JSON>" or
"error <reason>"):
  list                      the devices: udid, deviceID, connectionType, attached, locked
  attach UDID               plug the device in
  detach UDID               unplug it: it leaves the device list and its tunnels close
  lock UDID                 lock it: lockdown refuses sessions with "PasswordProtected"
  unlock UDID               unlock it
  layout UDID               its icon state as JSON (the list form it reports)
  set-layout UDID LAYOUT    change its layout behind the app's back; LAYOUT is an icon state
                            as inline JSON, or a .json or property-list file
  fault UDID FAULT          add a fault, given as a JSON object as in a scenario
  clear-faults UDID         remove all of its faults
  requests UDID             how many requests of each kind it has received, by the names
                            faults use: {"getIconPNGData": 3, …}
  help                      this text
)";
}

std::string runControlCommand(Simulator& simulator, std::string_view command) {
  std::string_view rest = command;
  const std::string_view verb = nextWord(rest);
  if (verb.empty()) {
    return error("empty command");
  }
  if (verb == "help") {
    return ok(controlHelp());
  }
  if (verb == "list") {
    // Starting from an array makes the reply "ok []" when there are no devices, instead of "ok
    // null".
    Json list = Json::array();
    for (const auto& device : simulator.devices()) {
      list.push_back({{"udid", device->udid()},
                      {"deviceID", device->deviceID()},
                      {"connectionType", device->config().connectionType},
                      {"attached", device->attached()},
                      {"locked", device->locked()}});
    }
    return ok(list);
  }

  const std::string_view udid = nextWord(rest);
  // The argument is all that follows the UDID, so inline JSON and file paths may contain spaces.
  const std::string_view argument = trimmed(rest);
  // The result is used only after both checks below. They come before the verb is examined, so an
  // unknown verb without a UDID is told that it needs one.
  SimulatedDevice* device = simulator.device(udid);
  if (udid.empty()) {
    return error(std::string(verb) + " needs a UDID");
  }
  if (device == nullptr) {
    return error("no device " + std::string(udid));
  }
  if (verb == "attach" || verb == "detach") {
    device->setAttached(verb == "attach");
    return "ok";
  }
  if (verb == "lock" || verb == "unlock") {
    device->setLocked(verb == "lock");
    return "ok";
  }
  if (verb == "layout") {
    return ok(jsonFromPlist(device->iconState()));
  }
  if (verb == "set-layout") {
    auto state = iconStateArgument(argument);
    if (!state) {
      return error(state.error());
    }
    // This route skips the checks on accepted forms and kept layouts that writeIconState() makes,
    // so a test can change the layout of a device that refuses writes.
    auto replaced = device->replaceIconState(*state);
    return replaced ? "ok" : error(replaced.error());
  }
  if (verb == "fault") {
    const Json json = Json::parse(argument, nullptr, false);
    if (json.is_discarded()) {
      return error("the fault is not valid JSON");
    }
    auto fault = parseFault(json);
    if (!fault) {
      return error(fault.error());
    }
    // The new fault goes behind the existing ones, and takeFault() searches from the front, so an
    // earlier fault for the same request is used first.
    device->addFault(std::move(*fault));
    return "ok";
  }
  if (verb == "clear-faults") {
    device->clearFaults();
    return "ok";
  }
  if (verb == "requests") {
    // An object from the start, so a device without requests answers "ok {}".
    Json counts = Json::object();
    for (const auto& [request, count] : device->requestCounts()) {
      counts[request] = count;
    }
    return ok(counts);
  }
  return error("unknown command " + std::string(verb) + " (try help)");
}

}  // namespace velloray::devicesim
