/*
 * Speaks the client's side of usbmuxd and lockdown over a Unix socket. A RawConnection begins with
 * usbmuxd messages, which have a 16-byte little-endian header. After a successful Connect the same
 * socket is a tunnel to a device port and carries frames with a 4-byte big-endian length. startTls
 * then switches sendBytes and receiveBytes to TLS by setting m_ssl, so the framing built on them
 * stays the same. openSession and startService run these steps in the order they need, and
 * failures come back as empty values, null or false.
 */
#include "RawClient.h"

#include <openssl/pem.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace velloray::devicesim::testing {

std::unique_ptr<RawConnection> RawConnection::open(const std::filesystem::path& socket,
                                                   int readTimeoutMs) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and the copy leaves out the last byte, so the path is terminated.
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) {
      ::close(fd);
    }
    return nullptr;
  }
  // 2500 ms becomes 2 s and 500000 µs. With the timeout, a missing answer makes a read fail
  // instead of hanging the test.
  timeval timeout{readTimeoutMs / 1000, (readTimeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  return std::unique_ptr<RawConnection>(new RawConnection(fd));
}

// The OpenSSL free functions accept null, so this also works for a connection that stayed plain.
// SSL_set_fd does not pass on ownership of the socket, so it is closed here.
RawConnection::~RawConnection() {
  SSL_free(m_ssl);
  SSL_CTX_free(m_context);
  ::close(m_fd);
}

bool RawConnection::sendBytes(const std::string& bytes) {
  if (m_ssl != nullptr) {
    std::size_t written = 0;
    return SSL_write_ex(m_ssl, bytes.data(), bytes.size(), &written) == 1 &&
           written == bytes.size();
  }
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into a
    // failed call; otherwise SIGPIPE would end the test program.
    const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Returns exactly count bytes or nothing; bytes read before a failure or timeout are dropped. A
// count of 0 gives an empty string without touching the socket.
std::optional<std::string> RawConnection::receiveBytes(std::size_t count) {
  std::string out(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    if (m_ssl != nullptr) {
      std::size_t n = 0;
      // One call returns data from at most one TLS record, so a longer read may take several
      // turns.
      if (SSL_read_ex(m_ssl, out.data() + got, count - got, &n) != 1) {
        return std::nullopt;
      }
      got += n;
      continue;
    }
    const ssize_t n = ::recv(m_fd, out.data() + got, count - got, 0);
    if (n <= 0) {
      return std::nullopt;
    }
    got += static_cast<std::size_t>(n);
  }
  return out;
}

namespace {

// Lowest byte first: 16 becomes 10 00 00 00 in hex.
std::string le32(std::uint32_t value) {
  std::string out;
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
  return out;
}

std::uint32_t readLe32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Starts at the highest byte, which is stored last, and shifts it up as the lower ones follow.
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

std::string toString(const PlistValue::Data& data) { return std::string(data.begin(), data.end()); }

}  // namespace

// Sends one request and waits for its reply. The three keys set here replace any values the caller
// gave for them. A refusal is still a reply, with its result in the message; an empty result means
// that sending, reading or parsing failed.
std::optional<RawConnection::MuxReply> RawConnection::usbmuxd(PlistValue::Dictionary request) {
  request["ClientVersionString"] = "velloray-tests";
  request["ProgName"] = "DeviceSimTests";
  request["kLibUSBMuxVersion"] = 3;
  const auto payload = PlistValue(std::move(request)).serialized(core::PlistFormat::xml);
  if (!payload) {
    return std::nullopt;
  }
  const std::string body = toString(*payload);
  // The length counts the header too: a body of 100 bytes is announced as 116. The other three
  // words are fixed.
  if (!sendBytes(le32(static_cast<std::uint32_t>(body.size() + 16)) + le32(1) + le32(8) + le32(7) +
                 body)) {
    return std::nullopt;
  }
  const auto header = receiveBytes(16);
  if (!header) {
    return std::nullopt;
  }
  const std::uint32_t length = readLe32(*header, 0);
  // A length below 16 would wrap around in the subtraction below. The upper limit of 64 MiB keeps
  // a bad header from causing a huge allocation.
  if (length < 16 || length > (1U << 26)) {
    return std::nullopt;
  }
  const auto reply = receiveBytes(length - 16);
  if (!reply) {
    return std::nullopt;
  }
  auto message = PlistValue::fromBytes(std::string_view(*reply));
  if (!message) {
    return std::nullopt;
  }
  // The reply's other three header words are passed on unchecked, for the test to judge.
  return MuxReply{std::move(*message), readLe32(*header, 4), readLe32(*header, 8),
                  readLe32(*header, 12)};
}

bool RawConnection::sendFrame(const PlistValue& message, core::PlistFormat format) {
  const auto payload = message.serialized(format);
  if (!payload) {
    return false;
  }
  const auto size = static_cast<std::uint32_t>(payload->size());
  // Here the length comes highest byte first and does not count itself: 300 bytes are announced as
  // 00 00 01 2C.
  std::string frame{static_cast<char>(size >> 24), static_cast<char>((size >> 16) & 0xFF),
                    static_cast<char>((size >> 8) & 0xFF), static_cast<char>(size & 0xFF)};
  return sendBytes(frame + toString(*payload));
}

// Returns the length as received, without a limit, so a test can look at a prefix that
// receiveFrame would reject.
std::optional<std::uint32_t> RawConnection::receiveLengthPrefix() {
  const auto prefix = receiveBytes(4);
  if (!prefix) {
    return std::nullopt;
  }
  std::uint32_t length = 0;
  for (const char byte : *prefix) {
    length = (length << 8) | static_cast<unsigned char>(byte);
  }
  return length;
}

std::optional<PlistValue> RawConnection::receiveFrame() {
  const auto length = receiveLengthPrefix();
  // Rejects empty frames and those of 256 MiB or more before any memory is set aside for them.
  if (!length || *length == 0 || *length >= (1U << 28)) {
    return std::nullopt;
  }
  const auto payload = receiveBytes(*length);
  if (!payload) {
    return std::nullopt;
  }
  auto message = PlistValue::fromBytes(std::string_view(*payload));
  if (!message) {
    return std::nullopt;
  }
  return std::move(*message);
}

// A refusal by the device is a normal reply with an Error key. An empty result means that no
// readable reply came, for instance because the tunnel was closed.
std::optional<PlistValue> RawConnection::lockdown(const std::string& request,
                                                  PlistValue::Dictionary keys) {
  keys["Label"] = "DeviceSimTests";
  keys["Request"] = request;
  if (!sendFrame(PlistValue(std::move(keys)), core::PlistFormat::xml)) {
    return std::nullopt;
  }
  return receiveFrame();
}

bool RawConnection::startTls(const std::string& certificatePEM, const std::string& keyPEM) {
  m_context = SSL_CTX_new(TLS_client_method());
  // Level 0 lifts OpenSSL's limits on key sizes and digests, and TLS 1.0 is the oldest version
  // allowed. The server's certificate is not verified, so a test of certificates here is about the
  // one the client presents.
  SSL_CTX_set_security_level(m_context, 0);
  SSL_CTX_set_min_proto_version(m_context, TLS1_VERSION);
  SSL_CTX_set_verify(m_context, SSL_VERIFY_NONE, nullptr);
  BIO* certBio = BIO_new_mem_buf(certificatePEM.data(), static_cast<int>(certificatePEM.size()));
  BIO* keyBio = BIO_new_mem_buf(keyPEM.data(), static_cast<int>(keyPEM.size()));
  X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
  BIO_free(certBio);
  BIO_free(keyBio);
  // The context takes its own references to the certificate and key, so both are freed below
  // whether or not loading worked. Freeing null is allowed.
  const bool loaded = cert != nullptr && key != nullptr &&
                      SSL_CTX_use_certificate(m_context, cert) == 1 &&
                      SSL_CTX_use_PrivateKey(m_context, key) == 1;
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!loaded) {
    return false;
  }
  // From here on sendBytes and receiveBytes go through TLS. m_ssl stays set even if the handshake
  // fails, so there is no way back to plain traffic.
  m_ssl = SSL_new(m_context);
  SSL_set_fd(m_ssl, m_fd);
  // With TLS 1.3 the server judges the client certificate after this returns; a refusal
  // shows on the first read.
  return SSL_connect(m_ssl) == 1;
}

// poll returns 0 only when the time runs out. A peer that closes makes the socket readable and so
// counts as not silent. Nothing is read, so data that did arrive can still be received.
bool RawConnection::staysSilentFor(int ms) {
  pollfd waiting{m_fd, POLLIN, 0};
  return ::poll(&waiting, 1, ms) == 0;
}

// Blocks in a read until something happens. A byte that arrives is consumed and gives false, so
// use this only when no more data is wanted from the connection.
bool RawConnection::isClosedByPeer() {
  if (m_ssl != nullptr) {
    char byte;
    return SSL_read(m_ssl, &byte, 1) <= 0;
  }
  char byte;
  return ::recv(m_fd, &byte, 1, 0) <= 0;
}

// A missing key and a value of another type look the same to the caller: both give an empty
// result.
std::optional<std::int64_t> integerAt(const PlistValue& value, std::string_view key) {
  const PlistValue* found = value[key];
  return found != nullptr ? found->intValue() : std::nullopt;
}

// An empty string can mean a missing key, another type or a truly empty text. Tests that care
// about absence compare the looked-up pointer with nullptr instead.
std::string stringAt(const PlistValue& value, std::string_view key) {
  const PlistValue* found = value[key];
  return found != nullptr && found->asString() != nullptr ? *found->asString() : std::string();
}

// usbmuxd expects the port in network byte order, stored in an ordinary integer: 62078 is 0xF27E
// and becomes 0x7EF2, or 32498.
std::int64_t swappedPort(std::uint16_t port) { return ((port & 0xFF) << 8) | (port >> 8); }

// A missing entry gives an empty string, with which startTls fails when it parses the PEM text.
std::string pemOf(const PlistValue& record, const char* key) {
  const PlistValue* value = record[key];
  return value != nullptr && value->asData() != nullptr ? toString(*value->asData())
                                                        : std::string();
}

std::optional<Session> openSession(const std::filesystem::path& socket, std::int64_t deviceID,
                                   const std::string& udid) {
  // The record is read over a connection of its own, which closes on return. The tunnel needs a
  // separate one because it stops speaking usbmuxd after Connect.
  auto pairing = RawConnection::open(socket);
  if (!pairing) {
    return std::nullopt;
  }
  auto recordReply = pairing->usbmuxd({{"MessageType", "ReadPairRecord"}, {"PairRecordID", udid}});
  if (!recordReply || recordReply->message["PairRecordData"] == nullptr) {
    return std::nullopt;
  }
  auto record = PlistValue::fromBytes(*recordReply->message["PairRecordData"]->asData());
  if (!record) {
    return std::nullopt;
  }
  Session session{RawConnection::open(socket), std::move(*record), PlistValue()};
  auto connected = session.tunnel->usbmuxd(
      {{"MessageType", "Connect"}, {"DeviceID", deviceID}, {"PortNumber", swappedPort(62078)}});
  if (!connected || integerAt(connected->message, "Number") != 0) {
    return std::nullopt;
  }
  // Asked before StartSession, still in plain text. Only the arrival of a reply matters; its
  // content is not checked.
  auto type = session.tunnel->lockdown("QueryType");
  if (!type) {
    return std::nullopt;
  }
  auto started =
      session.tunnel->lockdown("StartSession", {{"HostID", *session.pairRecord["HostID"]},
                                                {"SystemBUID", *session.pairRecord["SystemBUID"]}});
  if (!started) {
    return std::nullopt;
  }
  // Kept whether or not it holds an Error, so the caller must look at it before relying on the
  // session.
  session.startReply = *started;
  const PlistValue* ssl = (*started)["EnableSessionSSL"];
  // The handshake has to follow the reply directly, as the next bytes on the tunnel are expected
  // to be TLS. If the key is missing, the tunnel stays plain.
  if (ssl != nullptr && ssl->boolValue() == true &&
      !session.tunnel->startTls(pemOf(session.pairRecord, "HostCertificate"),
                                pemOf(session.pairRecord, "HostPrivateKey"))) {
    return std::nullopt;
  }
  return session;
}

// Asks for the service on the session's tunnel, then opens a second connection to the port named
// in the reply. The session has to be accepted first, otherwise the device refuses and the result
// is null.
std::unique_ptr<RawConnection> startService(const std::filesystem::path& socket,
                                            std::int64_t deviceID, Session& session,
                                            const std::string& service) {
  auto reply = session.tunnel->lockdown("StartService", {{"Service", service}});
  // A refused service has no Port in its reply.
  if (!reply || (*reply)["Port"] == nullptr) {
    return nullptr;
  }
  auto tunnel = RawConnection::open(socket);
  const auto port = static_cast<std::uint16_t>(*(*reply)["Port"]->intValue());
  auto connected = tunnel->usbmuxd(
      {{"MessageType", "Connect"}, {"DeviceID", deviceID}, {"PortNumber", swappedPort(port)}});
  if (!connected || integerAt(connected->message, "Number") != 0) {
    return nullptr;
  }
  // The service tunnel does its own handshake, apart from the session's, with the same host
  // certificate and key from the pairing record.
  const PlistValue* ssl = (*reply)["EnableServiceSSL"];
  if (ssl != nullptr && ssl->boolValue() == true &&
      !tunnel->startTls(pemOf(session.pairRecord, "HostCertificate"),
                        pemOf(session.pairRecord, "HostPrivateKey"))) {
    return nullptr;
  }
  return tunnel;
}

}  // namespace velloray::devicesim::testing
