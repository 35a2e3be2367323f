/*
 * Builds the error values of the device link and turns them into the sentences shown to the
 * person. The factories fix the kind and put any payload into shared, generic fields: one or two
 * texts, or a port and a code. description() later switches on the kind and reads back the fields
 * that kind's factory filled, so a factory and its case have to change together. fromLockdown()
 * stands in front of the factories and picks one by the error name the device sent.
 */
#include "DeviceLink/DeviceLinkError.h"

#include <utility>

#include "VellorayBase/PlatformWords.h"

namespace velloray::devicelink {

DeviceLinkError DeviceLinkError::usbmuxdUnavailable(std::string detail) {
  DeviceLinkError e(Kind::usbmuxdUnavailable);
  e.m_text = std::move(detail);
  return e;
}

// Uses the numeric fields and leaves both texts empty; connectionRefused(1234, 3) later reads
// "(port 1234, code 3)".
DeviceLinkError DeviceLinkError::connectionRefused(std::int64_t port, std::int64_t code) {
  DeviceLinkError e(Kind::connectionRefused);
  e.m_port = port;
  e.m_code = code;
  return e;
}

DeviceLinkError DeviceLinkError::timedOut(std::string label) {
  DeviceLinkError e(Kind::timedOut);
  e.m_text = std::move(label);
  return e;
}

DeviceLinkError DeviceLinkError::tlsFailed(std::string detail) {
  DeviceLinkError e(Kind::tlsFailed);
  e.m_text = std::move(detail);
  return e;
}

// Both parameters are strings, so the compiler won't notice a swap: the request becomes the first
// text and the device's error the second, as in "The device rejected <request>: <error>".
DeviceLinkError DeviceLinkError::lockdown(std::string request, std::string error) {
  DeviceLinkError e(Kind::lockdown);
  e.m_text = std::move(request);
  e.m_secondText = std::move(error);
  return e;
}

DeviceLinkError DeviceLinkError::service(std::string name, std::string error) {
  DeviceLinkError e(Kind::service);
  e.m_text = std::move(name);
  e.m_secondText = std::move(error);
  return e;
}

DeviceLinkError DeviceLinkError::malformedReply(std::string label) {
  DeviceLinkError e(Kind::malformedReply);
  e.m_text = std::move(label);
  return e;
}

DeviceLinkError DeviceLinkError::noDeviceConnected() {
  return DeviceLinkError(Kind::noDeviceConnected);
}
DeviceLinkError DeviceLinkError::notTrusted() { return DeviceLinkError(Kind::notTrusted); }
DeviceLinkError DeviceLinkError::trustExpired() { return DeviceLinkError(Kind::trustExpired); }
DeviceLinkError DeviceLinkError::deviceLocked() { return DeviceLinkError(Kind::deviceLocked); }
DeviceLinkError DeviceLinkError::trustDialogPending() {
  return DeviceLinkError(Kind::trustDialogPending);
}
DeviceLinkError DeviceLinkError::trustDeclined() { return DeviceLinkError(Kind::trustDeclined); }
DeviceLinkError DeviceLinkError::connectionClosed() {
  return DeviceLinkError(Kind::connectionClosed);
}

// The text is later returned with nothing added around it, so it has to be a complete sentence
// already.
DeviceLinkError DeviceLinkError::passedOn(std::string description) {
  DeviceLinkError e(Kind::passedOn);
  e.m_text = std::move(description);
  return e;
}

// The names are compared before either string is moved, so the fallback at the end still has both
// intact. A mapped case drops them: "PasswordProtected" gives deviceLocked with an empty text(),
// and the request is no longer known to the caller.
DeviceLinkError DeviceLinkError::fromLockdown(std::string request, std::string error) {
  if (error == "PasswordProtected")
    return deviceLocked();
  if (error == "PairingDialogResponsePending")
    return trustDialogPending();
  if (error == "UserDeniedPairing")
    return trustDeclined();
  // These three names share one kind because the person's remedy is the same for each: reconnect
  // the device and tap Trust again.
  if (error == "InvalidHostID" || error == "InvalidPairRecord" || error == "MissingPairRecord") {
    return trustExpired();
  }
  return lockdown(std::move(request), std::move(error));
}

std::string DeviceLinkError::description() const {
  // There is no default case, so a compiler that warns about unhandled enumerators can point at a
  // new Kind that has no sentence yet. The empty return after the switch is reached only by a
  // value outside the enumerators.
  switch (m_kind) {
    case Kind::usbmuxdUnavailable:
      return platform::sentence("Can't reach ", platform::kDeviceService, ": ", m_text);
    case Kind::connectionRefused:
      return "The device refused the connection (port " + std::to_string(m_port) + ", code " +
             std::to_string(m_code) + "). Unlock it and try again.";
    // The label lands inside parentheses, so it should be a short phrase such as the "encrypted
    // session" that the TLS handshake passes.
    case Kind::timedOut:
      return "The device didn't answer in time (" + m_text +
             "). Check that it is unlocked and still plugged in.";
    case Kind::tlsFailed:
      return "Couldn't set up the encrypted session with the device: " + m_text;
    case Kind::lockdown:
      return "The device rejected " + m_text + ": " + m_secondText;
    case Kind::service:
      return m_text + " failed on the device: " + m_secondText;
    case Kind::malformedReply:
      return "The device sent something unexpected (" + m_text + ").";
    case Kind::noDeviceConnected:
      return "No iPhone or iPad found. Plug it in with a cable that carries data, unlock it, and "
             "tap Trust.";
    case Kind::notTrusted:
      return platform::sentence("This device doesn't trust this ", platform::kComputer,
                                " yet. Unlock it, tap Trust on its screen and enter the passcode. "
                                "If no prompt appears, unplug and plug it in again.");
    case Kind::trustExpired:
      return platform::sentence("The device no longer trusts this ", platform::kComputer,
                                ". Unplug it, plug it back in and tap Trust again.");
    case Kind::deviceLocked:
      return "The device is locked. Unlock it and try again.";
    case Kind::trustDialogPending:
      return platform::sentence("The device is asking whether to trust this ", platform::kComputer,
                                ". Tap Trust on its screen, then try again.");
    case Kind::trustDeclined:
      return "Trust was declined on the device. Unplug it, plug it back in and tap Trust.";
    case Kind::connectionClosed:
      return "The connection to the device was closed. Check the cable and try again.";
    case Kind::passedOn:
      return m_text;
  }
  return {};
}

std::ostream& operator<<(std::ostream& out, const DeviceLinkError& error) {
  return out << error.description();
}

}  // namespace velloray::devicelink
