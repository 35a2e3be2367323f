/*
 * Checks how MCPServer turns one line of JSON-RPC input into one compact reply line or none, and
 * which tool calls it passes on to the application. FakeApp supplies the call handler, recording
 * what reaches it and answering with a fixed reply or a socket error. Rows of kExchanges pair an
 * input line with the app's answer, the expected reply and the expected call, and one
 * parameterised test runs every row against a fresh FakeApp. A separate test reads the tool list
 * directly and pins its order, hints and schemas.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "AgentBridge/MCPServer.h"

namespace velloray::bridge {
namespace {

struct Call {
  std::string tool;
  Json arguments;
  friend bool operator==(const Call&, const Call&) = default;
};

// Stands in for the application: records each call and answers with a fixed reply.
struct FakeApp {
  std::optional<Json> reply;  // none: the socket call fails as when the app is closed
  std::vector<Call> calls;

  // The handler captures this, so the FakeApp must outlive the server and stay at the same address
  // while the server is in use.
  MCPServer server() {
    return MCPServer(
        [this](const std::string& tool, const Json& arguments) -> Expected<Json, SocketError> {
          // Recorded before the reply is looked at, so a call that fails at the socket still
          // counts; the AppNotRunning row expects both the call and the failure text.
          calls.push_back({tool, arguments});
          if (!reply) {
            return unexpected(SocketError::cannotConnect(ENOENT));
          }
          return *reply;
        });
  }
};

const char* const kNoDevice =
    "No device is open in Velloray. Connect an iPhone or iPad (unlocked, trusted), or open the "
    "sample, then try again.";

// A tool that fails still gives a JSON-RPC result, not an error object; isError carries the
// difference to the client.
Json toolResult(const std::string& text, bool isError) {
  return {{"content", Json::array({{{"type", "text"}, {"text", text}}})}, {"isError", isError}};
}

struct Exchange {
  const char* name;
  std::string line;
  std::optional<Json> appReply;      // what the app answers a tool call with; none: unreachable
  std::optional<Json> expected;      // the reply line as JSON; none: nothing is sent
  std::optional<Call> expectedCall;  // what reached the app
};

class MCPServerAnswers : public testing::TestWithParam<Exchange> {};

TEST_P(MCPServerAnswers, WithOneCompactLineOrNothing) {
  const Exchange& exchange = GetParam();
  FakeApp app{exchange.appReply, {}};
  // The server is a temporary that ends with this statement, while app lives on and keeps the
  // recorded calls for the checks below.
  const auto reply = app.server().handle(exchange.line);

  if (!exchange.expected) {
    EXPECT_EQ(reply, std::nullopt);
  } else {
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->find('\n'), std::string::npos);
    EXPECT_EQ(Json::parse(*reply), *exchange.expected) << *reply;
    // The parsed comparison above ignores key order and spacing; this one fixes the exact bytes.
    EXPECT_EQ(*reply, exchange.expected->dump()) << "not compact";
  }
  if (exchange.expectedCall) {
    // A vector of one demands exactly one call, so a repeated call fails too.
    EXPECT_EQ(app.calls, std::vector<Call>{*exchange.expectedCall});
  } else {
    EXPECT_TRUE(app.calls.empty());
  }
}

Json ok(Json id, Json result) {
  return {{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"result", std::move(result)}};
}
// An id of nullptr becomes JSON null, which the rows expect when the line was refused before an id
// could be taken from it.
Json failure(Json id, int code, const std::string& message) {
  return {
      {"jsonrpc", "2.0"}, {"id", std::move(id)}, {"error", {{"code", code}, {"message", message}}}};
}

// The keys are unsorted here, rows before columns and type before id, so the row that expects
// sorted keys can tell sorted output from text passed straight through.
const Json kLayoutReply = Json::parse(
    R"({"result":{"grid":{"rows":6,"columns":4,"dock_max":4},"dock":[{"type":"app","id":"com.apple.mobilesafari","name":"Safari"}],"issues":[],"url":"https://example.com/a/b"}})");

// `levels` arrays, one inside the other, around `inner`.
std::string nested(std::size_t levels, const std::string& inner = "") {
  return std::string(levels, '[') + inner + std::string(levels, ']');
}

// A check of a layout whose Dock holds `dock`, three levels below the top of the line.
std::string checkWithDock(const std::string& dock) {
  // The line's own object, params and arguments make three levels, so nested(509) reaches 512 in
  // total and is accepted, while nested(510) reaches 513 and is refused as a parse error.
  return R"({"id":1,"method":"tools/call","params":{"name":"evaluate_layout","arguments":{"dock":)" +
         dock + "}}}";
}

// An empty {} in any of the last three fields means no value: app unreachable, no reply, or no
// call expected. Json::object() as the app's answer is different: the app is reachable and replies
// with an empty object, which comes back as the text {}. The misspelt tool rows give the app a
// good reply, so a call let through by mistake would show. The array is built before main, so
// kLayoutReply and the helpers it calls must stay above it in this file.
const Exchange kExchanges[] = {
    {"PingWithNumberId",
     R"({"jsonrpc":"2.0","id":7,"method":"ping"})",
     {},
     ok(7, Json::object()),
     {}},
    {"PingWithStringId",
     R"({"jsonrpc":"2.0","id":"7","method":"ping"})",
     {},
     ok("7", Json::object()),
     {}},
    {"NotificationGetsNothing",
     R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
     {},
     {},
     {}},
    {"NullIdGetsNothingEvenForUnknownMethod",
     R"({"jsonrpc":"2.0","id":null,"method":"nope"})",
     {},
     {},
     {}},
    {"NotJSON", "hello", {}, failure(nullptr, -32700, "Parse error"), {}},
    {"JSONArray",
     R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
     {},
     failure(nullptr, -32700, "Parse error"),
     {}},
    {"InvalidUTF8",
     "{\"id\":1,\"method\":\"\xff\"}",
     {},
     failure(nullptr, -32700, "Parse error"),
     {}},
    {"DeeplyNestedIdIsRefusedUnparsed",
     R"({"jsonrpc":"2.0","id":)" + nested(70000) + R"(,"method":"ping"})",
     {},
     failure(nullptr, -32700, "Parse error"),
     {}},
    {"ArgumentsOneLevelTooDeep",
     checkWithDock(nested(510)),
     Json::object(),
     failure(nullptr, -32700, "Parse error"),
     {}},
    {"ArgumentsAtTheDeepestLevelAllowed", checkWithDock(nested(509)), Json::object(),
     ok(1, toolResult("{}", false)), Call{"evaluate_layout", {{"dock", Json::parse(nested(509))}}}},
    {"BracketsInsideStringsAreNotNesting",  // an escaped quote does not end the string
     checkWithDock(R"(["\")" + std::string(600, '[') + R"("])"), Json::object(),
     ok(1, toolResult("{}", false)),
     Call{"evaluate_layout", {{"dock", Json::array({"\"" + std::string(600, '[')})}}}},
    {"MissingMethod",
     R"({"jsonrpc":"2.0","id":3})",
     {},
     failure(3, -32601, "Method not found: "),
     {}},
    {"MethodNotString",
     R"({"jsonrpc":"2.0","id":3,"method":5})",
     {},
     failure(3, -32601, "Method not found: "),
     {}},
    {"UnknownMethod",
     R"({"id":4,"method":"resources/list"})",
     {},
     failure(4, -32601, "Method not found: resources/list"),
     {}},
    {"MethodIsCaseSensitive",
     R"({"id":4,"method":"Ping"})",
     {},
     failure(4, -32601, "Method not found: Ping"),
     {}},
    {"InitializeEchoesTheClientsVersion",
     R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"whatever-1"}})",
     {},
     ok(0, {{"protocolVersion", "whatever-1"},
            {"capabilities", {{"tools", Json::object()}}},
            {"serverInfo", {{"name", "velloray"}, {"title", "Velloray"}, {"version", "0.1.0"}}},
            {"instructions", std::string(MCPServer::instructions)}}),
     {}},
    {"InitializeWithoutVersion",
     R"({"id":0,"method":"initialize","params":{"protocolVersion":3}})",
     {},
     ok(0, {{"protocolVersion", "2025-06-18"},
            {"capabilities", {{"tools", Json::object()}}},
            {"serverInfo", {{"name", "velloray"}, {"title", "Velloray"}, {"version", "0.1.0"}}},
            {"instructions", std::string(MCPServer::instructions)}}),
     {}},
    {"ToolsListBeforeInitialize",
     R"({"id":1,"method":"tools/list"})",
     {},
     ok(1, {{"tools", MCPServer::tools()}}),
     {}},
    {"MisspeltTool",
     R"({"id":5,"method":"tools/call","params":{"name":"get_layouts"}})",
     kLayoutReply,
     failure(5, -32602, "Unknown tool"),
     {}},
    {"ToolNameNotString",
     R"({"id":5,"method":"tools/call","params":{"name":1}})",
     kLayoutReply,
     failure(5, -32602, "Unknown tool"),
     {}},
    {"ToolCallWithoutParams",
     R"({"id":5,"method":"tools/call"})",
     kLayoutReply,
     failure(5, -32602, "Unknown tool"),
     {}},
    {"ResultTextHasSortedKeysAndPlainSlashes",
     R"({"id":6,"method":"tools/call","params":{"name":"get_layout"}})", kLayoutReply,
     ok(6,
        toolResult(
            R"({"dock":[{"id":"com.apple.mobilesafari","name":"Safari","type":"app"}],"grid":{"columns":4,"dock_max":4,"rows":6},"issues":[],"url":"https://example.com/a/b"})",
            false)),
     Call{"get_layout", Json::object()}},
    {"ArgumentsForwardedUnchanged",
     R"({"id":8,"method":"tools/call","params":{"name":"get_icons","arguments":{"ids":["com.apple.camera"]}}})",
     Json::parse(R"({"result":{"icons":[]}})"), ok(8, toolResult(R"({"icons":[]})", false)),
     Call{"get_icons", {{"ids", {"com.apple.camera"}}}}},
    {"ArgumentsThatAreNoObjectBecomeEmpty",
     R"({"id":8,"method":"tools/call","params":{"name":"list_backups","arguments":[1]}})",
     Json::object(), ok(8, toolResult("{}", false)), Call{"list_backups", Json::object()}},
    {"AppErrorIsToolErrorText", R"({"id":9,"method":"tools/call","params":{"name":"get_layout"}})",
     Json{{"error", kNoDevice}}, ok(9, toolResult(kNoDevice, true)),
     Call{"get_layout", Json::object()}},
    {"ErrorThatIsNoStringIsNoError",
     R"({"id":9,"method":"tools/call","params":{"name":"get_layout"}})",
     Json{{"error", 5}, {"result", "fine"}}, ok(9, toolResult("\"fine\"", false)),
     Call{"get_layout", Json::object()}},
    {"AppNotRunning",
     R"({"id":10,"method":"tools/call","params":{"name":"propose_layout","arguments":{"dock":[],"pages":[]}}})",
     std::nullopt, ok(10, toolResult(std::string(MCPServer::notRunningText), true)),
     Call{"propose_layout", {{"dock", Json::array()}, {"pages", Json::array()}}}},
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Exchange. Failures then show the row's name instead of its raw bytes.
void PrintTo(const Exchange& value, std::ostream* out) { *out << value.name; }

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Lines, MCPServerAnswers, testing::ValuesIn(kExchanges),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(MCPServerTools, AreTheFiveToolsWithSchemasAndHonestHints) {
  const Json& tools = MCPServer::tools();
  std::vector<std::string> names;
  for (const Json& tool : tools) {
    SCOPED_TRACE(tool.value("name", ""));
    names.push_back(tool.at("name"));
    // Exactly name, description, inputSchema and annotations; an extra field fails here.
    EXPECT_EQ(tool.size(), 4u);
    EXPECT_TRUE(tool.at("description").is_string());
    EXPECT_EQ(tool.at("inputSchema").at("type"), "object");
    // Proposing is the one tool that alters state, so it alone must not claim to be read-only.
    const bool changesTheDraft = tool["name"] == "propose_layout";
    EXPECT_EQ(tool.at("annotations"), Json({{"readOnlyHint", !changesTheDraft},
                                            {"destructiveHint", false},
                                            {"idempotentHint", true},
                                            {"openWorldHint", false}}));
  }
  // Order matters as well as content, since the checks below pick tools by index: 1 is get_icons,
  // 2 and 3 are the layout tools.
  EXPECT_EQ(names, (std::vector<std::string>{"get_layout", "get_icons", "evaluate_layout",
                                             "propose_layout", "list_backups"}));

  // The two layout tools share one schema; a folder entry and a widget id are both described.
  EXPECT_EQ(tools[2]["inputSchema"], tools[3]["inputSchema"]);
  const Json& layout = tools[2]["inputSchema"];
  // A braced list of plain strings builds a JSON array, whereas the nested pairs used further down
  // build an object.
  EXPECT_EQ(layout["required"], Json({"dock", "pages"}));
  // Two steps through items because pages is an array of pages, each of them an array of entries;
  // the dock is a single array of the same entries.
  const Json& entry = layout["properties"]["pages"]["items"]["items"];
  EXPECT_EQ(entry, layout["properties"]["dock"]["items"]);
  EXPECT_EQ(entry["description"],
            "Either an id string from get_layout (an app's bundle id, a web clip id, or a widget "
            "id starting with \"widget:\"), or a folder object.");
  EXPECT_EQ(entry["anyOf"][1]["required"], Json({"folder", "items"}));
  EXPECT_EQ(layout["properties"]["library"]["items"], Json({{"type", "string"}}));
  EXPECT_EQ(tools[1]["inputSchema"]["properties"]["ids"]["items"], Json({{"type", "string"}}));
}

}  // namespace
}  // namespace velloray::bridge
