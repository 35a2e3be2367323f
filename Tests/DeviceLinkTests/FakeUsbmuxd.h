// A usbmuxd stand-in for tests: a Unix-domain socket server in the test process that runs a
// scripted handler on each connection (in a thread of its own) and counts the connections the
// client still holds open.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TestTLSServer.h"
#include "VellorayCore/PlistValue.h"

namespace velloray::devicelink::testing {

// The server's end of one connection: usbmuxd packets, then (after Connect) the device's
// length-prefixed property lists, optionally inside TLS.
class PeerConnection {
 public:
  explicit PeerConnection(int fd) : m_fd(fd) {}

  bool readExact(void* into, std::size_t count);
  bool writeAll(const void* bytes, std::size_t count);
  bool writeAll(const std::string& bytes) { return writeAll(bytes.data(), bytes.size()); }

  // A usbmuxd request: its header's fields and its payload.
  std::optional<core::PlistValue> readUsbmuxRequest();
  void writeUsbmuxReply(const core::PlistValue& reply);
  // A reply header announcing `length` (header included) followed by `payload` as given.
  void writeUsbmuxPacket(std::uint32_t length, const std::string& payload);

  std::optional<core::PlistValue> readFrame();
  void writeFrame(const core::PlistValue& value, core::PlistFormat format = core::PlistFormat::xml);

  // Switches this connection to TLS as the server; false when the handshake failed.
  bool startTLS();
  [[nodiscard]] bool encrypted() const { return m_tls != nullptr; }
  [[nodiscard]] std::vector<std::string> presentedChain() const;

  [[nodiscard]] int fd() const { return m_fd; }

 private:
  int m_fd;
  std::unique_ptr<TLSServer> m_tls;
};

class FakeUsbmuxd {
 public:
  using Handler = std::function<void(PeerConnection&)>;

  // Listens on a fresh path in the temporary folder and points VELLORAY_USBMUXD_SOCKET at it.
  explicit FakeUsbmuxd(Handler handler);
  FakeUsbmuxd(const FakeUsbmuxd&) = delete;
  FakeUsbmuxd& operator=(const FakeUsbmuxd&) = delete;
  ~FakeUsbmuxd();

  [[nodiscard]] const std::string& path() const { return m_path; }
  // True once every accepted connection has been closed by the client (gives up after `limit`).
  bool waitUntilAllClosed(std::chrono::milliseconds limit = std::chrono::seconds(5));
  [[nodiscard]] int accepted() const { return m_accepted.load(); }
  [[nodiscard]] int openConnections();

 private:
  void acceptLoop();
  void serve(int fd);

  Handler m_handler;
  std::string m_directory;
  std::string m_path;
  int m_listener = -1;
  std::thread m_acceptor;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::set<int> m_open;
  std::vector<std::thread> m_connections;
  std::atomic<int> m_accepted{0};
  std::atomic<bool> m_stopping{false};
};

// A serialised property list as text, for building replies by hand.
std::string serializedPlist(const core::PlistValue& value, core::PlistFormat format);

}  // namespace velloray::devicelink::testing
