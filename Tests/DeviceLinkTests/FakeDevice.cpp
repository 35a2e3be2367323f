/*
 * Plays both usbmuxd and the device behind it, answering from a DeviceScript. Each connection
 * starts in serve() with one usbmux request; "Connect" then turns the same connection into a
 * lockdown, SpringBoard or installation proxy conversation that lasts until no more frames can be
 * read. The script is only read while serving. Received requests and handshake results are kept
 * under m_mutex, so a test can look at them while connections are still active.
 */
#include "FakeDevice.h"

namespace velloray::devicelink::testing {

using core::PlistFormat;
using core::PlistValue;

namespace {

// A missing key and a value of another type both give an empty string, so malformed requests match
// no branch instead of crashing the fake.
std::string text(const PlistValue* value) {
  return value != nullptr && value->asString() != nullptr ? *value->asString() : std::string();
}

PlistValue::Data dataOf(const std::string& bytes) {
  return PlistValue::Data(bytes.begin(), bytes.end());
}

}  // namespace

// Two inner lists with one icon each. Tests compare against this same value, so changing it
// changes both sides together.
PlistValue sampleIconState() {
  return PlistValue::array(
      {PlistValue::array(
           {PlistValue::dictionary({{"displayIdentifier", "com.apple.mobilesafari"}})}),
       PlistValue::array({PlistValue::dictionary({{"displayIdentifier", "com.apple.camera"}})})});
}

// The defaults describe a cabled, paired and unlocked phone, so a test needs to change only the
// part it is about. The identity is created first because the pair record below is filled from its
// PEM texts.
DeviceScript::DeviceScript() : host(makeIdentity()) {
  deviceList.push_back(PlistValue::dictionary(
      {{"DeviceID", 1},
       {"Properties",
        PlistValue::dictionary(
            {{"DeviceID", 1}, {"SerialNumber", "udid-1"}, {"ConnectionType", "USB"}})}}));
  pairRecord = PlistValue::Dictionary{{"HostID", "HOST-ID"},
                                      {"SystemBUID", "BUID-FROM-RECORD"},
                                      {"HostCertificate", dataOf(host.certificatePEM)},
                                      {"HostPrivateKey", dataOf(host.privateKeyPEM)}};
  queryTypeReply =
      PlistValue::dictionary({{"Request", "QueryType"}, {"Type", "com.apple.mobile.lockdown"}});
  // EnableSessionSSL makes the default session encrypted: both sides start TLS right after this
  // reply.
  startSessionReply = {
      {"Request", "StartSession"}, {"SessionID", "S-1"}, {"EnableSessionSSL", true}};
  values = {{"DeviceName", "Test iPhone"},
            {"ProductType", "iPhone15,2"},
            {"ProductVersion", "17.4.1"},
            {"DeviceClass", "iPhone"}};
  iconStateReply = sampleIconState();
  metricsReply = PlistValue::dictionary({{"homeScreenIconColumns", 4}, {"homeScreenIconRows", 6}});
  // One reply that already says "Complete", so by default the app list ends after a single
  // message.
  browseReplies.push_back(PlistValue::dictionary(
      {{"Status", "Complete"},
       {"CurrentList",
        PlistValue::array({PlistValue::dictionary(
            {{"CFBundleIdentifier", "com.apple.camera"}, {"CFBundleDisplayName", "Camera"}})})}}));
}

// The callback uses m_script, so the script has to be in place before the server accepts a
// connection. Members are initialised in the order the class declares them, not in the order
// written here.
FakeDevice::FakeDevice(DeviceScript script)
    : m_script(std::move(script)), m_server([this](PeerConnection& c) { serve(c); }) {}

// Called before the reply is written, so once a client has its answer the request is already
// visible to the test.
void FakeDevice::record(std::vector<PlistValue>& into, const PlistValue& request) {
  std::lock_guard lock(m_mutex);
  into.push_back(request);
}

// This and the getters after it return copies made under the lock, so the caller can keep them
// while serving goes on.
std::vector<PlistValue> FakeDevice::usbmuxRequests() {
  std::lock_guard lock(m_mutex);
  return m_usbmux;
}
std::vector<PlistValue> FakeDevice::lockdownRequests() {
  std::lock_guard lock(m_mutex);
  return m_lockdown;
}
std::vector<PlistValue> FakeDevice::springBoardRequests() {
  std::lock_guard lock(m_mutex);
  return m_springBoard;
}
std::vector<PlistValue> FakeDevice::proxyRequests() {
  std::lock_guard lock(m_mutex);
  return m_proxy;
}
bool FakeDevice::lockdownEncrypted() {
  std::lock_guard lock(m_mutex);
  return m_lockdownEncrypted;
}
bool FakeDevice::serviceEncrypted() {
  std::lock_guard lock(m_mutex);
  return m_serviceEncrypted;
}
std::vector<std::string> FakeDevice::presentedChain() {
  std::lock_guard lock(m_mutex);
  return m_chain;
}

void FakeDevice::serve(PeerConnection& connection) {
  auto request = connection.readUsbmuxRequest();
  if (!request)
    return;
  record(m_usbmux, *request);
  const std::string type = text((*request)["MessageType"]);
  if (type == "ListDevices") {
    connection.writeUsbmuxReply(PlistValue::dictionary({{"DeviceList", m_script.deviceList}}));
  } else if (type == "ReadPairRecord") {
    if (m_script.pairRecord) {
      // A plist inside a plist: the record is serialised to XML first and travels as raw data in
      // the reply.
      const std::string bytes = serializedPlist(PlistValue(*m_script.pairRecord), PlistFormat::xml);
      connection.writeUsbmuxReply(PlistValue::dictionary({{"PairRecordData", dataOf(bytes)}}));
    } else {
      connection.writeUsbmuxReply(PlistValue::dictionary({{"Number", 2}}));
    }
  } else if (type == "ReadBUID") {
    connection.writeUsbmuxReply(m_script.buid ? PlistValue::dictionary({{"BUID", *m_script.buid}})
                                              : PlistValue::dictionary({{"Number", 2}}));
  } else if (type == "Connect") {
    const std::int64_t wire = (*request)["PortNumber"]->intValue().value_or(0);
    // The port arrives with its two bytes swapped, in network order. Port 62078 is 0xF27E and is
    // sent as 0x7EF2, or 32498; swapping gives (0xF2 << 8) | 0x7E, which is 62078 again.
    const std::int64_t port = ((wire & 0xFF) << 8) | ((wire >> 8) & 0xFF);
    // The scripted number goes back unchanged, so mapping the proxy port to 1 makes the client
    // report code 1 for that port.
    if (auto refused = m_script.refusedPorts.find(port); refused != m_script.refusedPorts.end()) {
      connection.writeUsbmuxReply(PlistValue::dictionary({{"Number", refused->second}}));
      return;
    }
    // This has to go out before the handover, because everything after it belongs to the chosen
    // service. A port that matches none of the three is accepted and then gets no answers.
    connection.writeUsbmuxReply(PlistValue::dictionary({{"Number", 0}}));
    if (port == 62078)
      lockdown(connection);
    if (port == kSpringBoardPort)
      springBoard(connection);
    if (port == kInstallationProxyPort)
      proxy(connection);
  }
}

void FakeDevice::lockdown(PeerConnection& connection) {
  while (auto request = connection.readFrame()) {
    record(m_lockdown, *request);
    // Requests are still read and recorded, which lets a test wait until one has arrived before it
    // acts.
    if (m_script.lockdownSilent)
      continue;
    const std::string name = text((*request)["Request"]);
    // Checked ahead of the normal branches, so a scripted error can replace the answer to any
    // request. For StartSession it also means that no TLS starts, and the loop goes on in plain
    // text.
    if (auto error = m_script.lockdownErrors.find(name); error != m_script.lockdownErrors.end()) {
      connection.writeFrame(PlistValue::dictionary({{"Request", name}, {"Error", error->second}}));
      continue;
    }
    if (name == "QueryType") {
      connection.writeFrame(m_script.queryTypeReply);
    } else if (name == "StartSession") {
      // Sent in plain form before the handshake, since this reply is what tells the client to
      // begin one.
      connection.writeFrame(PlistValue(m_script.startSessionReply));
      auto ssl = m_script.startSessionReply.find("EnableSessionSSL");
      if (ssl != m_script.startSessionReply.end() && ssl->second.boolValue() == true) {
        const bool ok = connection.startTLS();
        // Taken only after the handshake, so a test calling a getter is not held up while the two
        // sides negotiate.
        std::lock_guard lock(m_mutex);
        m_lockdownEncrypted = ok;
        m_chain = connection.presentedChain();
        if (!ok)
          return;
      }
    } else if (name == "GetValue") {
      PlistValue::Dictionary reply{{"Request", "GetValue"}};
      const std::string key = text((*request)["Key"]);
      // An unknown key still gets a reply, just without "Value".
      if (auto found = m_script.values.find(key); found != m_script.values.end()) {
        reply["Value"] = found->second;
      }
      connection.writeFrame(PlistValue(reply));
    } else if (name == "StartService") {
      const std::string service = text((*request)["Service"]);
      PlistValue::Dictionary reply{{"Request", "StartService"}, {"Service", service}};
      // Every service other than SpringBoard is given the proxy's port.
      if (!m_script.startServiceWithoutPort) {
        reply["Port"] =
            service == "com.apple.springboardservices" ? kSpringBoardPort : kInstallationProxyPort;
      }
      // The service loops consult the same flag, so what the client is told here and what the fake
      // does on the new connection agree.
      if (m_script.serviceSSL)
        reply["EnableServiceSSL"] = true;
      connection.writeFrame(PlistValue(reply));
    }
  }
}

void FakeDevice::springBoard(PeerConnection& connection) {
  if (m_script.serviceSSL) {
    const bool ok = connection.startTLS();
    // The lock ends with this block. It must not reach the loop below, where record() takes the
    // same mutex and would deadlock.
    std::lock_guard lock(m_mutex);
    m_serviceEncrypted = ok;
    if (!ok)
      return;
  }
  while (auto request = connection.readFrame()) {
    record(m_springBoard, *request);
    // A command without a branch below, such as setIconState, is recorded and left unanswered.
    const std::string command = text((*request)["command"]);
    if (command == "getIconState") {
      connection.writeFrame(m_script.iconStateReply, PlistFormat::binary);
    } else if (command == "getHomeScreenIconMetrics") {
      if (m_script.metricsReply)
        connection.writeFrame(*m_script.metricsReply, PlistFormat::binary);
    } else if (command == "getIconPNGData") {
      const std::string bundle = text((*request)["bundleId"]);
      auto found = m_script.iconReplies.find(bundle);
      // The string "silent" is a marker, not a reply: nothing is sent, and the client waits until
      // its own timeout.
      if (found != m_script.iconReplies.end() && found->second == PlistValue("silent"))
        continue;
      // An icon that is not in the script gets an empty dictionary, which is an answer without
      // image data and not an error.
      connection.writeFrame(found != m_script.iconReplies.end()
                                ? found->second
                                : PlistValue(PlistValue::Dictionary{}),
                            PlistFormat::binary);
    }
  }
}

// Whatever the request says, all scripted replies follow in order, so a script can spread the app
// list over several messages.
void FakeDevice::proxy(PeerConnection& connection) {
  // The outcome of this handshake is not stored, so serviceEncrypted() tells about SpringBoard
  // connections only.
  if (m_script.serviceSSL && !connection.startTLS())
    return;
  while (auto request = connection.readFrame()) {
    record(m_proxy, *request);
    for (const PlistValue& reply : m_script.browseReplies) {
      connection.writeFrame(reply, PlistFormat::binary);
    }
  }
}

}  // namespace velloray::devicelink::testing
