// velloray-mcp as an agent client runs it: a separate process, its arguments, standard input,
// output, error and exit status, talking to a stand-in application over a real socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AgentBridge/AgentCommandLine.h"
#include "AgentBridge/AgentSocket.h"
#include "AgentBridge/MCPServer.h"

extern char** environ;

namespace velloray::bridge {
namespace {

namespace fs = std::filesystem;

// What one run of the program left behind. The status stays -1 when the child did not exit by
// itself, for example when a signal ended it.
struct Finished {
  std::string out;
  std::string err;
  int status = -1;
};

// The tests fill this by position as arguments, input, environment, so the field order is part of
// how it is used. The input is not sent when terminalInput is set.
struct Launch {
  std::vector<std::string> arguments;
  std::string input;
  std::map<std::string, std::string> environment;  // the child's whole environment
  bool terminalInput = false;                      // standard input is a pseudo-terminal
};

// The path is absolute with links resolved, and canonical throws if the program does not exist. It
// also becomes argv[0], and the expected guide and usage texts are built from the same string.
std::string programPath() { return fs::canonical(VELLORAY_MCP_PROGRAM).string(); }

// Starts the program, feeds it the input from a second thread while this one collects both
// outputs, then waits for it to end. It returns once both output pipes have closed and the child
// has been reaped, and it sets no time limit, so a child that hangs also hangs the test.
Finished run(const Launch& launch) {
  int in[2] = {-1, -1};
  int out[2];
  int err[2];
  int terminal = -1;
  int terminalChild = -1;
  if (launch.terminalInput) {
    EXPECT_EQ(::openpty(&terminal, &terminalChild, nullptr, nullptr, nullptr), 0);
    ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
    ::fcntl(terminalChild, F_SETFD, FD_CLOEXEC);
  } else {
    // With close-on-exec the child keeps just the copies that dup2 puts on descriptors 0 to 2,
    // since dup2 clears the flag on the copy. Without it the child would hold the write end of its
    // own standard input and never see its end.
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  }
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);

  // The strings here own the bytes that argv points into, so this vector must not change once the
  // pointers have been taken. environmentStore and envp below are bound by the same rule.
  std::vector<std::string> argumentStore{programPath()};
  argumentStore.insert(argumentStore.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv;
  for (std::string& a : argumentStore) {
    argv.push_back(a.data());
  }
  // execve finds the end of the list by this null pointer; envp needs one too.
  argv.push_back(nullptr);
  std::vector<std::string> environmentStore;
  for (const auto& [name, value] : launch.environment) {
    environmentStore.push_back(name + "=" + value);
  }
  std::vector<char*> envp;
  for (std::string& e : environmentStore) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);

