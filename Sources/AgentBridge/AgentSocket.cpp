#include "AgentBridge/AgentSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
  std::size_t scanned = 0;  // bytes of carry already known to hold no line feed
  char buffer[kReadChunk];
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

struct AgentSocketServer::Shared {
  Handler handler;
  Options options;
};

namespace {

Json answer(const AgentSocketServer::Handler& handler, const Json& request) {
  try {
    return handler(request);
  } catch (...) {
    return Json::object();
  }
}

std::string serialise(const Json& reply) {
  try {
    return reply.dump();
  } catch (const Json::exception&) {
    return "{}";
  }
}

}  // namespace

AgentSocketServer::AgentSocketServer(std::string path, Handler handler)
    : AgentSocketServer(std::move(path), std::move(handler), Options{}) {}

AgentSocketServer::AgentSocketServer(std::string path, Handler handler, Options options)
    : m_path(std::move(path)),
      m_shared(std::make_shared<const Shared>(Shared{std::move(handler), std::move(options)})) {}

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

  {
    std::lock_guard guard(m_lock);
    m_listener = listener;
    m_wake = wake[1];
    m_boundInode = inodeAt(m_path);
  }

  // The accept thread owns the listening descriptor and closes it itself once woken: closing it
  // from stop() would neither wake a blocked accept() on Linux nor keep the number from being
  // reused by another open while the thread still uses it.
  std::thread([shared = m_shared, listener, wakeRead = wake[0]] {
    pollfd watched[2] = {{listener, POLLIN, 0}, {wakeRead, POLLIN, 0}};
    for (;;) {
      watched[0].revents = watched[1].revents = 0;
      if (::poll(watched, 2, -1) < 0) {
        if (errno == EINTR) {
          continue;
        }
        break;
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
      if (connection < 0) {
        if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) {
          continue;
        }
        break;
      }
      keepSigpipeAway(connection);
      try {
        std::thread(serveConnection, shared, connection).detach();
      } catch (...) {
        ::close(connection);  // no thread to serve it: the client sees `closed`
      }
    }
    ::close(listener);
    ::close(wakeRead);
  }).detach();
  return {};
}

void AgentSocketServer::stop() {
  int wake;
  std::uint64_t boundInode;
  {
    std::lock_guard guard(m_lock);
    if (m_listener < 0) {
      return;
    }
    m_listener = -1;
    wake = std::exchange(m_wake, -1);
    boundInode = m_boundInode;
  }
  ::close(wake);  // the accept thread sees the pipe's end, closes the listener and ends
  // Another instance may have put its own socket here since; that one stays.
  if (boundInode != 0 && inodeAt(m_path) == boundInode) {
    ::unlink(m_path.c_str());
  }
}

void AgentSocketServer::serveConnection(std::shared_ptr<const Shared> shared, int fd) {
  // A connection from another user is closed before a byte of it is read.
  if (!AgentSocketServer::acceptsPeer(shared->options.peerUser(fd), ::geteuid())) {
    ::close(fd);
    return;
  }
  std::string carry;
  while (const auto line = AgentSocket::readLine(fd, carry, shared->options.maxRequestLine)) {
    Json request = Json::parse(*line, nullptr, /*allow_exceptions=*/false);
    if (!request.is_object()) {
      request = Json::object();
    }
    const Json reply = answer(shared->handler, request);
    if (!AgentSocket::writeLine(fd, serialise(reply))) {
      break;
    }
  }
  ::close(fd);
}

// ---------------------------------------------------------------------------------------------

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
  if (!AgentSocket::writeLine(fd, line)) {
    return fail(SocketError::closed());
  }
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
