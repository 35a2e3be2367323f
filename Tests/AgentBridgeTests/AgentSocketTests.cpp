/*
 * Exercises the local socket between the tool and the app, mostly over real Unix sockets in a
 * temporary folder that each fixture test gets for itself. Many tests start an AgentSocketServer
 * whose handler echoes the request, then send through AgentSocketClient or a raw descriptor, so
 * the reply shows what the handler was given. Other tests replace one side: a handler that holds
 * its answers, a peer that sends fixed bytes, or a child process under another user. Server
 * options shorten the limits and pauses or fake the peer's user. Objects that a server's handler
 * or callbacks refer to are declared before the server, so that they outlive its threads.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AgentBridge/AgentSocket.h"

namespace velloray::bridge {
namespace {

namespace fs = std::filesystem;

// Short on purpose: sun_path holds only 108 bytes.
class TempFolder {
 public:
  // mkdtemp fills in the X characters in place, which is why the pattern is a writable array, and
  // creates the folder with mode 0700. Tests that put a socket directly in this folder need that
  // mode to pass the client's check of the place.
  TempFolder() {
    char pattern[] = "/tmp/vab-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    m_path = made ? made : "";
  }
  // A test may leave a folder with mode 0, which remove_all could not enter. Each folder gets its
  // owner's rights back before the iterator descends into it, which happens on the step to the
  // next entry.
  ~TempFolder() {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(m_path, ignored)) {
      if (entry.is_directory(ignored)) {
        fs::permissions(entry.path(), fs::perms::owner_all, ignored);
      }
    }
    fs::remove_all(m_path, ignored);
  }
  [[nodiscard]] const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// Connects without the checks that AgentSocketClient makes, so tests can choose the exact bytes
// and timing. Returns -1, with the socket closed, when nobody accepts the connection.
int connectTo(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure is zeroed and the copy stops one byte short, so the path always ends in a zero
  // byte. A longer path would be cut without an error.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// send may take only part of the bytes, so the rest is sent in further rounds. MSG_NOSIGNAL turns
// a closed peer into an error instead of a signal that ends the process. A failed assertion here
// leaves only this function, not the calling test.
void sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ASSERT_GT(count, 0) << std::strerror(errno);
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

// Blocks until the peer closes its end, so it also serves to prove that the server ended a
// connection. Text after the last line feed is not returned.
std::vector<std::string> readLinesUntilEnd(int fd) {
  std::vector<std::string> lines;
  std::string carry;
  while (auto line = AgentSocket::readLine(fd, carry)) {
    lines.push_back(*line);
  }
  return lines;
}

// The application's stand-in: echoes the request so the test sees what arrived.
Json echo(const Json& request) { return {{"result", {{"echo", request}}}}; }

// Returns 0 when nothing is at the path. Comparing two results shows whether the file is still the
// same one or a new one under the same name.
std::uint64_t inodeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Runs `body` in a child process as the unprivileged user "nobody"; its exit status comes back.
int runAsAnotherUser(const std::function<int()>& body) {
  const pid_t child = ::fork();
  // The child has only the thread that called fork; the server's threads go on in the parent. The
  // child leaves through _exit, so it runs no destructors and doesn't delete the folder that the
  // parent is still using.
  if (child == 0) {
    // The group has to change first: once the process has given up root, it may no longer change
    // its group. Status 100 reports that the switch failed.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
      ::_exit(100);
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that was ended by a signal gives -1, which no exit status can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class AgentSocketTest : public testing::Test {
 protected:
  // The Velloray folder doesn't exist when a test begins. Tests that put a file there before the
  // server starts have to create it themselves.
  std::string socketPath() const { return m_folder.path() + "/Velloray/agent.sock"; }
  TempFolder m_folder;
};

TEST_F(AgentSocketTest, ClientGetsTheReplyThroughAPrivateSocketInAPrivateFolder) {
  AgentSocketServer server(socketPath(), echo);
  ASSERT_TRUE(server.start());

  const auto reply = AgentSocketClient::call(
      {{"tool", "get_layout"}, {"arguments", Json::object()}}, socketPath());
  ASSERT_TRUE(reply) << reply.error().description();
  EXPECT_EQ(*reply, Json::parse(R"({"result":{"echo":{"tool":"get_layout","arguments":{}}}})"));

  struct stat info {};
  ASSERT_EQ(::stat(socketPath().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // Only the owner may read or write the socket file, and below only the owner may enter its
  // folder. The mask removes the file type bits before the comparison.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((m_folder.path() + "/Velloray").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

struct Exchange {
  const char* name;
  std::vector<std::string> writes;  // each one send() call
  std::vector<Json> requestsSeen;   // what the handler is given, in order
};

class AgentSocketFraming : public AgentSocketTest, public testing::WithParamInterface<Exchange> {};

TEST_P(AgentSocketFraming, AnswersEachLineOnceAndInOrder) {
  AgentSocketServer server(socketPath(), echo);
  ASSERT_TRUE(server.start());
  const int fd = connectTo(socketPath());
  ASSERT_GE(fd, 0);
  for (const std::string& chunk : GetParam().writes) {
    sendAll(fd, chunk);
  }
  ::shutdown(fd, SHUT_WR);
  // Only the sending direction was shut down, so the server sees the end of the requests but can
  // still deliver its replies. The loop ends when the server closes its side.
  const auto lines = readLinesUntilEnd(fd);
  ::close(fd);

  std::vector<Json> expected;
  for (const Json& request : GetParam().requestsSeen) {
    expected.push_back(echo(request));
  }
  // Replies are compared as parsed values, so the order of keys in the text doesn't matter, but
  // their number and order do.
  std::vector<Json> replies;
  for (const std::string& line : lines) {
    replies.push_back(Json::parse(line));
  }
  EXPECT_EQ(replies, expected);
}

// Requests are divided by line feeds, not by writes: four sends in LineSplitOverWrites make the
// one request {"tool":"ping"}. A line that isn't a JSON object reaches the handler as an empty
// object, and so does an empty line, so every complete line gets a reply. Text without a final
// line feed never reaches the handler.
const Exchange kExchanges[] = {
    {"TwoLinesInOneWrite", {"{\"n\":1}\n{\"n\":2}\n"}, {{{"n", 1}}, {{"n", 2}}}},
    {"LineSplitOverWrites", {"{\"tool\":", "\"ping\"", "}", "\n"}, {{{"tool", "ping"}}}},
    {"TextThatIsNotJSON", {"hello there\n"}, {Json::object()}},
    {"JSONArray", {"[{\"tool\":\"get_layout\"}]\n"}, {Json::object()}},
    {"EmptyLineThenObject", {"\n{\"n\":3}\n"}, {Json::object(), {{"n", 3}}}},
    {"UnfinishedLastLineIsDropped", {"{\"n\":4}\n{\"n\":5}"}, {{{"n", 4}}}},
};
void PrintTo(const Exchange& value, std::ostream* out) { *out << value.name; }

INSTANTIATE_TEST_SUITE_P(Lines, AgentSocketFraming, testing::ValuesIn(kExchanges),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(AgentSocketTest, RepliesThatCannotBeWrittenAsJSONArriveAsAnEmptyObject) {
  AgentSocketServer server(socketPath(), [](const Json& request) -> Json {
    // A missing "tool" would read as an empty string here, so only the request that asks for it
    // makes the handler throw.
    if (request.value("tool", "") == "throws") {
      throw std::runtime_error("handler failed");
    }
    // The bytes 0xff and 0xfe never occur in valid UTF-8, so this value can be built but not
    // written out as JSON text.
    return {{"result", "\xff\xfe not UTF-8"}};
  });
  ASSERT_TRUE(server.start());
  // The second round also shows that the server survived the exception of the first.
  for (const char* tool : {"throws", "bad_text"}) {
    SCOPED_TRACE(tool);
    const auto reply = AgentSocketClient::call({{"tool", tool}}, socketPath());
    ASSERT_TRUE(reply) << reply.error().description();
    EXPECT_EQ(*reply, Json::object());
  }
}

TEST_F(AgentSocketTest, SecondServerOnALivePathIsInUseAndTheFirstKeepsServing) {
  AgentSocketServer first(socketPath(), echo);
  ASSERT_TRUE(first.start());
  const std::uint64_t inode = inodeOf(socketPath());

  // Answers differently from the first server, so the echo at the end proves which of the two
  // replied.
  AgentSocketServer second(socketPath(), [](const Json&) { return Json{{"result", "second"}}; });
  const auto started = second.start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), SocketError::inUse());

  second.stop();  // never bound: must leave the first one's file alone
  EXPECT_EQ(inodeOf(socketPath()), inode);
  const auto reply = AgentSocketClient::call({{"n", 1}}, socketPath());
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, echo({{"n", 1}}));
}

TEST_F(AgentSocketTest, StaleSocketFileFromACrashedRunIsReplaced) {
  fs::create_directories(m_folder.path() + "/Velloray");
  {
    // Bound and closed without listening: the file stays but nobody answers.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const auto address = AgentSocket::address(socketPath());
    ASSERT_TRUE(address);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
    ::close(fd);
  }
  ASSERT_TRUE(fs::exists(socketPath()));

  // Together with the test before it, this fixes the rule for an existing socket file: it is kept
  // while someone answers on it and replaced when nobody does.
  AgentSocketServer server(socketPath(), echo);
  const auto started = server.start();
  ASSERT_TRUE(started) << started.error().description();
  EXPECT_TRUE(AgentSocketClient::call({{"n", 1}}, socketPath()));
}

TEST_F(AgentSocketTest, AnOrdinaryFileAtThePathIsNeverDeleted) {
  fs::create_directories(m_folder.path() + "/Velloray");
  std::ofstream(socketPath()) << "someone's notes";

  AgentSocketServer server(socketPath(), echo);
  const auto started = server.start();
  ASSERT_FALSE(started);
  // An ordinary file gives a bind error, not inUse(), which is the answer when another server is
  // alive at the path.
  EXPECT_EQ(started.error(), SocketError::cannotBind(EADDRINUSE));
  std::ifstream file(socketPath());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "someone's notes");
}

TEST_F(AgentSocketTest, StopRemovesOnlyTheSocketFileThisServerMade) {
  AgentSocketServer first(socketPath(), echo);
  ASSERT_TRUE(first.start());
  first.stop();
  EXPECT_FALSE(fs::exists(socketPath()));
  const auto afterStop = AgentSocketClient::call({{"n", 1}}, socketPath());
  ASSERT_FALSE(afterStop);
  // With the file gone, the client reports that it can't connect, not that a connection was
  // closed.
  EXPECT_EQ(afterStop.error().kind(), SocketError::Kind::cannotConnect);

  // The first server comes back, then another instance takes the path over from under it.
  ASSERT_TRUE(first.start());
  // Removes only the name. The first server still listens on its socket, which no client can reach
  // by path any more, and the path is free for the second one to bind.
  ASSERT_EQ(::unlink(socketPath().c_str()), 0);
  AgentSocketServer second(socketPath(), [](const Json&) { return Json{{"result", "second"}}; });
  ASSERT_TRUE(second.start());
  // The file at the path now belongs to the second server. Deleting by path alone would cut that
  // server off from its clients.
  first.stop();

  EXPECT_TRUE(fs::exists(socketPath()));
  const auto reply = AgentSocketClient::call({{"n", 1}}, socketPath());
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, Json({{"result", "second"}}));
}

TEST_F(AgentSocketTest, StoppingEndsOpenConnectionsAfterTheirLastReply) {
  // Held by pointer so that the test can destroy the server while its own end of the connection is
  // still open.
  auto server = std::make_unique<AgentSocketServer>(socketPath(), echo);
  ASSERT_TRUE(server->start());
  const int fd = connectTo(socketPath());
  ASSERT_GE(fd, 0);
  sendAll(fd, "{\"n\":1}\n");
  std::string carry;
  ASSERT_TRUE(AgentSocket::readLine(fd, carry));  // the connection is being served

  server.reset();  // stops, joining the connection's thread, and destroys the server
  EXPECT_FALSE(fs::exists(socketPath()));
  // The loop returns because the server closed the connection. There is no second line, since the
  // only request was already answered.
  EXPECT_EQ(readLinesUntilEnd(fd), std::vector<std::string>{});
  ::close(fd);
}

// Holds every request unanswered until the test answers it, as the application's main thread
// may when it is busy or gone.
class HeldRequests {
 public:
  // The handler keeps a pointer to this object, so the object must outlive the server. It returns
  // without answering and stores the callback, which can be called later from another thread.
  AgentSocketServer::DeferredHandler handler() {
    return [this](const Json& request, AgentSocketServer::Respond respond) {
      std::lock_guard guard(m_lock);
      m_held.push_back({request, std::move(respond)});
      m_changed.notify_all();
    };
  }
  // Waits (generously) until `count` requests are held.
  bool waitFor(std::size_t count) {
    std::unique_lock lock(m_lock);
    // wait_for returns the value of the condition, so the result is false only if too few requests
    // have arrived after 20 seconds.
    return m_changed.wait_for(lock, std::chrono::seconds(20),
                              [&] { return m_held.size() >= count; });
  }
  void answer(std::size_t index, Json reply) {
    AgentSocketServer::Respond respond;
    {
      std::lock_guard guard(m_lock);
      // Copied rather than moved out, so the same request can be answered a second time. An index
      // that isn't held makes at() throw.
      respond = m_held.at(index).respond;
    }
    // Called after the lock is released, so no server code runs while this object is locked and a
    // new request can't be blocked by it.
    respond(std::move(reply));
  }

 private:
  struct Held {
    Json request;
    AgentSocketServer::Respond respond;
  };
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Held> m_held;
};

TEST_F(AgentSocketTest, StoppingAnswersAWaitingRequestWithoutWaitingForTheHandler) {
  HeldRequests held;
  auto server = std::make_unique<AgentSocketServer>(socketPath(), held.handler());
  ASSERT_TRUE(server->start());
  const int answered = connectTo(socketPath());
  const int waiting = connectTo(socketPath());
  ASSERT_GE(answered, 0);
  ASSERT_GE(waiting, 0);
  sendAll(answered, "{\"n\":1}\n");
  // Waiting here before the second send fixes the order: index 0 belongs to the first connection
  // and index 1 to the second.
  ASSERT_TRUE(held.waitFor(1));
  sendAll(waiting, "{\"n\":2}\n");
  ASSERT_TRUE(held.waitFor(2));
  held.answer(0, {{"result", 1}});        // answered before the stop: that reply still arrives
  held.answer(0, {{"result", "twice"}});  // only the first answer counts

  server->stop();  // returns although the second request is never answered by the handler
  held.answer(1, {{"result", "too late"}});  // goes nowhere, harmlessly

  // Exactly one line arrives, so the second answer to this request was dropped and the first was
  // delivered although the server has stopped.
  EXPECT_EQ(readLinesUntilEnd(answered), std::vector<std::string>{R"({"result":1})"});
  const auto stopped = readLinesUntilEnd(waiting);
  ASSERT_EQ(stopped.size(), 1u);
  // The request that was still open gets an error reply from the server itself, so its client
  // isn't left with a connection that merely closes.
  EXPECT_EQ(Json::parse(stopped[0]),
            Json({{"error", std::string(AgentSocketServer::kStoppedText)}}));
  ::close(answered);
  ::close(waiting);
}

TEST_F(AgentSocketTest, ConnectionsBeyondTheLimitAreToldTheAppIsBusy) {
  AgentSocketServer::Options options;
  options.maxConnections = 2;
  AgentSocketServer server(socketPath(), echo, options);
  ASSERT_TRUE(server.start());

  // Two connections, each shown to be served by one answered request.
  int served[2];
  std::string carries[2];
  for (int i = 0; i < 2; ++i) {
    served[i] = connectTo(socketPath());
    ASSERT_GE(served[i], 0);
    sendAll(served[i], "{}\n");
    // A successful connect only means that the connection is queued. The reply proves that the
    // server has taken it, so both places are occupied before the third client arrives.
    ASSERT_TRUE(AgentSocket::readLine(served[i], carries[i]));
  }
  const auto busy = AgentSocketClient::call({{"n", 3}}, socketPath());
  ASSERT_TRUE(busy);
  EXPECT_EQ(*busy, Json({{"error", "Velloray is busy with other agents. Try again in a moment."}}));

  // A connection that ends frees its place; its thread ends a moment later.
  ::close(served[0]);
  std::optional<Json> reply;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The place becomes free at some point after the close, so a busy error is not yet a failure.
  // The deadline keeps the test from looping forever if it never becomes free.
  while ((!reply || reply->contains("error")) && std::chrono::steady_clock::now() < deadline) {
    auto answer = AgentSocketClient::call({{"n", 4}}, socketPath());
    ASSERT_TRUE(answer);
    reply = *answer;
    std::this_thread::yield();
  }
  EXPECT_EQ(reply, echo({{"n", 4}}));
  // The other connection was open the whole time and must be unaffected by the refusals and by the
  // one that ended.
  sendAll(served[1], "{\"still\":\"served\"}\n");
  EXPECT_EQ(AgentSocket::readLine(served[1], carries[1]), echo({{"still", "served"}}).dump());
  ::close(served[1]);
}

TEST_F(AgentSocketTest, AConnectionWithoutACompleteLineInTimeIsClosed) {
  AgentSocketServer::Options options;
  options.idleTimeout = std::chrono::milliseconds(50);
  AgentSocketServer server(socketPath(), echo, options);
  ASSERT_TRUE(server.start());
  struct Case {
    const char* name;
    std::string sent;
  };
  // Having sent something is not enough: without a line feed, the half line runs into the same
  // timeout as silence.
  const Case cases[] = {{"Silent", ""}, {"HalfALine", "{\"tool\":"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = connectTo(socketPath());
    ASSERT_GE(fd, 0);
    sendAll(fd, c.sent);
    EXPECT_EQ(readLinesUntilEnd(fd), std::vector<std::string>{});  // ends instead of hanging
    ::close(fd);
  }
  // A prompt request is answered as ever.
  const auto reply = AgentSocketClient::call({{"n", 1}}, socketPath());
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, echo({{"n", 1}}));
}

TEST_F(AgentSocketTest, AcceptOutOfDescriptorsIsRetriedAndTheListenerKept) {
  // These three are declared before the server because its callback refers to them and may run
  // until the server is destroyed.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<int> failures;
  AgentSocketServer::Options options;
  options.acceptRetryPause = std::chrono::milliseconds(5);
  // Runs on a thread of the server, hence the lock; it also wakes the test that is waiting for
  // failures.
  options.acceptFailed = [&](int error) {
    std::lock_guard guard(lock);
    failures.push_back(error);
    changed.notify_all();
  };
  AgentSocketServer server(socketPath(), echo, options);
  ASSERT_TRUE(server.start());

  // The client's socket is made first; then the process runs out of descriptors, so the
  // server cannot take the connection.
  const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(client, 0);
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  rlimit lowered = original;
  // A limit of at most 256 means that few descriptors are needed to use them all up. Taking the
  // minimum avoids raising a limit that is already lower.
  lowered.rlim_cur = std::min<rlim_t>(original.rlim_cur, 256);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> hoard;
  // Copies the client's descriptor until none is left. Nothing else runs after the failing dup, so
  // errno still belongs to it in the assertion below.
  for (int fd; (fd = ::dup(client)) >= 0;) {
    hoard.push_back(fd);
  }
  ASSERT_EQ(errno, EMFILE);
  const auto address = AgentSocket::address(socketPath());
  ASSERT_TRUE(address);
  // Connecting works although the server can't accept: the socket already has its descriptor, and
  // the connection waits in the listener's queue.
  ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
  {
    std::unique_lock guard(lock);
    EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] {
      // One failure would also fit a server that gives up. Three show that it pauses and tries
      // again.
      return failures.size() >= 3;
    })) << "retried while out of descriptors";
    EXPECT_EQ(failures.front(), EMFILE);
  }
  for (const int fd : hoard) {
    ::close(fd);
  }
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);

  // Sent on the connection that was queued during the shortage. A reply shows that the listener
  // was kept; a server that had closed it would have lost this connection.
  sendAll(client, "{\"n\":1}\n");
  ::shutdown(client, SHUT_WR);
  EXPECT_EQ(readLinesUntilEnd(client), std::vector<std::string>{echo({{"n", 1}}).dump()});
  ::close(client);
  const auto reply = AgentSocketClient::call({{"n", 2}}, socketPath());
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, echo({{"n", 2}}));
}

TEST_F(AgentSocketTest, PeerCheckServesOnlyTheSameUser) {
  const uid_t self = ::geteuid();
  EXPECT_TRUE(AgentSocketServer::acceptsPeer(self, self));
  EXPECT_FALSE(AgentSocketServer::acceptsPeer(self + 1, self));
  // A user that can't be determined is treated like a different one.
  EXPECT_FALSE(AgentSocketServer::acceptsPeer(std::nullopt, self));

  const int pair[2] = {-1, -1};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, const_cast<int*>(pair)), 0);
  // Both ends of the pair belong to this process, so the lookup has to return its own user.
  EXPECT_EQ(AgentSocketServer::peerUserOf(pair[0]), std::optional<uid_t>(::getuid()));
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST_F(AgentSocketTest, ConnectionFromAnotherUserIsClosedUnread) {
  std::atomic<int> handled{0};
  AgentSocketServer::Options options;
  // Reports every peer as the next user number, so the refusal can be tested without root.
  options.peerUser = [](int) { return std::optional<uid_t>(::geteuid() + 1); };
  AgentSocketServer server(
      socketPath(),
      [&](const Json& request) {
        ++handled;
        return echo(request);
      },
      options);
  ASSERT_TRUE(server.start());

  const auto reply = AgentSocketClient::call({{"tool", "get_layout"}}, socketPath());
  ASSERT_FALSE(reply);
  // The client sees the connection close without a reply, and the counter shows that the handler
  // was never called.
  EXPECT_EQ(reply.error(), SocketError::closed());
  EXPECT_EQ(handled, 0);
}

TEST_F(AgentSocketTest, RealSecondUserIsRefusedByFileModeAndByThePeerCheck) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to act as a second user; the faked credential covers the check";
  }
  std::atomic<int> handled{0};
  AgentSocketServer server(socketPath(), [&](const Json& request) {
    ++handled;
    return echo(request);
  });
  ASSERT_TRUE(server.start());
  const std::string path = socketPath();
  // Turns the outcome into an exit status for the child: 0 means that a reply came, and an error
  // gives its kind plus one, so the first kind can't be mistaken for success.
  const auto callAsNobody = [&] {
    const auto reply = AgentSocketClient::call({{"n", 1}}, path);
    return reply ? 0 : static_cast<int>(reply.error().kind()) + 1;
  };
  // Mode 0600 already stops another user at connect(): the sandbox-style refusal.
  EXPECT_EQ(runAsAnotherUser(callAsNobody), static_cast<int>(SocketError::Kind::blocked) + 1);
  // With the file and folders opened up, the peer check still closes the connection unread. Our
  // own client would not even connect to a socket of another user's, so a raw one does.
  ::chmod(m_folder.path().c_str(), 0755);
  ::chmod((m_folder.path() + "/Velloray").c_str(), 0755);
  ::chmod(path.c_str(), 0666);
  const auto rawCallAsNobody = [&] {
    const int fd = connectTo(path);
    if (fd < 0) {
      // A separate number for a failed connect, so that it isn't taken for a connection that the
      // server closed.
      return 50;
    }
    // The server may close before the line is written; only a reply would be wrong.
    [[maybe_unused]] const bool written = AgentSocket::writeLine(fd, R"({"n":1})");
    std::string carry;
    const bool answered = AgentSocket::readLine(fd, carry).has_value();
    ::close(fd);
    return answered ? 0 : static_cast<int>(SocketError::Kind::closed) + 1;
  };
  EXPECT_EQ(runAsAnotherUser(rawCallAsNobody), static_cast<int>(SocketError::Kind::closed) + 1);
  EXPECT_EQ(runAsAnotherUser(callAsNobody), static_cast<int>(SocketError::Kind::untrusted) + 1);
  // The calls came from child processes, but the server and this counter live in the parent, so a
  // handled request would show here.
  EXPECT_EQ(handled, 0);
}

TEST_F(AgentSocketTest, RequestLineOverTheCapClosesTheConnection) {
  constexpr std::size_t kCap = 1024;
  AgentSocketServer::Options options;
  options.maxRequestLine = kCap;
  AgentSocketServer server(socketPath(), echo, options);
  ASSERT_TRUE(server.start());

  struct Case {
    const char* name;
    std::size_t lineLength;
    bool answered;
  };
  // The cap counts the line without its line feed: 1024 bytes are answered and 1025 are not. The
  // last case sends 20480 bytes with no line feed, so the server has to refuse while the line is
  // still growing.
  const Case cases[] = {{"AtTheCap", kCap, true},
                        {"OneOver", kCap + 1, false},
                        {"FarOverWithoutLineFeed", 20 * kCap, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // {"pad":"xxxx"} padded to exactly lineLength bytes
    std::string line = "{\"pad\":\"" + std::string(c.lineLength - 10, 'x') + "\"}";
    // The frame {"pad":""} takes 10 bytes, so at the cap 1014 letters fill the line to 1024.
    ASSERT_EQ(line.size(), c.lineLength);
    const int fd = connectTo(socketPath());
    ASSERT_GE(fd, 0);
    sendAll(fd, c.lineLength > 2 * kCap ? line : line + "\n");
    // Only the answered case ends its own sending side. In the others the connection stays open
    // here, so reading can finish only if the server closes it.
    if (c.answered) {
      ::shutdown(fd, SHUT_WR);
    }
    const auto lines = readLinesUntilEnd(fd);
    ::close(fd);
    EXPECT_EQ(lines.size(), c.answered ? 1u : 0u);
  }
  EXPECT_EQ(AgentSocketServer::kMaxRequestLine, std::size_t{16} * 1024 * 1024);
}

TEST_F(AgentSocketTest, PathLengthLimitHoldsOnBothSides) {
  // One byte of sun_path is kept for the terminating zero.
  ASSERT_EQ(AgentSocket::kMaxPathLength, sizeof(sockaddr_un{}.sun_path) - 1);
  const std::string folder = m_folder.path() + "/";
  // Pads the file name until the path has exactly the longest allowed length. With a sun_path of
  // 108 bytes the limit is 107; the folder with its slash takes 16, which leaves 91 letters.
  const std::string fits = folder + std::string(AgentSocket::kMaxPathLength - folder.size(), 's');
  const std::string tooLong = fits + "s";

  AgentSocketServer server(fits, echo);
  const auto started = server.start();
  ASSERT_TRUE(started) << started.error().description();
  EXPECT_TRUE(AgentSocketClient::call({{"n", 1}}, fits));

  AgentSocketServer refused(tooLong, echo);
  const auto refusal = refused.start();
  ASSERT_FALSE(refusal);
  // Server and client both refuse with the same error. Cutting the path instead would lead them to
  // a different file.
  EXPECT_EQ(refusal.error(), SocketError::pathTooLong());
  const auto call = AgentSocketClient::call({{"n", 1}}, tooLong);
  ASSERT_FALSE(call);
  EXPECT_EQ(call.error(), SocketError::pathTooLong());
}

TEST_F(AgentSocketTest, EmptyPathIsRefusedRatherThanBoundOutsideTheFileSystem) {
  AgentSocketServer server("", echo);
  const auto started = server.start();
  ASSERT_FALSE(started);
  // On Linux an empty name can give a socket in the abstract namespace, which has no file and
  // therefore no file mode to keep others out. The path has to be refused before it gets that far.
  EXPECT_EQ(started.error(), SocketError::cannotBind(ENOENT));
  const auto call = AgentSocketClient::call({{"n", 1}}, "");
  ASSERT_FALSE(call);
  EXPECT_EQ(call.error().kind(), SocketError::Kind::cannotConnect);
}

// A one-shot peer that answers the first line with canned bytes, then closes.
class CannedPeer {
 public:
  // The socket is bound and listening before the thread starts, so a client can connect as soon as
  // the constructor returns.
  CannedPeer(const std::string& path, std::string reply) {
    m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const auto address = AgentSocket::address(path);
    EXPECT_EQ(::bind(m_fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
    EXPECT_EQ(::listen(m_fd, 1), 0);
    // The thread gets its own copies of the descriptor and the reply and doesn't touch the
    // members.
    m_thread = std::thread([fd = m_fd, reply = std::move(reply)] {
      const int connection = ::accept(fd, nullptr, nullptr);
      std::string carry;
      // The request is read first, because closing a socket with unread data can reach the client
      // as an error instead of a normal end.
      AgentSocket::readLine(connection, carry);
      ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(connection);
    });
  }
  // Waits for the thread, which waits for a client: an object of this class that nobody connects
  // to would hang here.
  ~CannedPeer() {
    m_thread.join();
    ::close(m_fd);
  }

 private:
  int m_fd;
  std::thread m_thread;
};

TEST_F(AgentSocketTest, ClientRejectsRepliesThatAreNotOneJSONObjectLine) {
  struct Case {
    const char* name;
    std::string reply;
    SocketError::Kind expected;
  };
  // A reply without a line feed counts as a closed connection, even if its text is complete. An
  // array is valid JSON but not an object and is also reported as closed; only text that doesn't
  // parse gives invalidJSON.
  const Case cases[] = {
      {"NoReplyAtAll", "", SocketError::Kind::closed},
      {"NoLineFeed", "{\"result\":1}", SocketError::Kind::closed},
      {"Array", "[1,2]\n", SocketError::Kind::closed},
      {"NotJSON", "oops\n", SocketError::Kind::invalidJSON},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own path, because the peer leaves its socket file behind and a second
    // bind to it would fail.
    const std::string path = m_folder.path() + "/canned-" + c.name;
    CannedPeer peer(path, c.reply);
    const auto reply = AgentSocketClient::call({{"tool", "get_layout"}}, path);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind(), c.expected);
  }
}

TEST_F(AgentSocketTest, ClientReportsRefusalsApartFromAnAbsentApp) {
  const auto absent = AgentSocketClient::call({{"n", 1}}, socketPath());
  ASSERT_FALSE(absent);
  // No folder and no socket exist yet, so this is the error for an app that isn't running.
  EXPECT_EQ(absent.error(), SocketError::cannotConnect(ENOENT));

  AgentSocketServer server(socketPath(), echo);
  ASSERT_TRUE(server.start());
  const std::string path = socketPath();
  const auto callKind = [&] {
    const auto reply = AgentSocketClient::call({{"n", 1}}, path);
    return reply ? 0 : static_cast<int>(reply.error().kind()) + 1;
  };
  const int blocked = static_cast<int>(SocketError::Kind::blocked) + 1;
  // File modes don't hold back root, so as root the call is made from a child under another user.
  // Otherwise, taking all rights from the folder is enough to block this process itself.
  if (::geteuid() == 0) {
    EXPECT_EQ(runAsAnotherUser(callKind), blocked);
  } else {
    ::chmod((m_folder.path() + "/Velloray").c_str(), 0);
    EXPECT_EQ(callKind(), blocked);
  }
}

// Whoever can put a socket where the tool looks could read every request and answer in the
// app's name; the tool checks the place before it sends anything.
struct PlaceCase {
  const char* name;
  // Marks the cases that give a file to another user, which the system allows only to root.
  bool needsRoot;
  // Changes the place of a served socket at `socket` in `folder`; returns the path to call and
  // the path the refusal must name.
  std::function<std::pair<std::string, std::string>(const std::string& socket,
                                                    const std::string& folder)>
      change;
};

// Each entry spoils one property of a place that is otherwise in order, and names what the client
// must object to. Wrong rights or a wrong owner of the folder must be blamed on the folder,
// although the call names the socket.
const PlaceCase kUntrustedPlaces[] = {
    {"FolderWritableByEveryone", false,
     [](const std::string& socket, const std::string& folder) {
       ::chmod(folder.c_str(), 0777);
       return std::pair{socket, folder};
     }},
    // The sticky bit keeps others from replacing the socket, not from making it first.
    {"FolderWritableByEveryoneWithTheStickyBit", false,
     [](const std::string& socket, const std::string& folder) {
       ::chmod(folder.c_str(), 01777);
       return std::pair{socket, folder};
     }},
    {"FolderWritableByTheGroup", false,
     [](const std::string& socket, const std::string& folder) {
       ::chmod(folder.c_str(), 0770);
       // Write access for the group alone is enough to refuse the folder, even with no rights for
       // everyone else.
       return std::pair{socket, folder};
     }},
    {"ALinkInPlaceOfTheSocket", false,
     [](const std::string& socket, const std::string& folder) {
       // The link lies in the private folder and leads to the real socket of the same user, so
       // being a link is the only reason to refuse it.
       const std::string link = folder + "/link.sock";
       EXPECT_EQ(::symlink(socket.c_str(), link.c_str()), 0);
       return std::pair{link, link};
     }},
    {"SocketOfAnotherUser", true,
     [](const std::string& socket, const std::string&) {
       EXPECT_EQ(::chown(socket.c_str(), 65534, 65534), 0);
       return std::pair{socket, socket};
     }},
    {"FolderOfAnotherUser", true,
     [](const std::string& socket, const std::string& folder) {
       EXPECT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
       return std::pair{socket, folder};
     }},
};

class AgentSocketPlace : public AgentSocketTest, public testing::WithParamInterface<PlaceCase> {};

TEST_P(AgentSocketPlace, ClientRefusesAPlaceThatIsNotTheUsersAlone) {
  if (GetParam().needsRoot && ::geteuid() != 0) {
    GTEST_SKIP() << "giving a file to another user needs root";
  }
  std::atomic<int> handled{0};
  AgentSocketServer server(socketPath(), [&](const Json& request) {
    ++handled;
    return echo(request);
  });
  ASSERT_TRUE(server.start());
  // The place is changed only after the server has started, so the server is running normally and
  // the refusal must come from the client.
  const auto [path, offending] = GetParam().change(socketPath(), m_folder.path() + "/Velloray");
  const auto reply = AgentSocketClient::call({{"tool", "get_layout"}}, path);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), SocketError::untrusted(offending));
  // The server was reachable all along; a count of 0 shows that the client held back its request.
  EXPECT_EQ(handled, 0);
}

INSTANTIATE_TEST_SUITE_P(Places, AgentSocketPlace, testing::ValuesIn(kUntrustedPlaces),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(AgentSocketPath, EnvironmentOverridesTheHomeDerivedPathAndNothingElseMovesIt) {
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  // Keeps an unset variable apart from an empty one, so each is restored to the state it had. The
  // values are copied because setenv may invalidate the pointers from getenv.
  std::vector<Saved> saved;
  for (const char* name : {"VELLORAY_AGENT_SOCKET", "HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
    const char* value = std::getenv(name);
    saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
  }

  ::setenv("HOME", "/home/agent/", 1);
  ::setenv("XDG_DATA_HOME", "/elsewhere/data", 1);
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  ::unsetenv("VELLORAY_AGENT_SOCKET");
#ifdef __APPLE__
  const std::string derived = "/home/agent/Library/Application Support/Velloray/agent.sock";
#else
  const std::string derived = "/home/agent/.local/share/Velloray/agent.sock";
#endif
  // HOME ends in a slash here, yet the result has no double slash. The two XDG variables point
  // elsewhere and must have no influence.
  EXPECT_EQ(AgentSocket::defaultPath(), derived);
  ::setenv("VELLORAY_AGENT_SOCKET", "/tmp/elsewhere.sock", 1);
  EXPECT_EQ(AgentSocket::defaultPath(), "/tmp/elsewhere.sock");
  ::setenv("VELLORAY_AGENT_SOCKET", "", 1);
  // A variable that is set but empty still overrides the default. The result is an empty path,
  // which server and client refuse.
  EXPECT_EQ(AgentSocket::defaultPath(), "");

  for (const Saved& s : saved) {
    if (s.value) {
      ::setenv(s.name, s.value->c_str(), 1);
    } else {
      ::unsetenv(s.name);
    }
  }
}

TEST(AgentSocketLines, ReadLineKeepsWhatFollowsTheLineFeedForTheNextCall) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // The stream as a whole is "first\nsecond\nthird\n\nunfinished". writeLine adds the line feed
  // and sendAll doesn't, so "third" is put together from two writes.
  ASSERT_TRUE(AgentSocket::writeLine(pair[0], "first"));
  sendAll(pair[0], "second\nthi");
  ASSERT_TRUE(AgentSocket::writeLine(pair[0], "rd"));
  ASSERT_TRUE(AgentSocket::writeLine(pair[0], ""));
  sendAll(pair[0], "unfinished");
  ::close(pair[0]);

  std::string carry;
  // The first read may already fetch several lines. What follows the line feed stays in carry, so
  // the same string has to be passed to every call on this descriptor.
  EXPECT_EQ(AgentSocket::readLine(pair[1], carry), "first");
  EXPECT_EQ(AgentSocket::readLine(pair[1], carry), "second");
  EXPECT_EQ(AgentSocket::readLine(pair[1], carry), "third");
  // An empty line is a value, unlike the end of the stream, which gives no value in the next call.
  EXPECT_EQ(AgentSocket::readLine(pair[1], carry), "");
  EXPECT_EQ(AgentSocket::readLine(pair[1], carry), std::nullopt);
  EXPECT_EQ(carry, "unfinished");
  ::close(pair[1]);
}

TEST(AgentSocketLines, WritingToAClosedPeerFailsWithoutEndingTheProcess) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ::close(pair[1]);
  // Writing to a closed peer normally raises a signal that ends the process. Here it has to come
  // back as false, and reaching the next line shows that no signal was delivered.
  EXPECT_FALSE(AgentSocket::writeLine(pair[0], "{\"tool\":\"get_layout\"}"));
  ::close(pair[0]);
}

}  // namespace
}  // namespace velloray::bridge