  // Both pointer lists are complete before the fork, so the child does nothing but dup2, execve
  // and _exit. These are allowed after a fork even when the parent has other threads, where
  // allocating memory might block on a lock nobody will release.
  const pid_t child = ::fork();
  // If execve fails it returns, and the child ends with 127. Using _exit keeps it from running the
  // test process's exit handlers or flushing its buffered output a second time.
  if (child == 0) {
    ::dup2(launch.terminalInput ? terminalChild : in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  // The parent drops its copies of the child's ends. If it kept the write ends of out and err, the
  // read loop below would never reach end of file.
  if (launch.terminalInput) {
    ::close(terminalChild);
  } else {
    ::close(in[0]);
  }
  ::close(out[1]);
  ::close(err[1]);

  // Writing from a separate thread avoids a deadlock: a pipe holds a limited amount, so with large
  // input the child could block on its output while this process blocked on its input. Closing
  // in[1] afterwards gives the child its end of input.
  std::thread feeder([&] {
    if (!launch.terminalInput) {
      std::string_view rest = launch.input;
      while (!rest.empty()) {
        const ssize_t n = ::write(in[1], rest.data(), rest.size());
        if (n <= 0) {
          break;
        }
        // A write may take fewer bytes than offered, so only the part accepted is dropped before
        // the next round.
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
      ::close(in[1]);
    }
  });
  Finished finished;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&finished.out, &finished.err};
  int open = 2;
  // Both outputs are polled together, so a child that fills one pipe is not left waiting while the
  // other is being read.
  while (open > 0) {
    ::poll(fds, 2, -1);
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: when the child closes a pipe poll may report a hang-up
      // alone, and the read then returns 0.
      if (fds[i].fd >= 0 && fds[i].revents != 0) {
        char buffer[65536];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
          ::close(fds[i].fd);
          // poll skips negative descriptors, so the finished pipe stays in the array without
          // waking the loop again.
          fds[i].fd = -1;
          --open;
        }
      }
    }
  }
  feeder.join();
  int status = 0;
  ::waitpid(child, &status, 0);
  // The controlling side stays open until the child has ended, because closing it earlier would
  // hang up the child's terminal.
  if (terminal >= 0) {
    ::close(terminal);
  }
  finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return finished;
}

const char* const kNoDevice =
    "No device is open in Velloray. Connect an iPhone or iPad (unlocked, trusted), or open the "
    "sample, then try again.";

// The application as the tool sees it: realistic replies, and a record of what reached it.
class ProgramTest : public testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on a running
  // server. mkdtemp rewrites the X characters in place, which is why pattern is a writable array
  // and not a pointer to a literal.
  void SetUp() override {
    char pattern[] = "/tmp/vmp-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_folder = pattern;
    // The callback stores the request under m_mutex before answering, so by the time the program
    // has its reply the request is visible through requests().
    m_server = std::make_unique<AgentSocketServer>(socketPath(), [this](const Json& request) {
      std::lock_guard guard(m_mutex);
      m_requests.push_back(request);
      return answer(request);
    });
    ASSERT_TRUE(m_server->start());
  }
  void TearDown() override {
    // The server goes first, while its socket folder and the members its callback uses still
    // exist. Left to the destructor, m_requests and m_mutex would be destroyed before it, as they
    // are declared after it.
    m_server.reset();
    fs::remove_all(m_folder);
  }

  // The fixture makes m_folder but not the app folder below it, so the server is started on a path
  // whose parent does not exist yet.
  std::string socketPath() const { return m_folder + "/app/agent.sock"; }
  std::map<std::string, std::string> environment() const {
    return {{"HOME", m_folder}, {"PATH", "/usr/bin:/bin"}, {"VELLORAY_AGENT_SOCKET", socketPath()}};
  }
  // Returns a copy taken under the lock, so callers can inspect it while the server is still
  // running.
  std::vector<Json> requests() {
    std::lock_guard guard(m_mutex);
    return m_requests;
  }

  // Depends on nothing but the request, so the tests call it again to work out the output they
  // expect. Tools it does not name, list_backups among them, get the no-device error.
  static Json answer(const Json& request) {
    const std::string tool = request.value("tool", "");
    if (tool == "get_layout") {
      return Json::parse(R"({"result":{
        "grid":{"columns":4,"rows":6,"spots_per_page":24,"dock_max":4,"folder_page_size":9,"max_pages":15},
        "dock":[{"type":"app","id":"com.apple.mobilesafari","name":"Safari"}],
        "pages":[[{"type":"widget","id":"widget:com.apple.weather","size":"small","stack":false,"app":"Weather"},
                  {"type":"folder","name":"Games","items":[{"type":"app","id":"com.example.chess","name":"Chess"}]}]],
        "shelf":[],"app_library":[],"issues":[],
        "device":{"kind":"iPhone","system":"17.5","sample":true},
        "can_be_applied":false,"apply_note":"This is the sample iPhone; there is no device to apply to.",
        "unsaved_edits":0}})");
    }
    if (tool == "evaluate_layout" || tool == "propose_layout") {
      const bool propose = tool == "propose_layout";
      return {{"result",
               {{"ok", true},
                {"changed_the_draft", propose},
                {"pages", request["arguments"].value("pages", Json::array()).size()},
                {"left_out_and_parked_on_shelf", Json::array()},
                {"problems", Json::array()},
                {"next", propose ? "Ask the person to review the draft in Velloray. The person "
                                   "can apply the draft from the Velloray window. Agents cannot."
                                 : "Nothing was changed. Call propose_layout to put this in the "
                                   "draft."}}}};
    }
    if (tool == "get_icons") {
      return Json::parse(
          R"({"result":{"icons":[{"id":"com.apple.mobilesafari","name":"Safari","color":"blue","hue":0.57,"saturation":0.8,"brightness":0.9}]}})");
    }
    return {{"error", kNoDevice}};
  }

  std::string m_folder;
  std::unique_ptr<AgentSocketServer> m_server;
  std::mutex m_mutex;
  std::vector<Json> m_requests;
};

