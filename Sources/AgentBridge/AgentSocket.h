// The local channel between the Velloray application and the velloray-mcp tool.
//
// One Unix-domain stream socket owned by the user. The application listens
// (AgentSocketServer); the tool connects once per request (AgentSocketClient). Each message is
// one compact JSON object on one line: the request {"tool": name, "arguments": {...}}, the reply
// {"result": value} or {"error": text}. Exactly one reply line answers each request line, in
// order. Nothing here has time-outs: the tool waits as long as the application takes.
//
// Only the same user may talk to the application: the socket's folder is created 0700, the
// socket file is 0600, and the server closes, unread, any connection whose peer runs as another
// user. A request line longer than 16 MiB closes its connection (a whole layout is far smaller).
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "VellorayBase/Result.h"

namespace velloray::bridge {

using Json = nlohmann::json;

// Why a socket operation failed. It carries no sentence for the person: the application and the
// tool each word the cases their own way; description() is for diagnostics. A refusal by a
// sandbox (blocked) names the socket it was refused, so the advice can name the folder.
class SocketError {
 public:
  enum class Kind {
    cannotBind,     // bind or listen failed (systemError)
    pathTooLong,    // the path does not fit sun_path with its terminating zero byte
    cannotCreate,   // socket() failed (systemError)
    cannotConnect,  // connect failed for another reason than a refusal (systemError)
    closed,         // the request could not be written, no reply line came, or it was no object
    inUse,          // another live server answers on the path
    blocked,        // a sandbox or permission refusal (EPERM, EACCES); detail: the socket path
    cannotCreateFolder,  // the socket's folder could not be made (systemError)
    invalidJSON,  // a request could not be written as JSON, or the reply was not JSON (detail)
  };

  static SocketError cannotBind(int systemError) { return {Kind::cannotBind, systemError}; }
  static SocketError pathTooLong() { return {Kind::pathTooLong}; }
  static SocketError cannotCreate(int systemError) { return {Kind::cannotCreate, systemError}; }
  static SocketError cannotConnect(int systemError) { return {Kind::cannotConnect, systemError}; }
  static SocketError closed() { return {Kind::closed}; }
  static SocketError inUse() { return {Kind::inUse}; }
  static SocketError blocked(int systemError, std::string socketPath) {
    return {Kind::blocked, systemError, std::move(socketPath)};
  }
  static SocketError cannotCreateFolder(int systemError) {
    return {Kind::cannotCreateFolder, systemError};
  }
  static SocketError invalidJSON(std::string detail) {
    return {Kind::invalidJSON, 0, std::move(detail)};
  }

  [[nodiscard]] Kind kind() const { return m_kind; }
  [[nodiscard]] int systemError() const { return m_systemError; }
  [[nodiscard]] const std::string& detail() const { return m_detail; }
  [[nodiscard]] std::string description() const;

  friend bool operator==(const SocketError&, const SocketError&) = default;

 private:
  SocketError(Kind kind, int systemError = 0, std::string detail = {})
      : m_kind(kind), m_systemError(systemError), m_detail(std::move(detail)) {}

  Kind m_kind;
  int m_systemError;
  std::string m_detail;
};

// What both sides share: the path, the address and the line framing.
class AgentSocket {
 public:
  AgentSocket() = delete;

  // Bytes sun_path can hold for a path, its terminating zero byte excluded (107 on Linux).
  static constexpr std::size_t kMaxPathLength = sizeof(sockaddr_un{}.sun_path) - 1;
  // Bytes asked of the system per read.
  static constexpr std::size_t kReadChunk = 65536;
  static constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);

  // $VELLORAY_AGENT_SOCKET when set (used unchanged), else a path derived from the home folder
  // alone. Agent clients start the tool with little more than HOME, LOGNAME, PATH, SHELL, TERM
  // and USER, so no XDG_* variable may move it: the app and the tool must always agree.
  static std::string defaultPath();
  // The home-derived path: ~/Library/Application Support/Velloray/agent.sock on macOS,
  // ~/.local/share/Velloray/agent.sock elsewhere.
  static std::string homeDerivedPath();
  // The home folder: HOME, else the password database; no trailing "/".
  static std::string homeFolder();

  // The address for `path`, the rest of sun_path zero-filled; pathTooLong when it does not fit.
  static Result<sockaddr_un, SocketError> address(const std::string& path);

  // The next line without its line feed, or none at end of stream, on a read error, or when the
  // line grows beyond maxLength bytes. Bytes after the line feed stay in `carry`.
  static std::optional<std::string> readLine(int fd, std::string& carry,
                                             std::size_t maxLength = kUnlimited);
  // Writes the bytes and a line feed completely; false when a write fails.
  static bool writeLine(int fd, std::string_view bytes);
};

// The application's side: listens on the path and answers each request line with the handler.
//
// One accept thread, one thread per connection; every thread is detached. Each connection is
// served one request at a time, so its replies come in order. The handler is called on the
// connection's thread and may block (the application hops to its main thread and waits there);
// it must not throw, but an escaping exception is answered with "{}" rather than ending the
// process. Connections already open when the server stops are served until their peers close.
class AgentSocketServer {
 public:
  using Handler = std::function<Json(const Json& request)>;
  // The user id of the process at the other end of a connected socket, none when unknown.
  using PeerUser = std::function<std::optional<uid_t>(int fd)>;

  static constexpr std::size_t kMaxRequestLine = std::size_t{16} << 20;

  struct Options {
    std::size_t maxRequestLine = kMaxRequestLine;
    PeerUser peerUser = peerUserOf;  // replaced by tests to play another user
  };

  AgentSocketServer(std::string path, Handler handler);
  AgentSocketServer(std::string path, Handler handler, Options options);
  ~AgentSocketServer();
  AgentSocketServer(const AgentSocketServer&) = delete;
  AgentSocketServer& operator=(const AgentSocketServer&) = delete;

  // Creates the folder, refuses with inUse when a live server already answers, replaces a stale
  // socket file, binds, and starts accepting.
  Result<void, SocketError> start();
  // Stops accepting and removes the socket file if it is still the one this server made.
  void stop();

  [[nodiscard]] const std::string& path() const { return m_path; }

  // SO_PEERCRED on Linux, getpeereid elsewhere.
  static std::optional<uid_t> peerUserOf(int fd);
  // Only a peer known to run as `self` is served.
  static bool acceptsPeer(std::optional<uid_t> peer, uid_t self);

 private:
  struct Shared;  // what the accept and connection threads need, kept alive by them

  static void serveConnection(std::shared_ptr<const Shared> shared, int fd);

  std::string m_path;
  std::shared_ptr<const Shared> m_shared;

  std::mutex m_lock;  // guards the three below; held only for these short reads and writes
  int m_listener = -1;
  int m_wake = -1;  // write end of the pipe whose closing ends the accept loop
  std::uint64_t m_boundInode = 0;
};

// The tool's side: one connection per request, one reply.
class AgentSocketClient {
 public:
  AgentSocketClient() = delete;
  static Result<Json, SocketError> call(const Json& request, const std::string& path);
};

}  // namespace velloray::bridge
