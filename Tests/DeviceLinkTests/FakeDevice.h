// A scripted usbmuxd with one paired device behind it, for tests of the lockdown session, the
// services and the device reader: usbmuxd's four requests, then lockdown on port 62078 (with a
// real TLS upgrade when asked), SpringBoard and the installation proxy on their own ports. It
// records every request it receives and counts the connections the client holds open.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "FakeUsbmuxd.h"
#include "TestCertificates.h"
#include "VellorayCore/PlistValue.h"

namespace velloray::devicelink::testing {

inline constexpr std::int64_t kSpringBoardPort = 49152;
inline constexpr std::int64_t kInstallationProxyPort = 49153;

struct DeviceScript {
  DeviceScript();

  // usbmuxd
  core::PlistValue::Array deviceList;                      // one USB device, ID 1, "udid-1"
  std::optional<core::PlistValue::Dictionary> pairRecord;  // host identity of `host`
  std::optional<std::string> buid = "BUID-FROM-USBMUXD";
  std::map<std::int64_t, std::int64_t> refusedPorts;  // port -> result code
  Identity host;

  // lockdown
  core::PlistValue queryTypeReply;
  core::PlistValue::Dictionary startSessionReply;     // EnableSessionSSL true
  std::map<std::string, core::PlistValue> values;     // GetValue answers by key
  std::map<std::string, std::string> lockdownErrors;  // request name -> "Error"
  bool lockdownSilent = false;
  bool serviceSSL = true;
  bool startServiceWithoutPort = false;

  // SpringBoard
  core::PlistValue iconStateReply;
  std::optional<core::PlistValue> metricsReply;  // nothing: never answers
  // By bundle identifier; default {}; the string "silent" leaves the request unanswered.
  std::map<std::string, core::PlistValue> iconReplies;

  // installation proxy
  std::vector<core::PlistValue> browseReplies;
};

class FakeDevice {
 public:
  explicit FakeDevice(DeviceScript script);

  std::vector<core::PlistValue> usbmuxRequests();
  std::vector<core::PlistValue> lockdownRequests();
  std::vector<core::PlistValue> springBoardRequests();
  std::vector<core::PlistValue> proxyRequests();
  [[nodiscard]] bool lockdownEncrypted();
  [[nodiscard]] bool serviceEncrypted();
  std::vector<std::string> presentedChain();

  bool waitUntilAllClosed() { return m_server.waitUntilAllClosed(); }
  int openConnections() { return m_server.openConnections(); }

 private:
  void serve(PeerConnection& connection);
  void lockdown(PeerConnection& connection);
  void springBoard(PeerConnection& connection);
  void proxy(PeerConnection& connection);
  void record(std::vector<core::PlistValue>& into, const core::PlistValue& request);

  DeviceScript m_script;
  std::mutex m_mutex;
  std::vector<core::PlistValue> m_usbmux, m_lockdown, m_springBoard, m_proxy;
  bool m_lockdownEncrypted = false;
  bool m_serviceEncrypted = false;
  std::vector<std::string> m_chain;
  FakeUsbmuxd m_server;  // last: its threads use everything above
};

// A small icon state the core decodes: a Dock with one app and one page with another.
core::PlistValue sampleIconState();

}  // namespace velloray::devicelink::testing
