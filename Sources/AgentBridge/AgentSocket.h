// The local channel between the Velloray application and the velloray-mcp tool.
//
// One Unix-domain stream socket owned by the user. The application listens
// (AgentSocketServer); the tool connects once per request (AgentSocketClient). Each message is
// one compact JSON object on one line: the request {"tool": name, "arguments": {...}}, the reply
// {"result": value} or {"error": text}. Exactly one reply line answers each request line, in
// order. The tool waits as long as the application takes; the application waits a limited time
// for each request line (AgentSocketServer::Options::idleTimeout).
//
// Only the same user may talk to the application: the socket's folder is created 0700, the
// socket file is 0600, and the server closes, unread, any connection whose peer runs as another
// user. A request line longer than 16 MiB closes its connection (a whole layout is far smaller);
// one nested deeper than kMaxJsonNesting is answered as the empty request, unparsed.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "AgentBridge/JsonLimits.h"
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
    untrusted,    // the socket or its folder is not the user's alone; detail: that path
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
  static SocketError untrusted(std::string offendingPath) {
    return {Kind::untrusted, 0, std::move(offendingPath)};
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
// One accept thread, one thread per connection, at most maxConnections of them at once: the next
// connection gets the busy reply and is closed. Each connection is served one request at a time,
// so its replies come in order; one that sends no complete line within idleTimeout is closed.
// A failing accept (out of descriptors or memory) is retried after a short pause: the listener
// is never given up while the server runs.
//
// The handler is given each request with a function to answer it through, which it may call
// later and from any thread (the application answers on its main thread); only the first answer
// counts. The connection's thread waits for that answer, or for the server to stop: a request
// still unanswered then gets the stopped reply, so stop() never waits on whoever answers. A plain
// Handler answers at once on the connection's thread. Handlers must not throw, but an escaping
// exception is answered with "{}" rather than ending the process.
//
// stop() ends every connection and joins every thread before it returns; a handler's answer
// arriving afterwards goes nowhere.
class AgentSocketServer {
 public:
  using Handler = std::function<Json(const Json& request)>;
  using Respond = std::function<void(Json reply)>;
  using DeferredHandler = std::function<void(const Json& request, Respond respond)>;
  // The user id of the process at the other end of a connected socket, none when unknown.
  using PeerUser = std::function<std::optional<uid_t>(int fd)>;

  static constexpr std::size_t kMaxRequestLine = kMaxJsonLine;
  static constexpr std::size_t kMaxConnections = 32;
  static constexpr std::chrono::milliseconds kIdleTimeout{30'000};
  static constexpr std::chrono::milliseconds kAcceptRetryPause{100};
  static constexpr std::chrono::milliseconds kStopGrace{1'000};
  static constexpr std::string_view kBusyText =
      "Velloray is busy with other agents. Try again in a moment.";
  static constexpr std::string_view kStoppedText =
      "Velloray stopped answering agents before it could answer this request. Try again once "
      "agent access is on.";

  struct Options {
    std::size_t maxRequestLine = kMaxRequestLine;
    std::size_t maxConnections = kMaxConnections;
    std::chrono::milliseconds idleTimeout = kIdleTimeout;
    std::chrono::milliseconds acceptRetryPause = kAcceptRetryPause;
    // How long stop() lets connections write their last reply before cutting them off.
    std::chrono::milliseconds stopGrace = kStopGrace;
    PeerUser peerUser = peerUserOf;  // replaced by tests to play another user
    // Told each failed accept's errno before the pause (diagnostics; called on the accept thread).
    std::function<void(int systemError)> acceptFailed;
  };

  AgentSocketServer(std::string path, Handler handler);
  AgentSocketServer(std::string path, Handler handler, Options options);
  AgentSocketServer(std::string path, DeferredHandler handler);
  AgentSocketServer(std::string path, DeferredHandler handler, Options options);
  ~AgentSocketServer();
  AgentSocketServer(const AgentSocketServer&) = delete;
  AgentSocketServer& operator=(const AgentSocketServer&) = delete;

  // Creates the folder, refuses with inUse when a live server already answers, replaces a stale
  // socket file, binds, and starts accepting.
  Result<void, SocketError> start();
  // Stops accepting, ends every connection (an unanswered request gets the stopped reply), joins
  // every thread, and removes the socket file if it is still the one this server made.
  void stop();

  [[nodiscard]] const std::string& path() const { return m_path; }

  // SO_PEERCRED on Linux, getpeereid elsewhere.
  static std::optional<uid_t> peerUserOf(int fd);
  // Only a peer known to run as `self` is served.
  static bool acceptsPeer(std::optional<uid_t> peer, uid_t self);

 private:
  struct Shared;      // what the accept and connection threads share with stop()
  struct Connection;  // one served connection: its descriptor and thread

  static void acceptLoop(const std::shared_ptr<Shared>& shared, int listener, int wakeRead);
  static void admit(const std::shared_ptr<Shared>& shared, int connection);
  static void serveConnection(const std::shared_ptr<Shared>& shared, Connection* connection);
  static Json answer(const std::shared_ptr<Shared>& shared, const Json& request);

  std::string m_path;
  DeferredHandler m_handler;
  Options m_options;

  std::mutex m_stopping;  // one stop() at a time
  std::mutex m_lock;      // guards the members below; held only for short reads and writes
  std::shared_ptr<Shared> m_shared;
  std::thread m_acceptThread;
  int m_wake = -1;  // write end of the pipe whose closing ends the accept loop
  std::uint64_t m_boundInode = 0;
};

// The tool's side: one connection per request, one reply.
//
// The server checks who connects; the client checks where it connects before it sends anything,
// since a layout request names every app on the device: the socket's folder must belong to the
// user and be writable by nobody else (else anyone could have put a socket there, or could put
// one there before the app does, sticky bit or not), and the socket, when it is there, must be
// a socket of the user's (a symbolic link is refused). Folders along the way are the user's
// choice, as with VELLORAY_AGENT_SOCKET. A path that cannot be examined is left to connect(),
// which reports it as missing or refused.
class AgentSocketClient {
 public:
  AgentSocketClient() = delete;
  static Result<Json, SocketError> call(const Json& request, const std::string& path);
  // The socket or its folder when either is not the user's alone (untrusted), else nothing.
  static std::optional<SocketError> checkOwnership(const std::string& path);
};

}  // namespace velloray::bridge
