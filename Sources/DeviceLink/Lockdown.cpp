/*
 * Brings a lockdown conversation up, then uses it for single questions. open fetches the pairing
 * record and a tunnel through usbmuxd, builds the session and runs start, which greets the device,
 * opens the session, turns on TLS if told to and fills m_info. Each exchange goes through request,
 * which keeps the label, the reply timeout and the "Error" check in one place. m_stream and
 * m_channel share one stream, so upgrading it in place also encrypts the channel's later messages.
 */
#include "DeviceLink/Lockdown.h"

#include <utility>

namespace velloray::devicelink {

using core::fail;
using core::PlistValue;
using core::Result;

namespace {

std::string textOrEmpty(const std::optional<PlistValue>& value) {
  if (!value || value->asString() == nullptr)
    return {};
  return *value->asString();
}

}  // namespace

// Members are initialised in the order the header declares them, so m_stream copies the pointer
// before m_channel moves it away. Declaring m_channel first would leave m_stream null.
LockdownSession::LockdownSession(AttachedDevice device, PairRecord pairRecord,
                                 std::shared_ptr<DeviceStream> stream, LinkTimeouts timeouts)
    : m_device(std::move(device)),
      m_stream(stream),
      m_channel(std::move(stream), core::PlistFormat::xml),
      m_pairRecord(std::move(pairRecord)),
      m_timeouts(timeouts) {
  // Known before the device answers anything; the other fields are filled at the end of start.
  m_info.udid = m_device.udid;
}

LockdownSession::~LockdownSession() { close(); }

void LockdownSession::close() { m_stream->close(); }

asio::awaitable<Result<std::shared_ptr<LockdownSession>, DeviceLinkError>> LockdownSession::open(
    AttachedDevice device, LinkTimeouts timeouts) {
  auto record = co_await Usbmux::readPairRecord(device.udid, timeouts);
  if (!record)
    co_return fail(record.error());
  // The lookup itself worked but found no record, which is reported apart from a failed lookup.
  if (!*record)
    co_return fail(DeviceLinkError::notTrusted());
  auto tunnel = co_await Usbmux::connect(device, kLockdownPort, timeouts);
  if (!tunnel)
    co_return fail(tunnel.error());
  auto session = std::make_shared<LockdownSession>(std::move(device), std::move(**record),
                                                   std::move(*tunnel), timeouts);
  auto started = co_await session->start();
  if (!started) {
    session->close();
    co_return fail(started.error());
  }
  co_return session;
}

// Both added keys overwrite entries of the same name in `keys`. `name` also labels a timeout or
// malformed reply and any error the device reports, so it is copied until its last use.
asio::awaitable<Result<PlistValue, DeviceLinkError>> LockdownSession::request(
    std::string name, PlistValue::Dictionary keys) {
  keys["Label"] = PlistValue("Velloray");
  keys["Request"] = PlistValue(name);
  auto sent = co_await m_channel.send(PlistValue(std::move(keys)));
  if (!sent)
    co_return fail(sent.error());
  auto reply = co_await m_channel.receive(name, m_timeouts.lockdownReply);
  if (!reply)
    co_return fail(reply.error());
  if (const PlistValue* error = (*reply)["Error"];
      error != nullptr && error->asString() != nullptr) {
    co_return fail(DeviceLinkError::fromLockdown(std::move(name), *error->asString()));
  }
  co_return std::move(*reply);
}

asio::awaitable<Result<void, DeviceLinkError>> LockdownSession::start() {
  auto greeting = co_await request("QueryType", PlistValue::Dictionary());
  if (!greeting)
    co_return fail(greeting.error());
  const PlistValue* type = (*greeting)["Type"];
  // Makes sure that lockdown is what answered before the host's identity is sent to it.
  if (type == nullptr || type->asString() == nullptr ||
      *type->asString() != "com.apple.mobile.lockdown") {
    co_return fail(DeviceLinkError::malformedReply("lockdown greeting"));
  }

  PlistValue::Dictionary session;
  session["HostID"] = PlistValue(m_pairRecord.hostID);
  auto buid = co_await Usbmux::readBUID(m_timeouts);
  if (!buid)
    co_return fail(buid.error());
  // usbmuxd's current BUID wins over the one stored at pairing; with neither, the key is left out
  // of the request.
  std::optional<std::string> systemBUID = *buid ? *buid : m_pairRecord.systemBUID;
  if (systemBUID)
    session["SystemBUID"] = PlistValue(*systemBUID);
  auto started = co_await request("StartSession", std::move(session));
  if (!started)
    co_return fail(started.error());

  const PlistValue* ssl = (*started)["EnableSessionSSL"];
  // The upgrade has to sit exactly here: the StartSession reply arrives in the clear, and the next
  // request must already be encrypted.
  if (ssl != nullptr && ssl->boolValue() == true) {
    auto stream = m_stream;
    auto encrypted = co_await stream->startTLS(
        m_pairRecord.hostCertificate, m_pairRecord.hostPrivateKey, m_timeouts.tlsHandshake);
    if (!encrypted)
      co_return fail(encrypted.error());
  }

  // One GetValue each, in this order; a missing or non-text value reads as empty.
  auto name = co_await value("DeviceName");
  if (!name)
    co_return fail(name.error());
  auto productType = co_await value("ProductType");
  if (!productType)
    co_return fail(productType.error());
  auto productVersion = co_await value("ProductVersion");
  if (!productVersion)
    co_return fail(productVersion.error());
  auto deviceClass = co_await value("DeviceClass");
  if (!deviceClass)
    co_return fail(deviceClass.error());
  // Replaced as a whole once all four questions succeeded, so a failed start leaves only the udid
  // set.
  m_info = core::DeviceInfo{m_device.udid, textOrEmpty(*name), textOrEmpty(*productType),
                            textOrEmpty(*productVersion), textOrEmpty(*deviceClass)};
  co_return Result<void, DeviceLinkError>{};
}

asio::awaitable<Result<std::optional<PlistValue>, DeviceLinkError>> LockdownSession::value(
    std::string key, std::optional<std::string> domain) {
  PlistValue::Dictionary keys;
  keys["Key"] = PlistValue(std::move(key));
  if (domain)
    keys["Domain"] = PlistValue(std::move(*domain));
  auto reply = co_await request("GetValue", std::move(keys));
  if (!reply)
    co_return fail(reply.error());
  // Points into the reply, hence the copy returned below. No "Value" is a success without a value,
  // not an error.
  const PlistValue* found = (*reply)["Value"];
  if (found == nullptr)
    co_return std::optional<PlistValue>();
  co_return std::optional<PlistValue>(*found);
}

asio::awaitable<Result<PlistChannel, DeviceLinkError>> LockdownSession::startService(
    std::string name) {
  PlistValue::Dictionary keys;
  keys["Service"] = PlistValue(std::move(name));
  auto reply = co_await request("StartService", std::move(keys));
  if (!reply)
    co_return fail(reply.error());
  const PlistValue* portValue = (*reply)["Port"];
  const std::optional<std::int64_t> port =
      portValue != nullptr ? portValue->intValue() : std::nullopt;
  if (!port)
    co_return fail(DeviceLinkError::malformedReply("service port"));
  auto tunnel = co_await Usbmux::connect(m_device, *port, m_timeouts);
  if (!tunnel)
    co_return fail(tunnel.error());
  std::shared_ptr<DeviceStream> stream = std::move(*tunnel);
  const PlistValue* ssl = (*reply)["EnableServiceSSL"];
  // Decided by this service's own reply, whether or not the session itself uses TLS.
  if (ssl != nullptr && ssl->boolValue() == true) {
    auto encrypted = co_await stream->startTLS(
        m_pairRecord.hostCertificate, m_pairRecord.hostPrivateKey, m_timeouts.tlsHandshake);
    // No channel is returned to own the new tunnel, so it is closed here; the session's tunnel
    // stays open.
    if (!encrypted) {
      stream->close();
      co_return fail(encrypted.error());
    }
  }
  co_return PlistChannel(std::move(stream), core::PlistFormat::binary);
}

}  // namespace velloray::devicelink
