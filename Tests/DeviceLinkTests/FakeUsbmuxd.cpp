/*
 * Runs a Unix-domain socket server inside the test process and gives the scripted handler its
 * tools for reading and writing framed messages. The constructor listens, publishes the socket
 * path in the environment and starts an accept thread, which notes every descriptor in m_open and
 * starts a thread running serve for it. A handler speaks usbmuxd packets and, later on the same
 * descriptor, device frames; after startTLS the same read and write helpers go through the TLS
 * server. serve drops the descriptor from m_open once the client has closed, and
 * waitUntilAllClosed waits for that.
 */
#include "FakeUsbmuxd.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace velloray::devicelink::testing {

using core::PlistValue;

std::string serializedPlist(const PlistValue& value, core::PlistFormat format) {
  auto bytes = value.serialized(format);
  if (!bytes)
    throw std::runtime_error("cannot serialise");
  return std::string(bytes->begin(), bytes->end());
}

// A stream socket may deliver fewer bytes than asked for, so this loops until count bytes are in.
// End of stream or an error before that gives false, and the buffer may then be partly filled.
bool PeerConnection::readExact(void* into, std::size_t count) {
  auto* out = static_cast<char*>(into);
  if (m_tls) {
    const std::string got = m_tls->read(count);
    std::memcpy(out, got.data(), got.size());
    return got.size() == count;
  }
  std::size_t have = 0;
  while (have < count) {
    const ssize_t got = ::read(m_fd, out + have, count - have);
    if (got <= 0)
      return false;
    have += static_cast<std::size_t>(got);
  }
  return true;
}

bool PeerConnection::writeAll(const void* bytes, std::size_t count) {
  if (m_tls) {
    m_tls->write(std::string(static_cast<const char*>(bytes), count));
    return true;
  }
  const auto* in = static_cast<const char*>(bytes);
  std::size_t done = 0;
  while (done < count) {
    // With MSG_NOSIGNAL, a client that has already gone makes send return an error instead of
    // raising SIGPIPE, which would end the whole test process.
    const ssize_t put = ::send(m_fd, in + done, count - done, MSG_NOSIGNAL);
    if (put <= 0)
      return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

std::optional<PlistValue> PeerConnection::readUsbmuxRequest() {
  unsigned char header[16];
  if (!readExact(header, 16))
    return std::nullopt;
  // The usbmuxd header is little-endian: 10 01 00 00 means 272, which leaves 256 bytes of payload.
  const std::uint32_t length = header[0] | (header[1] << 8) | (header[2] << 16) |
                               (static_cast<std::uint32_t>(header[3]) << 24);
  // The length includes the 16 header bytes. Anything smaller would wrap around in the unsigned
  // subtraction below and ask for a huge string.
  if (length < 16)
    return std::nullopt;
  std::string payload(length - 16, '\0');
  if (!readExact(payload.data(), payload.size()))
    return std::nullopt;
  auto value = PlistValue::fromBytes(payload);
  if (!value)
    return std::nullopt;
  return std::move(*value);
}

void PeerConnection::writeUsbmuxPacket(std::uint32_t length, const std::string& payload) {
  std::string packet;
  // The four header fields go out lowest byte first. The length is not checked against the
  // payload, so a script can announce a size that does not match.
  for (std::uint32_t field : {length, 1u, 8u, 1u}) {
    for (int shift = 0; shift < 32; shift += 8) packet.push_back(static_cast<char>(field >> shift));
  }
  packet += payload;
  writeAll(packet);
}

void PeerConnection::writeUsbmuxReply(const PlistValue& reply) {
  const std::string payload = serializedPlist(reply, core::PlistFormat::xml);
  writeUsbmuxPacket(static_cast<std::uint32_t>(payload.size() + 16), payload);
}

std::optional<PlistValue> PeerConnection::readFrame() {
  unsigned char prefix[4];
  if (!readExact(prefix, 4))
    return std::nullopt;
  // Device frames are big-endian and count the payload alone, unlike usbmuxd packets: 00 00 01 10
  // announces 272 bytes after the prefix.
  const std::uint32_t length = (static_cast<std::uint32_t>(prefix[0]) << 24) | (prefix[1] << 16) |
                               (prefix[2] << 8) | prefix[3];
  std::string payload(length, '\0');
  if (!readExact(payload.data(), payload.size()))
    return std::nullopt;
  auto value = PlistValue::fromBytes(payload);
  if (!value)
    return std::nullopt;
  return std::move(*value);
}

void PeerConnection::writeFrame(const PlistValue& value, core::PlistFormat format) {
  const std::string payload = serializedPlist(value, format);
  const auto length = static_cast<std::uint32_t>(payload.size());
  std::string frame{static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                    static_cast<char>(length >> 8), static_cast<char>(length)};
  writeAll(frame + payload);
}

bool PeerConnection::startTLS() {
  m_tls = std::make_unique<TLSServer>(m_fd);
  return m_tls->accept();
}

std::vector<std::string> PeerConnection::presentedChain() const {
  return m_tls ? m_tls->presentedChain() : std::vector<std::string>{};
}

FakeUsbmuxd::FakeUsbmuxd(Handler handler) : m_handler(std::move(handler)) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "velloray-usbmuxd-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the buffer must be writable and holds the real
  // folder name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp");
  m_directory = pattern;
  m_path = m_directory + "/usbmuxd";
  m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, m_path.c_str(), sizeof(address.sun_path) - 1);
  if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(m_listener, 16) != 0) {
    throw std::runtime_error("cannot listen");
  }
  ::setenv("VELLORAY_USBMUXD_SOCKET", m_path.c_str(), 1);
  m_acceptor = std::thread([this] { acceptLoop(); });
}