const std::string kLayout =
    R"({"dock":["com.apple.mobilesafari"],"pages":[["widget:com.apple.weather"],[]]})";

// Runs the program once for each command line and checks both sides: the request that reached the
// app and the text that was printed. An error from the app goes to standard error with status 1
// and leaves standard output empty.
TEST_F(ProgramTest, CommandsPrintTheAppsAnswerSortedAndIndented) {
  std::ofstream(m_folder + "/layout.json") << kLayout;
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    // Compared as a whole, so a request with an extra or missing key fails.
    Json expectedRequest;
    int status;
  };
  const Json layout = Json::parse(kLayout);
  const Case cases[] = {
      {"layout", {"layout"}, "", {{"tool", "get_layout"}, {"arguments", Json::object()}}, 0},
      {"icons", {"icons"}, "", {{"tool", "get_icons"}, {"arguments", Json::object()}}, 0},
      {"iconsWithIds",
       {"icons", "com.apple.mobilesafari", "x"},
       "",
       {{"tool", "get_icons"}, {"arguments", {{"ids", {"com.apple.mobilesafari", "x"}}}}},
       0},
      {"checkFile",
       {"check", m_folder + "/layout.json"},
       "",
       {{"tool", "evaluate_layout"}, {"arguments", layout}},
       0},
      {"checkTildeFile",
       {"check", "~/layout.json"},
       "",
       {{"tool", "evaluate_layout"}, {"arguments", layout}},
       0},
      {"proposeDash",
       {"propose", "-"},
       kLayout,
       {{"tool", "propose_layout"}, {"arguments", layout}},
       0},
      {"proposeStdinByDefault",
       {"propose"},
       kLayout,
       {{"tool", "propose_layout"}, {"arguments", layout}},
       0},
      {"backupsWithAppError",
       {"backups"},
       "",
       {{"tool", "list_backups"}, {"arguments", Json::object()}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests pile up across the cases, so each case is judged by growth: with 3 before, there
    // must be exactly 4 after.
    const std::size_t before = requests().size();
    const Finished finished = run({c.arguments, c.input, environment()});
    EXPECT_EQ(finished.status, c.status) << finished.err;
    const auto seen = requests();
    // Fatal on purpose of the next line, since back() on an empty vector is undefined.
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_EQ(seen.back(), c.expectedRequest);

    const Json reply = answer(c.expectedRequest);
    if (c.status == 0) {
      EXPECT_EQ(finished.out, reply["result"].dump(2) + "\n");
      EXPECT_EQ(finished.err, "");
    } else {
      EXPECT_EQ(finished.out, "");
      EXPECT_EQ(finished.err, std::string(kNoDevice) + "\n");
    }
  }
  // Same draft, same bytes: an agent can compare two runs.
  EXPECT_EQ(run({{"layout"}, "", environment()}).out, run({{"layout"}, "", environment()}).out);
}

// Status 2 marks input the program turns down itself, as opposed to status 1 for a failure
// reported by the app or on the way to it.
TEST_F(ProgramTest, UsageErrorsExitTwoWithoutContactingTheApp) {
  // Valid JSON of the wrong kind, so this case gets past parsing and meets the check for an
  // object.
  std::ofstream(m_folder + "/list.json") << "[\"com.apple.mobilesafari\"]";
  const std::string program = programPath();
  const std::string mustBeObject =
      "The layout must be a JSON object with \"dock\" and \"pages\". See: " + program + " guide\n";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    std::string err;  // empty: checked by prefix below
    std::string errPrefix;
  };
  // Reading /dev/zero never reaches an end, so that case finishes only if the program stops at its
  // size limit instead of reading the whole file first.
  const Case cases[] = {
      {"madeUpWord",
       {"frobnicate", "layout"},
       "",
       "Unknown command \"frobnicate\". Run: velloray-mcp guide\n",
       ""},
      {"emptyArgument", {""}, "", "Unknown command \"\". Run: velloray-mcp guide\n", ""},
      {"arrayFile", {"propose", m_folder + "/list.json"}, "", mustBeObject, ""},
      {"arrayOnStdin", {"check", "-"}, "[]", mustBeObject, ""},
      {"missingFile",
       {"check", m_folder + "/missing.json"},
       "",
       "Couldn't read a JSON layout from " + m_folder +
           "/missing.json: No such file or directory\n",
       ""},
      {"folderAsFile",
       {"check", m_folder},
       "",
       "Couldn't read a JSON layout from " + m_folder + ": Is a directory\n",
       ""},
      {"endlessFile",
       {"check", "/dev/zero"},
       "",
       "Couldn't read a JSON layout from /dev/zero: larger than 16 MiB\n",
       ""},
      {"notJSONOnStdin",
       {"check"},
       "{\"dock\": [",
       "",
       "Couldn't read a JSON layout from standard input: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Finished finished = run({c.arguments, c.input, environment()});
    EXPECT_EQ(finished.status, 2);
    EXPECT_EQ(finished.out, "");
    if (c.err.empty()) {
      EXPECT_TRUE(finished.err.starts_with(c.errPrefix)) << finished.err;
      // The extra 1 stands for the closing newline: the prefix followed by just a newline has size
      // prefix + 1 and fails, so at least one character of explanation is required.
      EXPECT_GT(finished.err.size(), c.errPrefix.size() + 1) << "the reason is missing";
    } else {
      EXPECT_EQ(finished.err, c.err);
    }
  }
  EXPECT_TRUE(requests().empty());
}

TEST_F(ProgramTest, GuideForHelpArgumentsAndForAPersonAtATerminal) {
  const std::string guide = AgentCommandLine::guide(programPath()) + "\n";
  for (const char* argument : {"guide", "help", "--help", "-h"}) {
    SCOPED_TRACE(argument);
    const Finished finished = run({{argument}, "", environment()});
    EXPECT_EQ(finished.status, 0);
    EXPECT_EQ(finished.out, guide);
    EXPECT_EQ(finished.err, "");
  }
  // With no arguments the kind of standard input decides: a terminal gets the guide, while a pipe,
  // as in the MCP tests below, gets the line-by-line loop.
  Launch atTerminal{{}, "", environment(), /*terminalInput=*/true};
  const Finished finished = run(atTerminal);
  EXPECT_EQ(finished.status, 0);
  EXPECT_EQ(finished.out, guide);
  EXPECT_TRUE(requests().empty());
}

TEST_F(ProgramTest, AppClosedGivesTheNotRunningTextAndStatusOne) {
  // Stopping the server before the run leaves nothing listening at the path that the environment
  // still names.
  m_server.reset();
  for (const char* command : {"layout", "backups"}) {
    SCOPED_TRACE(command);
    const Finished finished = run({{command}, "", environment()});
    EXPECT_EQ(finished.status, 1);
    EXPECT_EQ(finished.out, "");
    EXPECT_EQ(finished.err, AgentCommandLine::notRunningText() + "\n");
  }
}

TEST_F(ProgramTest, ASocketInAFolderOthersCanWriteIsNeverUsed) {
  const std::string folder = m_folder + "/app";
  // The server keeps running, so the refusals below come from the program's own look at the folder
  // and not from a failed connection.
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  const Finished command = run({{"layout"}, "", environment()});
  EXPECT_EQ(command.status, 1);
  EXPECT_EQ(command.out, "");
  EXPECT_EQ(command.err, MCPServer::untrustedText(folder) + "\n");

  const Finished mcp = run({{},
                            "{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"tools/"
                            "call\",\"params\":{\"name\":\"get_layout\"}}\n",
                            environment()});
  // The loop itself ended normally, so the status is 0 even though the call failed; the failure
  // travels in the reply as isError. The plain command above gives 1 for the same cause.
  EXPECT_EQ(mcp.status, 0);
  EXPECT_EQ(Json::parse(mcp.out)["result"],
            Json({{"content",
                   Json::array({{{"type", "text"}, {"text", MCPServer::untrustedText(folder)}}})},
                  {"isError", true}}));
  EXPECT_TRUE(requests().empty());
}

TEST_F(ProgramTest, FindsTheAppWithOnlyTheEnvironmentAnAgentClientPasses) {
  // The app derives its path in its own environment; the tool gets what agent clients keep.
  m_server.reset();
  // Both values are copied into strings right below, because the setenv and unsetenv calls may
  // invalidate the pointers getenv returned.
  const char* savedHome = std::getenv("HOME");
  const char* savedOverride = std::getenv("VELLORAY_AGENT_SOCKET");
  const std::string home = savedHome ? savedHome : "";
  const std::optional<std::string> override =
      savedOverride ? std::optional<std::string>(savedOverride) : std::nullopt;
  ::setenv("HOME", m_folder.c_str(), 1);
  ::unsetenv("VELLORAY_AGENT_SOCKET");
  ::setenv("XDG_DATA_HOME", (m_folder + "/xdg").c_str(), 1);
  // defaultPath() is called while HOME points to the test folder and XDG_DATA_HOME is set. The
  // child is later given no XDG_DATA_HOME, so it has to reach the same socket without it.
  AgentSocketServer app(AgentSocket::defaultPath(), answer);
  const auto started = app.start();
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  if (override) {
    ::setenv("VELLORAY_AGENT_SOCKET", override->c_str(), 1);
  }
  // Checked after the environment has been put back, since a failed ASSERT returns at once and
  // would leave the changed HOME to later tests.
  ASSERT_TRUE(started) << started.error().description();

  const Finished finished = run({{"layout"},
                                 "",
                                 {{"HOME", m_folder},
                                  {"LOGNAME", "agent"},
                                  {"PATH", "/usr/bin:/bin"},
                                  {"SHELL", "/bin/sh"},
                                  {"TERM", "dumb"},
                                  {"USER", "agent"}}});
  EXPECT_EQ(finished.status, 0) << finished.err;
  EXPECT_EQ(finished.out, answer({{"tool", "get_layout"}})["result"].dump(2) + "\n");
}

// Ten input lines give seven replies: the notification and the two blank lines are passed over in
// silence. The line that is not JSON gets an error and the loop carries on, until the end of input
// closes it with status 0.
TEST_F(ProgramTest, MCPLoopAnswersLineByLine) {
  const std::string input =
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":"
      "\"2025-03-26\",\"capabilities\":{},\"clientInfo\":{\"name\":\"t\",\"version\":\"1\"}}}\n"
      "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
      "\n"
      "   \t\n"
      "this is not JSON\n"
      "{\"jsonrpc\":\"2.0\",\"id\":\"s-2\",\"method\":\"tools/"
      "call\",\"params\":{\"name\":\"get_icons\",\"arguments\":{}}}\r\n"
      "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"tools/"
      "call\",\"params\":{\"name\":\"get_layout\"}}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"tools/"
      "call\",\"params\":{\"name\":\"getLayout\"}}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"tools/"
      "call\",\"params\":{\"name\":\"list_backups\"}}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":6,\"method\":\"prompts/list\"}\n";
  const Finished finished = run({{}, input, environment()});
  EXPECT_EQ(finished.status, 0);
  EXPECT_EQ(finished.err, "");

  std::vector<Json> replies;
  std::istringstream lines(finished.out);
  for (std::string line; std::getline(lines, line);) {
    replies.push_back(Json::parse(line));
  }
  // Fatal when the count is wrong, as the checks below index replies by position.
  ASSERT_EQ(replies.size(), 7u) << finished.out;
  EXPECT_EQ(replies[0]["id"], 1);
  EXPECT_EQ(replies[0]["result"]["protocolVersion"], "2025-03-26");
  EXPECT_EQ(replies[0]["result"]["serverInfo"]["name"], "velloray");
  EXPECT_EQ(replies[1],
            Json::parse(
                R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"));
  EXPECT_EQ(replies[2]["id"], "s-2");
  // This request line ended in a carriage return and newline, so the reply also shows that the
  // extra character does no harm. The keys come back sorted, although the app sent id first.
  EXPECT_EQ(
      replies[2]["result"]["content"][0]["text"],
      R"({"icons":[{"brightness":0.9,"color":"blue","hue":0.57,"id":"com.apple.mobilesafari","name":"Safari","saturation":0.8}]})");
  EXPECT_EQ(replies[3]["id"], 3);
  EXPECT_EQ(replies[3]["result"]["isError"], false);
  // The MCP text is the compact dump(), while the layout command prints the same result with
  // dump(2).
  EXPECT_EQ(replies[3]["result"]["content"][0]["text"],
            answer({{"tool", "get_layout"}})["result"].dump());
  EXPECT_EQ(
      replies[4],
      Json::parse(R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"Unknown tool"}})"));
  EXPECT_EQ(replies[5]["result"],
            Json::parse(std::string(R"({"isError":true,"content":[{"type":"text","text":")") +
                        kNoDevice + "\"}]}"));
  EXPECT_EQ(
      replies[6],
      Json::parse(
          R"({"jsonrpc":"2.0","id":6,"error":{"code":-32601,"message":"Method not found: prompts/list"}})"));
  // get_icons, get_layout and list_backups reached the app; the misspelt getLayout was refused
  // before that.
  EXPECT_EQ(requests().size(), 3u);
}

TEST_F(ProgramTest, MCPLoopRefusesAnOverlongOrDeepLineAndGoesOn) {
  // Keys are written in sorted order because the output is compared byte for byte, not parsed. The
  // id is null although the lines carry 1 and 2, as neither line is parsed.
  const std::string parseError =
      R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";
  // The padding alone is kMaxInput characters, so the text around it pushes the first line over
  // the limit. The second line is far shorter but 70000 arrays deep.
  const std::string input = R"({"id":1,"method":"ping","params":{"padding":")" +
                            std::string(AgentCommandLine::kMaxInput, 'x') + "\"}}\n" +
                            R"({"id":2,"method":"ping","params":{"padding":)" +
                            std::string(70000, '[') + std::string(70000, ']') + "}}\n" +
                            R"({"id":3,"method":"ping"})" + "\n";
  const Finished finished = run({{}, input, environment()});
  EXPECT_EQ(finished.status, 0);
  EXPECT_EQ(finished.err, "");
  // Exactly three replies: the tail of the overlong line must be dropped up to its newline, or it
  // would be answered as a further line of its own.
  EXPECT_EQ(finished.out, parseError + "\n" + parseError + "\n" +
                              R"({"id":3,"jsonrpc":"2.0","result":{}})" + "\n");
}

TEST_F(ProgramTest, MCPToolCallWithTheAppClosedIsAToolError) {
  m_server.reset();
  const Finished finished = run({{},
                                 "{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"tools/"
                                 "call\",\"params\":{\"name\":\"get_layout\"}}\n",
                                 environment()});
  EXPECT_EQ(finished.status, 0);
  EXPECT_EQ(
      Json::parse(finished.out),
      Json({{"jsonrpc", "2.0"},
            {"id", 9},
            {"result",
             {{"content", Json::array({{{"type", "text"}, {"text", MCPServer::notRunningText()}}})},
              {"isError", true}}}}));
}

}  // namespace
}  // namespace velloray::bridge
