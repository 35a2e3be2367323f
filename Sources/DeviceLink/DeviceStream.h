// DeviceStream: the one byte stream of the device link.
//
// A client connection to a Unix-domain socket (usbmuxd's), which after usbmuxd's Connect carries
// the bytes of a TCP port on the device. It writes blocks of bytes, reads exactly N bytes with a
// timeout, and can be upgraded in place to TLS as a client presenting the pairing record's host
// certificate.
//
// Thread: a stream and everything it owns lives on the executor (the DeviceLink event loop) of
// the coroutine that created it; every operation must be awaited from a coroutine on that same
// single-threaded loop. No locks.
//
// Reading rules: bytes already buffered are served first, even after the connection failed; one
// read waits at a time (a newer read fails the older one with "overlapping reads"); the first
// failure of the connection is sticky; a read timeout fails only that read.
//
// Ownership: the owner closes the stream; a stream that is destroyed closes its connection.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/local/stream_protocol.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DeviceLink/DeviceLinkError.h"
#include "VellorayCore/Result.h"

namespace velloray::devicelink {

using Bytes = std::vector<std::uint8_t>;
using Duration = std::chrono::nanoseconds;

inline constexpr Duration kUsbmuxdConnectTimeout = std::chrono::seconds(5);
inline constexpr Duration kTLSHandshakeTimeout = std::chrono::seconds(15);

class StreamReader;

class DeviceStream {
 public:
  using Socket = asio::local::stream_protocol::socket;

  // Connects to the Unix-domain socket at `unixSocket`; fails with usbmuxdUnavailable(<reason>)
  // when it cannot be reached within `timeout`.
  static asio::awaitable<core::Result<std::shared_ptr<DeviceStream>, DeviceLinkError>> connect(
      std::string unixSocket, Duration timeout = kUsbmuxdConnectTimeout);
  // Wraps an already connected socket (a socket pair in tests).
  static std::shared_ptr<DeviceStream> adopt(Socket socket);

  explicit DeviceStream(std::shared_ptr<StreamReader> reader);
  DeviceStream(const DeviceStream&) = delete;
  DeviceStream& operator=(const DeviceStream&) = delete;
  ~DeviceStream();

  // Writes all of `bytes` (encrypted once TLS is on); any failure is connectionClosed.
  asio::awaitable<core::Result<void, DeviceLinkError>> write(Bytes bytes);

  // Exactly `count` bytes; a count below 1 yields no bytes at once. `what` names the awaited
  // thing in timedOut(<what>).
  asio::awaitable<core::Result<Bytes, DeviceLinkError>> read(std::int64_t count, Duration timeout,
                                                             std::string what);

  // Upgrades this connection in place to TLS as a client: the certificate chain (every
  // certificate of the PEM text, in order) and the PEM private key are presented; the peer's
  // certificate is not verified and no server name is sent. Bytes received before the upgrade
  // stay readable as they were.
  asio::awaitable<core::Result<void, DeviceLinkError>> startTLS(
      Bytes certificatePEM, Bytes privateKeyPEM, Duration handshakeTimeout = kTLSHandshakeTimeout);

  // Closes both directions; reads that the buffer cannot satisfy then fail with
  // connectionClosed (or the connection's earlier failure).
  void close();

  [[nodiscard]] bool isEncrypted() const;

 private:
  std::shared_ptr<StreamReader> m_reader;
};

}  // namespace velloray::devicelink
