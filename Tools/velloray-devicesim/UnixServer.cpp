/*
 * Runs one accept thread and a growing pool of workers around a shared queue. acceptLoop() queues
 * each accepted connection and starts a worker when the idle ones are too few; work() takes
 * connections from the queue and runs the handler on them without holding the lock. m_mutex guards
 * the queue, the set being served, the idle count and the worker list. stop() ends the accept
 * thread first, so that no worker can be added while it collects and joins them.
 */
#include "velloray-devicesim/UnixServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velloray::devicesim {

using core::fail;

core::Result<std::unique_ptr<UnixServer>, std::string> UnixServer::start(std::filesystem::path path,
                                                                         unsigned mode,
                                                                         Handler handler) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // Room is kept for the terminating zero: where sun_path holds 108 bytes, 107 is the longest path
  // accepted.
  if (text.empty() || text.size() >= sizeof address.sun_path) {
    return fail(text + ": the socket path is empty or too long");
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);

  struct stat existing {};
  // lstat looks at the entry itself, so a symbolic link is refused even if it points to a socket.
  if (::lstat(text.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) {
      return fail(text + ": exists and is not a socket");
    }
    ::unlink(text.c_str());  // left behind by an earlier run
  }

  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    return fail(text + ": " + std::strerror(errno));
  }
  // The mode is set before listen, so no client can connect while the file still has its default
  // permissions.
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(text.c_str(), mode) != 0 || ::listen(listener, 64) != 0) {
    // Saved first because close may overwrite errno.
    const int code = errno;
    ::close(listener);
    return fail(text + ": " + std::strerror(code));
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    const int code = errno;
    ::close(listener);
    return fail(text + ": " + std::strerror(code));
  }
  std::unique_ptr<UnixServer> server(
      new UnixServer(std::move(path), listener, wake[0], wake[1], std::move(handler)));
  // Started only once the object is fully built, since the loop uses its members at once.
  server->m_acceptThread = std::thread([raw = server.get()] { raw->acceptLoop(); });
  return server;
}

UnixServer::UnixServer(std::filesystem::path path, int listener, int wakeRead, int wakeWrite,
                       Handler handler)
    : m_path(std::move(path)),
      m_listener(listener),
      m_wakeRead(wakeRead),
      m_wakeWrite(wakeWrite),
      m_handler(std::move(handler)) {}

UnixServer::~UnixServer() { stop(); }

void UnixServer::acceptLoop() {
  for (;;) {
    pollfd waiting[2] = {{m_listener, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
    if (::poll(waiting, 2, -1) < 0 && errno != EINTR) {
      return;
    }
    if (m_stopping) {
      return;
    }
    if ((waiting[0].revents & POLLIN) == 0) {
      continue;
    }
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (m_stopping) {
      if (fd >= 0) {
        ::close(fd);
      }
      return;
    }
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) {
        continue;
      }
      return;
    }
    std::lock_guard lock(m_mutex);
    m_waiting.push_back(std::make_unique<Connection>(fd));
    // A worker that was notified but has not woken still counts as idle, and its connection is
    // still queued, so the two balance. With one idle worker and two queued connections, 2 > 1
    // starts another thread.
    if (m_waiting.size() > m_idle) {
      m_threads.emplace_back([this] { work(); });
    }
    m_work.notify_one();
  }
}

void UnixServer::work() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    ++m_idle;
    m_work.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
    --m_idle;
    if (m_stopping) {
      return;
    }
    std::unique_ptr<Connection> connection = std::move(m_waiting.front());
    m_waiting.pop_front();
    // Registered under the same lock that removed it from the queue, so stop() finds the
    // connection in one place or the other.
    m_serving.insert(connection.get());
    lock.unlock();
    m_handler(*connection);
    connection->shutdownBoth();
    lock.lock();
    // Removed before the connection is destroyed, so stop() cannot reach a dangling pointer.
    m_serving.erase(connection.get());
    lock.unlock();
    connection.reset();  // closes the socket outside the lock
    lock.lock();
  }
}

// Later calls return at once, which lets the destructor follow an explicit stop. A handler must
// not call this, because it would join its own thread.
void UnixServer::stop() {
  if (m_stopping.exchange(true)) {
    return;
  }
  const char wake = 1;
  [[maybe_unused]] const ssize_t written = ::write(m_wakeWrite, &wake, 1);
  if (m_acceptThread.joinable()) {
    m_acceptThread.join();
  }
  ::close(m_listener);
  ::close(m_wakeRead);
  ::close(m_wakeWrite);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(m_mutex);
    for (Connection* connection : m_serving) {
      connection->shutdownBoth();
    }
    m_waiting.clear();
    threads.swap(m_threads);
  }
  m_work.notify_all();
  for (std::thread& thread : threads) {
    thread.join();
  }
  std::error_code ignored;
  std::filesystem::remove(m_path, ignored);
}

}  // namespace velloray::devicesim
