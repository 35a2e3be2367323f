/*
 * Runs one client's lockdown conversation as a loop that reads a framed request, lets a pending
 * fault pre-empt it, and otherwise fills a reply dictionary sent as XML. Whether a session is
 * active is local to the loop, so each tunnel has its own, while lock state, faults and opened
 * ports belong to the shared device. A client has to get through StartSession before StartService
 * gives it a port.
 */
#include "velloray-devicesim/Lockdown.h"

#include "velloray-devicesim/PlistFrames.h"
#include "velloray-devicesim/Services.h"

namespace velloray::devicesim {
namespace {

using core::PlistFormat;
using core::PlistValue;

// A missing key and a value that is not a string both come back as empty text, so callers need no
// separate type check.
std::string textUnder(const PlistValue& value, std::string_view key) {
  const PlistValue* found = value[key];
  return found != nullptr && found->asString() != nullptr ? *found->asString() : std::string();
}

// GetValue: the whole dictionary without a key, a value of a domain's dictionary with one.
// Null when there is no such value.
const PlistValue* lookUp(const SimulatedDevice& device, const PlistValue& request,
                         PlistValue& whole) {
  // The result points either into the device's fixed values or at the caller's `whole`, so `whole`
  // must outlive it.
  const std::string key = textUnder(request, "Key");
  const std::string domain = textUnder(request, "Domain");
  const PlistValue* scope = &device.values();
  if (!domain.empty()) {
    scope = (*scope)[domain];
    if (scope == nullptr || scope->asDictionary() == nullptr) {
      return nullptr;
    }
  }
  if (key.empty()) {
    whole = *scope;
    return &whole;
  }
  return (*scope)[key];
}

}  // namespace

void serveLockdown(Connection& connection, SimulatedDevice& device, const Pairing& pairing) {
  bool sessionActive = false;
  while (auto request = readFrame(connection, kMaxLockdownRequest)) {
    // Checked after the read because the device may be unplugged while the read is waiting; that
    // request is neither counted nor answered.
    if (!device.attached()) {
      return;  // unplugged: the tunnel is gone
    }
    const std::string name = textUnder(*request, "Request");
    PlistValue::Dictionary reply{{"Request", name}};
    if (const auto fault = device.takeFault(name)) {
      // The fault may itself have detached the device, so a reply can still go out before the
      // tunnel closes.
      if (!answerWithFault(connection, *fault, reply, PlistFormat::xml) || !device.attached()) {
        return;
      }
      continue;
    }

    if (name == "QueryType") {
      reply["Type"] = "com.apple.mobile.lockdown";
    } else if (name == "StartSession") {
      if (device.locked()) {
        reply["Error"] = "PasswordProtected";
      } else if (textUnder(*request, "HostID") != device.knownHostID()) {
        reply["Error"] = "InvalidHostID";
      } else {
        const bool ssl = device.config().sessionSSL;
        reply["SessionID"] = randomUuid();
        reply["EnableSessionSSL"] = ssl;
        // The reply leaves before the TLS handshake, since the client learns from EnableSessionSSL
        // whether to start one. It is already sent here, hence the `continue` past the shared
        // write below.
        if (!writeFrame(connection, PlistValue(std::move(reply)), PlistFormat::xml)) {
          return;
        }
        std::string error;
        if (ssl && !connection.startTlsServer(pairing.tls->serverContext(), error)) {
          return;  // a client without the pairing's host certificate is sent away
        }
        sessionActive = true;
        continue;
      }
    } else if (name == "StopSession") {
      sessionActive = false;
    } else if (name == "GetValue") {
      PlistValue whole;
      if (const PlistValue* value = lookUp(device, *request, whole)) {
        // A value that is not found leaves "Value" out of the reply and sets no "Error".
        reply["Value"] = *value;
      }
      if (const std::string key = textUnder(*request, "Key"); !key.empty()) {
        reply["Key"] = key;
      }
    } else if (name == "StartService") {
      const std::string service = textUnder(*request, "Service");
      reply["Service"] = service;
      if (!sessionActive) {
        reply["Error"] = "SessionInactive";
      } else if (device.locked()) {
        reply["Error"] = "PasswordProtected";
      } else if (!isKnownService(service)) {
        reply["Error"] = "InvalidService";
      } else {
        const bool ssl = device.config().serviceSSL;
        // A port is opened only once every check has passed, so a refused request leaves no
        // service waiting.
        reply["Port"] = static_cast<std::int64_t>(device.openService(service, ssl));
        reply["EnableServiceSSL"] = ssl;
      }
    } else {
      reply["Error"] = "InvalidRequest";
    }
    if (!writeFrame(connection, PlistValue(std::move(reply)), PlistFormat::xml)) {
      return;
    }
  }
}

}  // namespace velloray::devicesim