FakeUsbmuxd::~FakeUsbmuxd() {
  // The flag has to be set before the shutdown: the shutdown makes accept4 fail, and acceptLoop
  // leaves only if it then finds the flag set.
  m_stopping = true;
  ::shutdown(m_listener, SHUT_RDWR);
  // Once the acceptor has ended, no connection or thread can be added, so the walks over m_open
  // and m_connections below see the full set.
  m_acceptor.join();
  ::close(m_listener);
  {
    std::lock_guard lock(m_mutex);
    for (int fd : m_open) ::shutdown(fd, SHUT_RDWR);  // unblocks handlers still waiting
  }
  // The lock must be released by now, since serve takes it on its way out and joining while
  // holding it would deadlock.
  for (auto& connection : m_connections) connection.join();
  ::unsetenv("VELLORAY_USBMUXD_SOCKET");
  std::filesystem::remove_all(m_directory);
}

void FakeUsbmuxd::acceptLoop() {
  for (;;) {
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (m_stopping)
        return;
      continue;
    }
    ++m_accepted;
    std::lock_guard lock(m_mutex);
    m_open.insert(fd);
    m_connections.emplace_back([this, fd] { serve(fd); });
  }
}

void FakeUsbmuxd::serve(int fd) {
  {
    // The inner scope destroys the PeerConnection, and its TLS server with it, before the
    // descriptor is closed below.
    PeerConnection connection(fd);
    m_handler(connection);
    // Whatever the script did, the connection counts as open until the client closes it.
    char byte;
    while (::read(fd, &byte, 1) > 0) {
    }
  }
  std::lock_guard lock(m_mutex);
  // Erasing and closing share one lock because the kernel may reuse the number for the next
  // accept4 at once. acceptLoop cannot insert it again until this entry is gone.
  m_open.erase(fd);
  ::close(fd);
  m_changed.notify_all();
}

bool FakeUsbmuxd::waitUntilAllClosed(std::chrono::milliseconds limit) {
  std::unique_lock lock(m_mutex);
  // The condition is tested before waiting, so this returns at once when nothing is open,
  // including when no client has connected yet.
  return m_changed.wait_for(lock, limit, [this] { return m_open.empty(); });
}

int FakeUsbmuxd::openConnections() {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_open.size());
}

}  // namespace velloray::devicelink::testing
