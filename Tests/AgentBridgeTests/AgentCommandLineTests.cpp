/*
 * Checks the command-line front end by calling AgentCommandLine's static functions directly, with
 * lambdas standing in for file reading and for the app. A table of cases goes through one helper,
 * which hands canned files and a canned reply to run and records each call that would have reached
 * the app. Other tests compare the guide with a fixture file, change HOME to check tilde
 * expansion, and read device files through the real input reader. The serveMCP loop runs over
 * pipes fed from helper threads, and those pipe ends must be closed in the right order for the
 * loop and the readers to finish.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AgentBridge/AgentCommandLine.h"

namespace velloray::bridge {
namespace {

const std::string kProgram = "/Applications/Velloray.app/Contents/MacOS/velloray-mcp";

// A file that can't be opened gives an empty string instead of an error, so callers must check for
// that before they compare. Binary mode keeps the line feeds as they are on disk.
std::string fixture(const std::string& name) {
  std::ifstream file(std::string(VELLORAY_TEST_DATA) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

struct Call {
  std::string tool;
  Json arguments;
  friend bool operator==(const Call&, const Call&) = default;
};

struct Case {
  const char* name;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> files;  // what readInput finds; "-" is standard input
  // Has three states: a JSON reply, a SocketError, or nothing at all, which runCase turns into
  // cannotConnect(ENOENT), as if there were no socket file.
  std::optional<Expected<Json, SocketError>> appReply;
  AgentCommandLine::Output expected;
  // Empty means that the command must end before it calls the app.
  std::optional<Call> expectedCall;
};

// The read error that runCase reports for a name missing from the files map. The expected texts of
// MissingFile and UnreadableStandardInput end with it.
const char* const kUnreadable = "No such file or directory";

AgentCommandLine::Output runCase(const Case& c, std::vector<Call>& calls) {
  return AgentCommandLine::run(
      c.arguments, kProgram,
      [&](const std::string& name) -> Expected<std::string, std::string> {
        const auto file = c.files.find(name);
        if (file == c.files.end()) {
          return unexpected(std::string(kUnreadable));
        }
        return file->second;
      },
      [&](const std::string& tool, const Json& arguments) -> Expected<Json, SocketError> {
        // Recorded before the reply is chosen, so failed calls count too: AppNotRunning gets no
        // reply but still expects its get_layout call.
        calls.push_back({tool, arguments});
        return c.appReply ? *c.appReply : unexpected(SocketError::cannotConnect(ENOENT));
      });
}

class AgentCommandLineRuns : public testing::TestWithParam<Case> {};

TEST_P(AgentCommandLineRuns, WithTheRightTextStatusAndCall) {
  std::vector<Call> calls;
  const auto output = runCase(GetParam(), calls);
  EXPECT_EQ(output.status, GetParam().expected.status);
  EXPECT_EQ(output.text, GetParam().expected.text);
  if (GetParam().expectedCall) {
    // Comparing whole vectors also catches a second call. The arguments are compared as JSON
    // values, so the indentation of a layout file makes no difference.
    EXPECT_EQ(calls, std::vector<Call>{*GetParam().expectedCall});
  } else {
    EXPECT_TRUE(calls.empty());
  }
}

const Json kLayout =
    Json::parse(R"({"dock":["com.apple.mobilesafari"],"pages":[["com.apple.camera"]]})");
const Json kReply = Json::parse(
    R"({"result":{"ok":true,"problems":[],"next":"Nothing was changed. Call propose_layout to put this in the draft.","pages":1,"changed_the_draft":false,"left_out_and_parked_on_shelf":[]}})");
// The value under "result" in kReply without its envelope, indented by two spaces and with sorted
// keys. The reply above has "ok" first and "changed_the_draft" near the end, so a match shows that
// the output doesn't follow the order of the reply. There is no line feed at the end.
const std::string kReplyText = R"({
  "changed_the_draft": false,
  "left_out_and_parked_on_shelf": [],
  "next": "Nothing was changed. Call propose_layout to put this in the draft.",
  "ok": true,
  "pages": 1,
  "problems": []
})";
const std::string kMustBeObject =
    "The layout must be a JSON object with \"dock\" and \"pages\". See: " + kProgram + " guide";
const char* const kNoDevice =
    "No device is open in Velloray. Connect an iPhone or iPad (unlocked, trusted), or open the "
    "sample, then try again.";

// Each row gives name, arguments, files, app reply, expected text with status, and expected call.
// Status 0 goes with a printed result, 1 with an error from the app or the connection, and 2 with
// a bad command or unreadable or unsuitable input. Rows with status 2 still supply a good reply,
// so a call made by mistake would succeed and be noticed. In "layout ignored" the extra word
// changes nothing, while words after "icons" become the "ids" array.
const Case kCases[] = {
    {"LayoutPrintsSortedIndentedResult",
     {"layout", "ignored"},
     {},
     kReply,
     {kReplyText, 0},
     Call{"get_layout", Json::object()}},
    {"IconsWithoutIds",
     {"icons"},
     {},
     Json::parse(R"({"result":{"icons":[]}})"),
     {"{\n  \"icons\": []\n}", 0},
     Call{"get_icons", Json::object()}},
    {"IconsWithIds",
     {"icons", "com.apple.camera", "widget:x"},
     {},
     Json::object(),
     {"{}", 0},
     Call{"get_icons", {{"ids", {"com.apple.camera", "widget:x"}}}}},
    {"BackupsWithSlashInText",
     {"backups"},
     {},
     Json::parse(R"({"result":{"note":"a/b","backups":[]}})"),
     {"{\n  \"backups\": [],\n  \"note\": \"a/b\"\n}", 0},
     Call{"list_backups", Json::object()}},
    {"CheckReadsStandardInputByDefault",
     {"check"},
     {{"-", kLayout.dump()}},
     kReply,
     {kReplyText, 0},
     Call{"evaluate_layout", kLayout}},
    {"ProposeReadsTheNamedFile",
     {"propose", "layout.json"},
     {{"layout.json", kLayout.dump(2)}},
     kReply,
     {kReplyText, 0},
     Call{"propose_layout", kLayout}},
    {"MissingFile",
     {"check", "missing.json"},
     {},
     kReply,
     {"Couldn't read a JSON layout from missing.json: No such file or directory", 2},
     {}},
    {"UnreadableStandardInput",
     {"propose", "-"},
     {},
     kReply,
     {"Couldn't read a JSON layout from standard input: No such file or directory", 2},
     {}},
    {"ArrayLayoutNeverReachesTheApp",
     {"propose", "list.json"},
     {{"list.json", "[1, 2]"}},
     kReply,
     {kMustBeObject, 2},
     {}},
    {"StringLayoutNeverReachesTheApp",
     {"check"},
     {{"-", "\"dock\""}},
     kReply,
     {kMustBeObject, 2},
     {}},
    {"AppErrorGoesToStatusOne",
     {"layout"},
     {},
     Json{{"error", kNoDevice}},
     {kNoDevice, 1},
     Call{"get_layout", Json::object()}},
    {"ReplyWithoutResultPrintsEmptyObject",
     {"backups"},
     {},
     Json::object(),
     {"{}", 0},
     Call{"list_backups", Json::object()}},
    {"AppNotRunning",
     {"layout"},
     {},
     std::nullopt,
     {std::string(AgentCommandLine::notRunningText), 1},
     Call{"get_layout", Json::object()}},
    {"SandboxRefusal",
     {"backups"},
     {},
     unexpected(SocketError::blocked(EPERM)),
     {std::string(AgentCommandLine::blockedText), 1},
     Call{"list_backups", Json::object()}},
    {"ConnectionDroppedIsNotRunning",
     {"backups"},
     {},
     unexpected(SocketError::closed()),
     {std::string(AgentCommandLine::notRunningText), 1},
     Call{"list_backups", Json::object()}},
    {"UnknownCommand",
     {"frobnicate"},
     {},
     kReply,
     {"Unknown command \"frobnicate\". Run: " + kProgram + " guide", 2},
     {}},
    {"CommandsAreCaseSensitive",
     {"Layout"},
     {},
     kReply,
     {"Unknown command \"Layout\". Run: " + kProgram + " guide", 2},
     {}},
};
// GoogleTest finds this through argument-dependent lookup. Without it, a failing case would be
// printed as raw bytes instead of its name.
void PrintTo(const Case& value, std::ostream* out) { *out << value.name; }

// The name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Commands, AgentCommandLineRuns, testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(AgentCommandLineGuide, IsTheFortySixLinesWithTheQuotedProgramPath) {
  const std::string expected = fixture("guide.txt");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(AgentCommandLine::guide(kProgram), expected);
  // The last line has no line feed, so 46 lines contain 45 of them.
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 45);

  // No arguments at all and four spellings of help must all print the same text with status 0,
  // without calling the app.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{}, {"guide"}, {"help"}, {"--help"}, {"-h"}}) {
    // Calling front() on an empty vector is undefined, so the case without arguments gets a label
    // of its own.
    SCOPED_TRACE(arguments.empty() ? "(none)" : arguments.front());
    const auto output = AgentCommandLine::run(
        arguments, kProgram,
        [](const std::string&) -> Expected<std::string, std::string> { return std::string(); },
        [](const std::string&, const Json&) -> Expected<Json, SocketError> {
          ADD_FAILURE() << "the guide never calls the app";
          return Json::object();
        });
    EXPECT_EQ(output, (AgentCommandLine::Output{expected, 0}));
  }
}

TEST(AgentCommandLineInput, TildeMeansTheHomeFolder) {
  const char* savedHome = std::getenv("HOME");
  // Copied before setenv runs, because changing the variable may invalidate the pointer from
  // getenv.
  const std::string restore = savedHome ? savedHome : "";
  ::setenv("HOME", "/home/agent", 1);
  EXPECT_EQ(AgentCommandLine::expandTilde("~"), "/home/agent");
  EXPECT_EQ(AgentCommandLine::expandTilde("~/layout.json"), "/home/agent/layout.json");
  // A tilde counts only as the first character; this path and the next come back unchanged.
  EXPECT_EQ(AgentCommandLine::expandTilde("layout~.json"), "layout~.json");
  EXPECT_EQ(AgentCommandLine::expandTilde("/tmp/~/x"), "/tmp/~/x");
  // A name after the tilde is looked up as a user. This check relies on an account called root
  // whose home is /root.
  EXPECT_EQ(AgentCommandLine::expandTilde("~root/x"), "/root/x");
  // When the user is unknown the text stays as it was, instead of becoming an error or an empty
  // path.
  EXPECT_EQ(AgentCommandLine::expandTilde("~no-such-user-here/x"), "~no-such-user-here/x");
  ::setenv("HOME", restore.c_str(), 1);
}

TEST(AgentCommandLineMCP, LoopSkipsBlankLinesAndAnswersEachOtherLineInOrder) {
  int input[2];
  int output[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::pipe(output), 0);
  // Seven lines go in and four replies come out. The two blank lines are skipped, and the message
  // without an id gets no answer. The carriage return and the outer spaces do no harm, "oops" gets
  // a parse error with a null id, and the last line is answered although it has no line feed.
  const std::string lines =
      "\n"
      " \t \n"
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n"
      "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
      "  {\"id\":2,\"method\":\"ping\"}  \n"
      "oops\n"
      "{\"id\":\"last\",\"method\":\"ping\"}";  // no line feed at the very end
  // The writer closes its end when done; without that, serveMCP would never see the end of its
  // input and the test would hang.
  std::thread writer([&] {
    EXPECT_EQ(::write(input[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    ::close(input[1]);
  });
  const MCPServer server([](const std::string&, const Json&) -> Expected<Json, SocketError> {
    return Json::object();
  });
  AgentCommandLine::serveMCP(input[0], output[1], server);
  writer.join();
  ::close(output[1]);
  ::close(input[0]);

  std::string printed;
  char buffer[4096];
  // The loop ends when read returns 0, which needs the write end of the output pipe to be closed
  // first, as it is above. The few replies fit in the pipe's buffer, so they can be collected
  // after serveMCP has returned.
  for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;) {
    printed.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(output[0]);
  EXPECT_EQ(
      printed,
      "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
      "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
      "{\"error\":{\"code\":-32700,\"message\":\"Parse error\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n"
      "{\"id\":\"last\",\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

// What serveMCP writes for `lines` with lines capped at `maxLine` bytes.
std::string served(const std::string& lines, std::size_t maxLine) {
  int input[2];
  int output[2];
  EXPECT_EQ(::pipe(input), 0);
  EXPECT_EQ(::pipe(output), 0);
  // Runs on its own thread because the input can be larger than a pipe holds: the write then
  // blocks until serveMCP has read enough.
  std::thread writer([&] {
    EXPECT_EQ(::write(input[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    ::close(input[1]);
  });
  std::string printed;
  // Drains the output while serveMCP is running, so a full pipe can't block it. The thread ends
  // only when the output's write end is closed.
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;) {
      printed.append(buffer, static_cast<std::size_t>(n));
    }
  });
  const MCPServer server([](const std::string&, const Json&) -> Expected<Json, SocketError> {
    return Json::object();
  });
  AgentCommandLine::serveMCP(input[0], output[1], server, maxLine);
  writer.join();
  ::close(output[1]);
  // Must come after that close, or it would wait forever, and before the return, because the
  // thread appends to the string until it ends.
  reader.join();
  ::close(input[0]);
  ::close(output[0]);
  return printed;
}

TEST(AgentCommandLineMCP, AnOverlongLineGetsTheParseErrorAndTheLoopGoesOn) {
  const std::string ping = R"({"id":1,"method":"ping"})";  // 24 bytes, the cap below
  const std::string pong = R"({"id":1,"jsonrpc":"2.0","result":{}})"
                           "\n";
  const std::string parseError =
      R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"
      "\n";
  // Three trailing spaces bring this to 27 bytes, three over the cap. It would be valid JSON, so
  // its length is the only reason for the error.
  const std::string overlong = R"({"id":2,"method":"ping"}   )";
  // A line of exactly 24 bytes is still answered. The final overlong line has no line feed and
  // gets its error all the same.
  EXPECT_EQ(served(ping + "\n" + overlong + "\n" + ping + "\n" + overlong, ping.size()),
            pong + parseError + pong + parseError);
  // Longer than the read chunk, so the line outgrows the cap across several reads.
  EXPECT_EQ(served(std::string(200000, ' ') + ping + "\n" + ping + "\n", ping.size()),
            parseError + pong);
}

TEST(AgentCommandLineInput, ReadsAtMostSixteenMebibytes) {
  // This device never ends, so the limit has to be enforced while reading; asking for the file's
  // size beforehand would not stop it.
  const auto endless = AgentCommandLine::readInputFromSystem("/dev/zero");
  ASSERT_FALSE(endless);
  EXPECT_EQ(endless.error(), "larger than 16 MiB");
  // Empty input counts as a successful read of an empty string, not as an error.
  const auto empty = AgentCommandLine::readInputFromSystem("/dev/null");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");
}

}  // namespace
}  // namespace velloray::bridge
