/*
 * Moves bytes over one blocking socket, in the clear until startTlsServer() sets m_ssl and through
 * OpenSSL from then on. The loops in readExact() and writeAll() hide short transfers and
 * interrupted calls, so callers see either the whole block done or false. The object owns both the
 * descriptor and the TLS state and releases them in its destructor.
 */
#include "velloray-devicesim/Connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "velloray-devicesim/TlsIdentity.h"

namespace velloray::devicesim {

Connection::Connection(int fd) : m_fd(fd) {}

Connection::~Connection() {
  if (m_ssl != nullptr) {
    // A quiet close: the peer may already be gone, and a close_notify to nobody is harmless.
    SSL_set_quiet_shutdown(m_ssl, 1);
    // SSL_set_fd() attaches the socket without handing over its ownership, so the descriptor still
    // has to be closed below.
    SSL_free(m_ssl);
  }
  if (m_fd >= 0) {
    ::close(m_fd);
  }
}

// A 4-byte read that receives 3 bytes goes round again for the last one. A size of 0 succeeds
// without touching the socket.
bool Connection::readExact(void* buffer, std::size_t size) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (size > 0) {
    if (m_ssl != nullptr) {
      std::size_t got = 0;
      if (SSL_read_ex(m_ssl, out, size, &got) != 1) {
        return false;
      }
      out += got;
      size -= got;
      continue;
    }
    const ssize_t got = ::recv(m_fd, out, size, 0);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

std::size_t Connection::readSome(void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::recv(m_fd, buffer, size, 0);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
}

bool Connection::writeAll(const void* bytes, std::size_t size) {
  const auto* in = static_cast<const std::uint8_t*>(bytes);
  while (size > 0) {
    if (m_ssl != nullptr) {
      std::size_t written = 0;
      if (SSL_write_ex(m_ssl, in, size, &written) != 1) {
        return false;
      }
      in += written;
      size -= written;
      continue;
    }
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE could
    // end the whole process.
    const ssize_t written = ::send(m_fd, in, size, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    in += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool Connection::startTlsServer(SSL_CTX* context, std::string& error) {
  // Stored before the handshake, so the destructor frees it even if a later step fails.
  m_ssl = SSL_new(context);
  if (m_ssl == nullptr || SSL_set_fd(m_ssl, m_fd) != 1) {
    error = openSslErrors();
    return false;
  }
  if (SSL_accept(m_ssl) != 1) {
    error = openSslErrors();
    return false;
  }
  return true;
}

void Connection::drainUntilClosed() {
  char scratch[4096];
  for (;;) {
    const ssize_t got = ::recv(m_fd, scratch, sizeof scratch, 0);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return;
    }
  }
}

// The descriptor stays open, so its number cannot be reused while another thread is still blocked
// on it.
void Connection::shutdownBoth() { ::shutdown(m_fd, SHUT_RDWR); }

}  // namespace velloray::devicesim
