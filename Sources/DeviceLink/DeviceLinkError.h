// The one error type of the device link: every failure between this computer and a device
// (usbmuxd, the byte stream and its TLS layer, message framing, lockdown, the device services)
// is one of these cases, and each case carries the sentence the person reads.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace velloray::devicelink {

class DeviceLinkError {
 public:
  enum class Kind {
    usbmuxdUnavailable,
    connectionRefused,
    timedOut,
    tlsFailed,
    lockdown,
    service,
    malformedReply,
    noDeviceConnected,
    notTrusted,
    trustExpired,
    deviceLocked,
    trustDialogPending,
    trustDeclined,
    connectionClosed,
    // Not a failure of the link itself: an error of another area (a pairing record or a
    // layout that cannot be read) that reaches the caller through a device operation, with its
    // own sentence unchanged.
    passedOn,
  };

  static DeviceLinkError usbmuxdUnavailable(std::string detail);
  static DeviceLinkError connectionRefused(std::int64_t port, std::int64_t code);
  static DeviceLinkError timedOut(std::string label);
  static DeviceLinkError tlsFailed(std::string detail);
  static DeviceLinkError lockdown(std::string request, std::string error);
  static DeviceLinkError service(std::string name, std::string error);
  static DeviceLinkError malformedReply(std::string label);
  static DeviceLinkError noDeviceConnected();
  static DeviceLinkError notTrusted();
  static DeviceLinkError trustExpired();
  static DeviceLinkError deviceLocked();
  static DeviceLinkError trustDialogPending();
  static DeviceLinkError trustDeclined();
  static DeviceLinkError connectionClosed();
  // Carries another area's error; `description` is that error's sentence.
  static DeviceLinkError passedOn(std::string description);

  // Maps the error names the device's lockdown service answers with (compared exactly) onto
  // the cases that explain them; anything else becomes `lockdown(request, error)`.
  static DeviceLinkError fromLockdown(std::string request, std::string error);

  [[nodiscard]] Kind kind() const { return m_kind; }
  // The payload: the detail, label, request or name (first text) and the device's error
  // (second text); the port and code of `connectionRefused`.
  [[nodiscard]] const std::string& text() const { return m_text; }
  [[nodiscard]] const std::string& secondText() const { return m_secondText; }
  [[nodiscard]] std::int64_t port() const { return m_port; }
  [[nodiscard]] std::int64_t code() const { return m_code; }

  [[nodiscard]] std::string description() const;

  friend bool operator==(const DeviceLinkError&, const DeviceLinkError&) = default;

 private:
  explicit DeviceLinkError(Kind kind) : m_kind(kind) {}

  Kind m_kind;
  std::string m_text;
  std::string m_secondText;
  std::int64_t m_port = 0;
  std::int64_t m_code = 0;
};

std::ostream& operator<<(std::ostream& out, const DeviceLinkError& error);

}  // namespace velloray::devicelink
