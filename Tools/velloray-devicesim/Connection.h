// One accepted connection of the simulator: a blocking Unix-domain stream socket that can be
// upgraded in place to TLS as the server, the way a device's lockdown tunnel is.
//
// Reads take exactly the bytes asked for and never more, so nothing a client sends after a
// message (a TLS ClientHello right after the StartSession reply) is swallowed before the
// upgrade. Every failure ends the connection for good: callers stop serving at the first false.
// A Connection is used by one thread; shutdownBoth() may be called from any thread to wake it.
#pragma once

#include <openssl/ssl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velloray::devicesim {

class Connection {
 public:
  explicit Connection(int fd);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Reads exactly `size` bytes; false on end of stream, error or TLS failure.
  [[nodiscard]] bool readExact(void* buffer, std::size_t size);
  // Whatever has arrived, up to `size` bytes (plain connections only); 0 at the end.
  [[nodiscard]] std::size_t readSome(void* buffer, std::size_t size);
  [[nodiscard]] bool writeAll(const void* bytes, std::size_t size);
  [[nodiscard]] bool writeAll(std::string_view bytes) {
    return writeAll(bytes.data(), bytes.size());
  }

  // Runs the server side of a TLS handshake on this socket; afterwards every read and write is
  // encrypted. On failure `error` says why and the connection is of no further use.
  [[nodiscard]] bool startTlsServer(SSL_CTX* context, std::string& error);
  [[nodiscard]] bool isTls() const { return m_ssl != nullptr; }

  // Waits until the peer hangs up, discarding whatever it sends: how a device that never
  // answers behaves.
  void drainUntilClosed();

  // Wakes a blocked read or write from another thread; the owner still destroys the object.
  void shutdownBoth();
  [[nodiscard]] int fd() const { return m_fd; }

 private:
  int m_fd;
  SSL* m_ssl = nullptr;
};

// Frames of the device's services: a 4-byte big-endian length, then the payload.
inline std::string bigEndian32(std::uint32_t value) {
  std::string out(4, '\0');
  out[0] = static_cast<char>((value >> 24) & 0xFF);
  out[1] = static_cast<char>((value >> 16) & 0xFF);
  out[2] = static_cast<char>((value >> 8) & 0xFF);
  out[3] = static_cast<char>(value & 0xFF);
  return out;
}

}  // namespace velloray::devicesim
