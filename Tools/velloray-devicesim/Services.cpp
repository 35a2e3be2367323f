/*
 * Answers the requests of two device services, one property-list frame at a time. serveService
 * picks the loop for the service name; the loop reads a frame, checks that the device is attached,
 * lets a matching fault answer in place of the real reply, and otherwise builds that reply from
 * the SimulatedDevice. A loop ends when no further frame can be read, a write fails or the device
 * is detached. The loops carry nothing from one request to the next; lasting state lives in the
 * device.
 */
#include "velloray-devicesim/Services.h"

#include <algorithm>

#include "velloray-devicesim/PlistFrames.h"

namespace velloray::devicesim {
namespace {

using core::PlistFormat;
using core::PlistValue;

// Gives an empty string for a missing key and for a value that is not a string, so a request
// without a command is treated like an unknown one.
std::string textUnder(const PlistValue& value, std::string_view key) {
  const PlistValue* found = value[key];
  return found != nullptr && found->asString() != nullptr ? *found->asString() : std::string();
}

bool reply(Connection& connection, const PlistValue& message) {
  return writeFrame(connection, message, PlistFormat::binary);
}

void serveSpringBoard(Connection& connection, SimulatedDevice& device) {
  while (auto request = readFrame(connection, kMaxServiceRequest)) {
    // Asked after the read, because the device may have been unplugged while readFrame was
    // waiting.
    if (!device.attached()) {
      return;
    }
    const std::string command = textUnder(*request, "command");
    if (const auto fault = device.takeFault(command)) {
      // A fault can unplug the device as it fires, so attached() is asked again. If the connection
      // goes on, the request is finished and its real answer is skipped.
      if (!answerWithFault(connection, *fault, {}, PlistFormat::binary) || !device.attached()) {
        return;
      }
      continue;
    }
    bool sent = true;
    if (command == "getIconState") {
      sent = reply(connection, device.iconState());
    } else if (command == "getHomeScreenIconMetrics") {
      sent = reply(connection, PlistValue(device.config().metrics));
    } else if (command == "getIconPNGData") {
      PlistValue::Dictionary answer;
      // An app without an image still gets a reply, an empty dictionary, so the client is not left
      // waiting.
      if (auto png = device.iconPng(textUnder(*request, "bundleId"))) {
        answer["pngData"] = PlistValue::Data(png->begin(), png->end());
      }
      sent = reply(connection, PlistValue(std::move(answer)));
    } else if (command == "setIconState") {
      // No reply: the client does not wait for one, and the change shows on the next read.
      const PlistValue* state = (*request)["iconState"];
      device.writeIconState(state != nullptr ? *state : PlistValue());
    } else {
      sent = reply(connection, PlistValue::dictionary({{"Error", "UnknownCommand"}}));
    }
    if (!sent) {
      return;
    }
  }
}

// The records the client asked for: all of them for "Any", otherwise those of that type; each
// cut down to the requested attributes when a list of them is given.
std::vector<PlistValue> browse(const SimulatedDevice& device, const PlistValue& request) {
  // Without "ClientOptions" the type is empty and there is no attribute list, so all records are
  // returned whole.
  const PlistValue* options = request["ClientOptions"];
  const std::string type = options != nullptr ? textUnder(*options, "ApplicationType") : "";
  const PlistValue* attributes = options != nullptr ? (*options)["ReturnAttributes"] : nullptr;
  std::vector<PlistValue> records;
  for (const PlistValue::Dictionary& app : device.config().apps) {
    if (!type.empty() && type != "Any" && textUnder(PlistValue(app), "ApplicationType") != type) {
      continue;
    }
    if (attributes == nullptr || attributes->asArray() == nullptr) {
      records.emplace_back(app);
      continue;
    }
    PlistValue::Dictionary kept;
    // Attributes the app lacks are left out, and a repeated one is kept once. An empty list yields
    // an empty record per app, so the number of records stays the same.
    for (const PlistValue& attribute : *attributes->asArray()) {
      if (const std::string* key = attribute.asString()) {
        if (const auto found = app.find(*key); found != app.end()) {
          kept.insert(*found);
        }
      }
    }
    records.emplace_back(std::move(kept));
  }
  return records;
}

void serveInstallationProxy(Connection& connection, SimulatedDevice& device) {
  while (auto request = readFrame(connection, kMaxServiceRequest)) {
    if (!device.attached()) {
      return;
    }
    const std::string command = textUnder(*request, "Command");
    if (const auto fault = device.takeFault(command)) {
      if (!answerWithFault(connection, *fault, {{"Status", "Complete"}}, PlistFormat::binary) ||
          !device.attached()) {
        return;
      }
      continue;
    }
    if (command != "Browse") {
      if (!reply(connection, PlistValue::dictionary({{"Error", "UnknownCommand"}}))) {
        return;
      }
      continue;
    }
    const std::vector<PlistValue> records = browse(device, *request);
    const std::size_t batch = device.config().browseBatch;
    // With 250 records and a batch of 100, the parts start at 0, 100 and 200 and carry 100, 100
    // and 50 records, each with Total 250. With no records the client gets just the closing
    // "Complete".
    for (std::size_t start = 0; start < records.size(); start += batch) {
      const std::size_t end = std::min(records.size(), start + batch);
      PlistValue::Array list(records.begin() + static_cast<std::ptrdiff_t>(start),
                             records.begin() + static_cast<std::ptrdiff_t>(end));
      const PlistValue part = PlistValue::dictionary({
          {"Status", "BrowsingApplications"},
          {"CurrentIndex", static_cast<std::int64_t>(start)},
          {"CurrentAmount", static_cast<std::int64_t>(end - start)},
          {"Total", static_cast<std::int64_t>(records.size())},
          {"CurrentList", PlistValue(std::move(list))},
      });
      if (!reply(connection, part)) {
        return;
      }
    }
    if (!reply(connection, PlistValue::dictionary({{"Status", "Complete"}}))) {
      return;
    }
  }
}

}  // namespace

// Must name the same services as serveService, which returns without a reply for a name it does
// not know.
bool isKnownService(std::string_view name) {
  return name == kSpringBoardService || name == kInstallationProxyService;
}

void serveService(std::string_view name, Connection& connection, SimulatedDevice& device) {
  if (name == kSpringBoardService) {
    serveSpringBoard(connection, device);
  } else if (name == kInstallationProxyService) {
    serveInstallationProxy(connection, device);
  }
}

}  // namespace velloray::devicesim
