#include "AgentBridge/AgentSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <list>
#include <system_error>
#include <thread>
#include <utility>

namespace velloray::bridge {
namespace {

void closeQuietly(int fd) {
  if (fd >= 0) {
    ::close(fd);
  }
}

// Descriptors must not leak into programs the application starts.
int openStreamSocket() {
#ifdef SOCK_CLOEXEC
  return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
#else
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd >= 0) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  return fd;
#endif
}

// A peer that went away must surface as a failed write, not as SIGPIPE ending the process.
void keepSigpipeAway([[maybe_unused]] int fd) {
#ifdef SO_NOSIGPIPE
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
}

int connectRetrying(int fd, const sockaddr_un& address) {
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// mkdir -p, giving every folder it creates to the owner alone. Folders that exist keep their mode.
int createFolders(const std::string& folder) {
  if (folder.empty()) {
    return 0;
  }
  std::size_t position = 0;
  while (position != std::string::npos) {
    position = folder.find('/', position + 1);
    const std::string prefix = folder.substr(0, position);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      return errno;
    }
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    return errno;
  }
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

std::string parentFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return {};
  }
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::uint64_t inodeAt(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(info.st_ino);
}

// Waits until the peer sends something or `deadline` passes; false on time-out or poll failure.
bool waitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return false;
    }
    pollfd watched{fd, POLLIN, 0};
    const int ready = ::poll(
        &watched, 1,
        static_cast<int>(std::min<std::int64_t>(left.count(), std::numeric_limits<int>::max())));
    if (ready > 0) {
      return true;
    }
    if (ready < 0 && errno != EINTR) {
      return false;
    }
  }
}

