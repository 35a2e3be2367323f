// A deliberately small client of the simulator for its tests: usbmuxd packets, framed property
// lists and an OpenSSL TLS client, written straight from the wire formats with no code shared
// with the simulator, so that a mistake on one side is not mirrored on the other.
#pragma once

#include <openssl/ssl.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "VellorayCore/PlistValue.h"

namespace velloray::devicesim::testing {

using core::PlistValue;

class RawConnection {
 public:
  // Every read gives up after `readTimeoutMs`, so a broken simulator fails a test instead of
  // hanging it.
  static std::unique_ptr<RawConnection> open(const std::filesystem::path& socket,
                                             int readTimeoutMs = 5000);
  ~RawConnection();

  bool sendBytes(const std::string& bytes);
  std::optional<std::string> receiveBytes(std::size_t count);

  // usbmuxd: one request packet (tag 7) and its reply; also returns the reply's header.
  struct MuxReply {
    PlistValue message;
    std::uint32_t version = 0, type = 0, tag = 0;
  };
  std::optional<MuxReply> usbmuxd(PlistValue::Dictionary request);

  // Device framing: 4-byte big-endian length, then the property list.
  bool sendFrame(const PlistValue& message, core::PlistFormat format);
  std::optional<PlistValue> receiveFrame();
  // The length prefix of the next frame, without its payload.
  std::optional<std::uint32_t> receiveLengthPrefix();

  // Lockdown request: "Label" and "Request" added, XML, one reply.
  std::optional<PlistValue> lockdown(const std::string& request, PlistValue::Dictionary keys = {});

  // TLS client with the given certificate and key (PEM), no verification, TLS 1.0 minimum.
  bool startTls(const std::string& certificatePEM, const std::string& keyPEM);

  // True when nothing arrives and the connection stays open for `ms` milliseconds.
  bool staysSilentFor(int ms);
  // True when the peer has closed the connection (reading gives end of stream or an error).
  bool isClosedByPeer();

 private:
  explicit RawConnection(int fd) : m_fd(fd) {}
  int m_fd;
  SSL_CTX* m_context = nullptr;
  SSL* m_ssl = nullptr;
};

std::optional<std::int64_t> integerAt(const PlistValue& value, std::string_view key);
std::string stringAt(const PlistValue& value, std::string_view key);

// Connect's PortNumber for `port`: its two bytes exchanged.
std::int64_t swappedPort(std::uint16_t port);

// A lockdown session opened the way a host does it: pairing record, tunnel to 62078,
// QueryType, StartSession with the record's HostID, TLS when asked for.
struct Session {
  std::unique_ptr<RawConnection> tunnel;
  PlistValue pairRecord;
  PlistValue startReply;  // StartSession's reply (an "Error" when refused)
};
std::optional<Session> openSession(const std::filesystem::path& socket, std::int64_t deviceID,
                                   const std::string& udid);

// StartService on the session, then a tunnel to its port, TLS-upgraded when asked for.
std::unique_ptr<RawConnection> startService(const std::filesystem::path& socket,
                                            std::int64_t deviceID, Session& session,
                                            const std::string& service);

std::string pemOf(const PlistValue& record, const char* key);

}  // namespace velloray::devicesim::testing