// Reads up to the next line feed, keeping what follows it in `carry`; with a deadline, the whole
// line must arrive before it.
std::optional<std::string> readLineUntil(
    int fd, std::string& carry, std::size_t maxLength,
    std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::size_t scanned = 0;  // bytes of carry already known to hold no line feed
  char buffer[AgentSocket::kReadChunk];
  for (;;) {
    const std::size_t newline = carry.find('\n', scanned);
    if (newline != std::string::npos) {
      if (newline > maxLength) {
        return std::nullopt;
      }
      std::string line = carry.substr(0, newline);
      carry.erase(0, newline + 1);
      return line;
    }
    if (carry.size() > maxLength) {
      return std::nullopt;
    }
    scanned = carry.size();
    if (deadline && !waitReadable(fd, *deadline)) {
      return std::nullopt;
    }
    ssize_t count;
    do {
      count = ::read(fd, buffer, sizeof buffer);
    } while (count < 0 && errno == EINTR);
    if (count <= 0) {
      return std::nullopt;
    }
    carry.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace

std::string SocketError::description() const {
  const auto withSystemError = [this](const char* text) {
    return std::string(text) + " (" + std::strerror(m_systemError) + ")";
  };
  switch (m_kind) {
    case Kind::cannotBind:
      return withSystemError("Couldn't listen on the agent socket");
    case Kind::pathTooLong:
      return "The agent socket's path is too long for a Unix-domain socket";
    case Kind::cannotCreate:
      return withSystemError("Couldn't create a socket");
    case Kind::cannotConnect:
      return withSystemError("Couldn't connect to the agent socket");
    case Kind::closed:
      return "The agent socket closed without a reply";
    case Kind::inUse:
      return "Another process already answers on the agent socket";
    case Kind::blocked:
      return withSystemError("The connection to the agent socket was refused");
    case Kind::cannotCreateFolder:
      return withSystemError("Couldn't create the agent socket's folder");
    case Kind::invalidJSON:
      return "The agent socket carried a line that is not valid JSON: " + m_detail;
    case Kind::untrusted:
      return "Another user owns or can write " + m_detail;
  }
  return "Unknown agent socket error";
}

// ---------------------------------------------------------------------------------------------

std::string AgentSocket::defaultPath() {
  if (const char* overridden = std::getenv("VELLORAY_AGENT_SOCKET")) {
    return overridden;
  }
  return homeDerivedPath();
}

std::string AgentSocket::homeDerivedPath() {
  const std::string home = homeFolder();
#ifdef __APPLE__
  return home + "/Library/Application Support/Velloray/agent.sock";
#else
  return home + "/.local/share/Velloray/agent.sock";
#endif
}

std::string AgentSocket::homeFolder() {
  std::string home;
  if (const char* fromEnvironment = std::getenv("HOME"); fromEnvironment && *fromEnvironment) {
    home = fromEnvironment;
  } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
    home = entry->pw_dir;
  }
  while (home.size() > 1 && home.back() == '/') {
    home.pop_back();
  }
  return home;
}

Result<sockaddr_un, SocketError> AgentSocket::address(const std::string& path) {
  if (path.size() > kMaxPathLength) {
    return fail(SocketError::pathTooLong());
  }
  sockaddr_un address{};
#ifdef __APPLE__
  address.sun_len = sizeof address;
#endif
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

std::optional<std::string> AgentSocket::readLine(int fd, std::string& carry,
                                                 std::size_t maxLength) {
  return readLineUntil(fd, carry, maxLength, std::nullopt);
}

bool AgentSocket::writeLine(int fd, std::string_view bytes) {
  std::string line;
  line.reserve(bytes.size() + 1);
  line.append(bytes);
  line.push_back('\n');
  std::size_t written = 0;
  while (written < line.size()) {
#ifdef MSG_NOSIGNAL
    const ssize_t count = ::send(fd, line.data() + written, line.size() - written, MSG_NOSIGNAL);
#else
    const ssize_t count = ::write(fd, line.data() + written, line.size() - written);
#endif
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 1) {
      return false;
    }
    written += static_cast<std::size_t>(count);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

struct AgentSocketServer::Connection {
  int fd;  // -1 once closed; only touched under Shared::lock
  std::thread thread;
  bool finished = false;
};

struct AgentSocketServer::Shared {
  DeferredHandler handler;
  Options options;

  std::mutex lock;                  // guards everything below
  std::condition_variable changed;  // an answer arrived, or the server began to stop
  bool stopping = false;
  std::size_t serving = 0;  // connections not yet finished
  std::list<Connection> connections;
};

namespace {

std::string serialise(const Json& reply) {
  try {
    return reply.dump();
  } catch (const Json::exception&) {
    return "{}";
  }
}

// A request as the handler sees it: anything but a JSON object is the empty request.
Json parseRequest(const std::string& line) {
  if (nestsDeeperThan(line)) {
    return Json::object();
  }
  Json request = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  return request.is_object() ? request : Json::object();
}

// A peer that never reads must not hold its thread for ever once the socket buffer is full.
void limitSendTime(int fd, std::chrono::milliseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(seconds.count());
  timeout.tv_usec = static_cast<suseconds_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(limit - seconds).count());
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

}  // namespace

AgentSocketServer::AgentSocketServer(std::string path, Handler handler)
    : AgentSocketServer(std::move(path), std::move(handler), Options{}) {}

AgentSocketServer::AgentSocketServer(std::string path, Handler handler, Options options)
    : AgentSocketServer(std::move(path),
                        DeferredHandler([handler = std::move(handler)](const Json& request,
                                                                       const Respond& respond) {
                          respond(handler(request));
                        }),
                        std::move(options)) {}

AgentSocketServer::AgentSocketServer(std::string path, DeferredHandler handler)
    : AgentSocketServer(std::move(path), std::move(handler), Options{}) {}

AgentSocketServer::AgentSocketServer(std::string path, DeferredHandler handler, Options options)
    : m_path(std::move(path)), m_handler(std::move(handler)), m_options(std::move(options)) {}

AgentSocketServer::~AgentSocketServer() { stop(); }

std::optional<uid_t> AgentSocketServer::peerUserOf(int fd) {
#if defined(SO_PEERCRED)
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      size != sizeof credentials) {
    return std::nullopt;
  }
  return credentials.uid;
#else
  uid_t user = 0;
  gid_t group = 0;
  if (::getpeereid(fd, &user, &group) != 0) {
    return std::nullopt;
  }
  return user;
#endif
}

bool AgentSocketServer::acceptsPeer(std::optional<uid_t> peer, uid_t self) {
  return peer.has_value() && *peer == self;
}

Result<void, SocketError> AgentSocketServer::start() {
  // An empty path would bind Linux's abstract namespace, where no file mode protects the socket.
  if (m_path.empty()) {
    return fail(SocketError::cannotBind(ENOENT));
  }
  {
    std::lock_guard guard(m_lock);
    if (m_shared != nullptr) {
      return {};  // already listening
    }
  }
  if (const int failure = createFolders(parentFolder(m_path)); failure != 0) {
    return fail(SocketError::cannotCreateFolder(failure));
  }

  const auto address = AgentSocket::address(m_path);
  if (address) {
    const int probe = openStreamSocket();
    if (probe >= 0) {
      const bool answered = connectRetrying(probe, *address) == 0;
      ::close(probe);
      if (answered) {
        return fail(SocketError::inUse());
      }
    }
  }

  // Only a socket is ever removed: a path pointed at an ordinary file must not cost its contents.
  // Anything else left there makes bind fail with EADDRINUSE.
  struct stat existing {};
  if (::lstat(m_path.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode)) {
    ::unlink(m_path.c_str());
  }

  const int listener = openStreamSocket();
  if (listener < 0) {
    return fail(SocketError::cannotCreate(errno));
  }
  if (!address) {
    ::close(listener);
    return fail(address.error());
  }
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(listener, 8) != 0) {
    const int failure = errno;
    ::close(listener);
    return fail(SocketError::cannotBind(failure));
  }
  ::chmod(m_path.c_str(), 0600);

  int wake[2];
  if (::pipe(wake) != 0) {
    const int failure = errno;
    ::close(listener);
    ::unlink(m_path.c_str());
    return fail(SocketError::cannotCreate(failure));
  }
  ::fcntl(wake[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(wake[1], F_SETFD, FD_CLOEXEC);

  auto shared = std::make_shared<Shared>();
  shared->handler = m_handler;
  shared->options = m_options;
  std::thread acceptThread;
  try {
    acceptThread = std::thread(acceptLoop, shared, listener, wake[0]);
  } catch (const std::system_error& failure) {
    ::close(listener);
    ::close(wake[0]);
    ::close(wake[1]);
    ::unlink(m_path.c_str());
    return fail(SocketError::cannotCreate(failure.code().value()));
  }
  std::lock_guard guard(m_lock);
  m_shared = std::move(shared);
  m_acceptThread = std::move(acceptThread);
  m_wake = wake[1];
  m_boundInode = inodeAt(m_path);
  return {};
}

// The accept thread owns the listening descriptor and closes it itself once woken: closing it
// from stop() would neither wake a blocked accept() on Linux nor keep the number from being
// reused by another open while the thread still uses it.
void AgentSocketServer::acceptLoop(const std::shared_ptr<Shared>& shared, int listener,
                                   int wakeRead) {
  pollfd watched[2] = {{listener, POLLIN, 0}, {wakeRead, POLLIN, 0}};
  for (;;) {
    watched[0].revents = watched[1].revents = 0;
    if (::poll(watched, 2, -1) < 0) {
      continue;  // EINTR, or a shortage that passes: the listener stays either way
    }
    if (watched[1].revents != 0) {
      break;
    }
    if (watched[0].revents == 0) {
      continue;
    }
#ifdef SOCK_CLOEXEC
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
#else
    const int connection = ::accept(listener, nullptr, nullptr);
    if (connection >= 0) {
      ::fcntl(connection, F_SETFD, FD_CLOEXEC);
    }
#endif
    if (connection >= 0) {
      admit(shared, connection);
      continue;
    }
    const int failure = errno;
    if (failure == EINTR || failure == EAGAIN || failure == EWOULDBLOCK ||
        failure == ECONNABORTED) {
      continue;  // that one connection is gone; the next is taken at once
    }
    // Out of descriptors (EMFILE, ENFILE), of buffers or memory (ENOBUFS, ENOMEM), or anything
    // else: the waiting connection stays queued and the shortage usually passes. Retrying at
    // once would spin on the still-readable listener, so pause, waking early for stop().
    if (shared->options.acceptFailed) {
      shared->options.acceptFailed(failure);
    }
    pollfd wakeOnly{wakeRead, POLLIN, 0};
    if (::poll(&wakeOnly, 1, static_cast<int>(shared->options.acceptRetryPause.count())) > 0) {
      break;
    }
  }
  ::close(listener);
  ::close(wakeRead);
}

void AgentSocketServer::admit(const std::shared_ptr<Shared>& shared, int connection) {
  // A connection from another user is closed before a byte of it is read.
  if (!acceptsPeer(shared->options.peerUser(connection), ::geteuid())) {
    ::close(connection);
    return;
  }
  keepSigpipeAway(connection);

  std::list<Connection> finished;
  std::unique_lock lock(shared->lock);
  // Threads that ended are joined here, so the list stays as short as the connections served.
  for (auto entry = shared->connections.begin(); entry != shared->connections.end();) {
    const auto next = std::next(entry);
    if (entry->finished) {
      finished.splice(finished.end(), shared->connections, entry);
    }
    entry = next;
  }
  if (shared->serving >= shared->options.maxConnections) {
    lock.unlock();
    // Never blocks the accept thread: a fresh socket's buffer holds this short line.
    const std::string busy = serialise(Json{{"error", std::string(kBusyText)}}) + "\n";
    [[maybe_unused]] const ssize_t sent =
        ::send(connection, busy.data(), busy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(connection);
  } else {
    Connection& entry = shared->connections.emplace_back(Connection{connection, {}, false});
    try {
      entry.thread = std::thread(serveConnection, shared, &entry);
      ++shared->serving;
    } catch (const std::system_error&) {
      shared->connections.pop_back();
      ::close(connection);  // no thread to serve it: the client sees `closed`
    }
    lock.unlock();
  }
  for (Connection& done : finished) {
    done.thread.join();
  }
}

void AgentSocketServer::serveConnection(const std::shared_ptr<Shared>& shared,
                                        Connection* connection) {
  int fd;
  {
    std::lock_guard guard(shared->lock);
    fd = connection->fd;
  }
  limitSendTime(fd, shared->options.idleTimeout);
  std::string carry;
  for (;;) {
    const auto deadline = std::chrono::steady_clock::now() + shared->options.idleTimeout;
    const auto line = readLineUntil(fd, carry, shared->options.maxRequestLine, deadline);
    if (!line) {
      break;
    }
    const Json reply = answer(shared, parseRequest(*line));
    if (!AgentSocket::writeLine(fd, serialise(reply))) {
      break;
    }
    std::lock_guard guard(shared->lock);
    if (shared->stopping) {
      break;  // requests already sent after this one stay unanswered, as after a quit
    }
  }
  {
    std::lock_guard guard(shared->lock);
    ::close(fd);
    connection->fd = -1;
    connection->finished = true;
    --shared->serving;
  }
  shared->changed.notify_all();  // stop() may be waiting for the last one
}

Json AgentSocketServer::answer(const std::shared_ptr<Shared>& shared, const Json& request) {
  // The answer's slot outlives this call: a handler may answer after the server has stopped.
  auto slot = std::make_shared<std::optional<Json>>();
  Respond respond = [shared, slot](Json reply) {
    {
      std::lock_guard guard(shared->lock);
      if (slot->has_value()) {
        return;
      }
      *slot = std::move(reply);
    }
    shared->changed.notify_all();
  };
  {
    std::lock_guard guard(shared->lock);
    if (shared->stopping) {
      return Json{{"error", std::string(kStoppedText)}};
    }
  }
  try {
    shared->handler(request, respond);
  } catch (...) {
    respond(Json::object());
  }
  std::unique_lock lock(shared->lock);
  shared->changed.wait(lock, [&] { return slot->has_value() || shared->stopping; });
  if (slot->has_value()) {
    return std::move(**slot);
  }
  return Json{{"error", std::string(kStoppedText)}};
}

void AgentSocketServer::stop() {
  std::lock_guard stopping(m_stopping);
  std::shared_ptr<Shared> shared;
  std::thread acceptThread;
  int wake;
  std::uint64_t boundInode;
  {
    std::lock_guard guard(m_lock);
    if (m_shared == nullptr) {
      return;
    }
    shared = std::move(m_shared);
    acceptThread = std::move(m_acceptThread);
    wake = std::exchange(m_wake, -1);
    boundInode = m_boundInode;
  }
  ::close(wake);  // the accept thread sees the pipe's end, closes the listener and ends
  acceptThread.join();

  // No connection is admitted any more. Wake every thread: readers through their socket's
  // reading side, those waiting for an answer through the flag. The writing side stays open a
  // moment, so that a reply, or the stopped reply, still reaches its peer.
  {
    std::unique_lock lock(shared->lock);
    shared->stopping = true;
    for (const Connection& connection : shared->connections) {
      if (connection.fd >= 0) {
        ::shutdown(connection.fd, SHUT_RD);
      }
    }
    shared->changed.notify_all();
    // A peer that does not read its reply would hold its thread in send() until the send time
    // limit: after a short grace, its writing side is shut too.
    if (!shared->changed.wait_for(lock, shared->options.stopGrace,
                                  [&] { return shared->serving == 0; })) {
      for (const Connection& connection : shared->connections) {
        if (connection.fd >= 0) {
          ::shutdown(connection.fd, SHUT_RDWR);
        }
      }
    }
  }
  for (Connection& connection : shared->connections) {
    connection.thread.join();  // the list no longer changes: nothing admits
  }

  // Another instance may have put its own socket here since; that one stays.
  if (boundInode != 0 && inodeAt(m_path) == boundInode) {
    ::unlink(m_path.c_str());
  }
}

// ---------------------------------------------------------------------------------------------

std::optional<SocketError> AgentSocketClient::checkOwnership(const std::string& path) {
  if (path.empty()) {
    return std::nullopt;
  }
  const std::size_t slash = path.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : path.substr(0, slash));
  const uid_t self = ::geteuid();
  struct stat info {};
  // The folder itself counts, wherever a link to it points.
  if (::stat(folder.c_str(), &info) == 0 &&
      (info.st_uid != self || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
    return SocketError::untrusted(folder);
  }
  if (::lstat(path.c_str(), &info) == 0 && (!S_ISSOCK(info.st_mode) || info.st_uid != self)) {
    return SocketError::untrusted(path);
  }
  return std::nullopt;
}

Result<Json, SocketError> AgentSocketClient::call(const Json& request, const std::string& path) {
  const int fd = openStreamSocket();
  if (fd < 0) {
    // Agent sandboxes refuse socket() itself, not only connect(): the agent needs the sandbox
    // advice then, not "isn't running".
    if (errno == EPERM || errno == EACCES) {
      return fail(SocketError::blocked(errno, path));
    }
    return fail(SocketError::cannotCreate(errno));
  }
  struct Closer {
    int fd;
    ~Closer() { closeQuietly(fd); }
  } closer{fd};
  keepSigpipeAway(fd);

  const auto address = AgentSocket::address(path);
  if (!address) {
    return fail(address.error());
  }
  if (path.empty()) {
    return fail(SocketError::cannotConnect(ENOENT));
  }
  if (auto untrusted = checkOwnership(path)) {
    return fail(std::move(*untrusted));
  }
  if (connectRetrying(fd, *address) != 0) {
    if (errno == EPERM || errno == EACCES) {
      return fail(SocketError::blocked(errno, path));
    }
    return fail(SocketError::cannotConnect(errno));
  }

  std::string line;
  try {
    line = request.dump();
  } catch (const Json::exception& failure) {
    return fail(SocketError::invalidJSON(failure.what()));
  }
  // A busy server answers and closes without reading the request, so writing it may fail; the
  // reply already sent still counts. A failed write with no reply behind it is `closed` below.
  [[maybe_unused]] const bool written = AgentSocket::writeLine(fd, line);
  std::string carry;
  const auto replyLine = AgentSocket::readLine(fd, carry);
  if (!replyLine) {
    return fail(SocketError::closed());
  }
  Json reply;
  try {
    reply = Json::parse(*replyLine);
  } catch (const Json::exception& failure) {
    return fail(SocketError::invalidJSON(failure.what()));
  }
  if (!reply.is_object()) {
    return fail(SocketError::closed());
  }
  return reply;
}

}  // namespace velloray::bridge
