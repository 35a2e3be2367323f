/*
 * Answers JSON-RPC requests from an agent client, one line in and at most one line out, and passes
 * tool calls on through m_callTool. handle() checks the line's size and nesting, parses it, drops
 * notifications, then picks a reply by method name. For tools/call it hands over to callTool(),
 * which accepts just the names in tools() and turns the outcome, good or bad, into a text result.
 * The tool list is built once from the JSON literals below and shared by tools/list and the name
 * check, so a tool added there is advertised and accepted together.
 */
#include "AgentBridge/MCPServer.h"

#include <algorithm>

#include "AgentBridge/JsonLimits.h"
#include "VellorayBase/PlatformWords.h"

namespace velloray::bridge {
namespace {

// Parsed on first use, so starting the tool costs nothing for commands that never list tools.
constexpr const char* kToolsJSON = R"json([
  {
    "name": "get_layout",
    "description": "Read the current draft: the device and its grid, the Dock, every page (with folders and widgets), the Shelf (a scratch area), the apps that are only in the App Library, and any problems that would block applying. Ids returned here are what the other tools take.",
    "inputSchema": {"type": "object", "properties": {}},
    "annotations": {"readOnlyHint": true, "destructiveHint": false, "idempotentHint": true, "openWorldHint": false}
  },
  {
    "name": "get_icons",
    "description": "Get the dominant colour of app icons (name plus hue, saturation, brightness in 0–1), for arranging by colour. Returns no images.",
    "inputSchema": {"type": "object", "properties": {"ids": {"type": "array", "items": {"type": "string"}, "description": "App ids to look up. Omit for every app on the home screen."}}},
    "annotations": {"readOnlyHint": true, "destructiveHint": false, "idempotentHint": true, "openWorldHint": false}
  },
  {
    "name": "evaluate_layout",
    "description": "Check a complete layout without changing anything: reports unknown or repeated ids, pages that are too full, a Dock that is too full, and which items would be left out.",
    "inputSchema": "LAYOUT",
    "annotations": {"readOnlyHint": true, "destructiveHint": false, "idempotentHint": true, "openWorldHint": false}
  },
  {
    "name": "propose_layout",
    "description": "Replace the draft in the Velloray window with a complete new layout. Every id must come from get_layout; widgets must stay on pages; anything left out is parked on the Shelf (and must be placed before the person can apply). This changes only the draft — it can be undone in the app and never writes to the device. The person reviews it and clicks Apply themselves.",
    "inputSchema": "LAYOUT",
    "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": true, "openWorldHint": false}
  },
  {
    "name": "list_backups",
    "description": "List the layout backups Velloray has saved for the connected device (date, page count, item count). Restoring one is done by the person in the app.",
    "inputSchema": {"type": "object", "properties": {}},
    "annotations": {"readOnlyHint": true, "destructiveHint": false, "idempotentHint": true, "openWorldHint": false}
  }
])json";

// One place in the Dock or on a page. A folder's items are plain strings, so the schema lets no
// folder hold another folder.
constexpr const char* kEntrySchemaJSON = R"json({
  "description": "Either an id string from get_layout (an app's bundle id, a web clip id, or a widget id starting with \"widget:\"), or a folder object.",
  "anyOf": [
    {"type": "string"},
    {
      "type": "object",
      "properties": {
        "folder": {"type": "string", "description": "Folder name."},
        "items": {"type": "array", "items": {"type": "string"}, "description": "Ids of the apps inside, in order."}
      },
      "required": ["folder", "items"]
    }
  ]
})json";

// The "ENTRY" strings mark where layoutSchema() puts the entry schema. "library" is absent from
// "required", so a layout may omit it.
constexpr const char* kLayoutSchemaJSON = R"json({
  "type": "object",
  "properties": {
    "dock": {"type": "array", "description": "Dock entries, left to right.", "items": "ENTRY"},
    "pages": {"type": "array", "description": "Pages in order; each page is a list of entries in reading order (left to right, top to bottom).", "items": {"type": "array", "items": "ENTRY"}},
    "library": {"type": "array", "description": "Ids of apps to take off the home screen and keep only in the App Library.", "items": {"type": "string"}}
  },
  "required": ["dock", "pages"]
})json";

// The two "ENTRY" markers are replaced by their fixed paths, not by a search: one level down for
// the Dock, two for pages, since a page is itself an array. A marker added elsewhere would reach
// clients as a bare string.
Json layoutSchema() {
  const Json entry = Json::parse(kEntrySchemaJSON);
  Json schema = Json::parse(kLayoutSchemaJSON);
  schema["properties"]["dock"]["items"] = entry;
  schema["properties"]["pages"]["items"]["items"] = entry;
  return schema;
}

// dump() throws when a string is not valid UTF-8. Catching it here turns that into an empty
// optional, so the exception does not leave handle().
std::optional<std::string> serialise(const Json& reply) {
  try {
    return reply.dump();
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

// The id must be the request's own, unchanged, so the client can match the reply; it is null when
// no id could be read.
Json errorReply(const Json& id, int code, std::string message) {
  return {
      {"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", std::move(message)}}}};
}

// Wraps text as a tool result with a single content item. A tool that fails still yields a
// JSON-RPC result, with isError true, so the text is delivered as the tool's output and not as a
// protocol error.
Json toolText(std::string text, bool isError) {
  return {{"content", Json::array({{{"type", "text"}, {"text", std::move(text)}}})},
          {"isError", isError}};
}

}  // namespace

const Json& MCPServer::tools() {
  static const Json list = [] {
    Json parsed = Json::parse(kToolsJSON);
    for (Json& tool : parsed) {
      // Only a whole inputSchema equal to the marker is replaced; the tools that spell out an
      // object keep it. Each entry needs this key, as the non-const lookup would otherwise insert
      // a null.
      if (tool["inputSchema"] == "LAYOUT") {
        tool["inputSchema"] = layoutSchema();
      }
    }
    return parsed;
  }();
  return list;
}

std::string MCPServer::parseError() {
  return serialise(errorReply(nullptr, -32700, "Parse error")).value_or("");
}

std::optional<std::string> MCPServer::handle(std::string_view line) const {
  // Both bounds are inclusive: 16,777,216 bytes pass and one more is refused. The size test comes
  // first, so an oversized line is not scanned for nesting, and both precede the parse.
  if (line.size() > kMaxJsonLine || nestsDeeperThan(line)) {
    return parseError();
  }
  const Json message = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) {  // also what a failed parse gives
    return parseError();
  }
  // Any id other than null makes this a request, including 0. Leaving here, before the method is
  // read, means a tools/call without an id runs no tool.
  const auto id = message.find("id");
  if (id == message.end() || id->is_null()) {
    return std::nullopt;  // a notification: nothing is answered, whatever its method
  }
  const auto methodField = message.find("method");
  // A missing or non-string method becomes empty text, matches no branch below and ends as "Method
  // not found".
  const std::string method = methodField != message.end() && methodField->is_string()
                                 ? methodField->get<std::string>()
                                 : std::string();
  const auto paramsField = message.find("params");
  // Params sent as an array, or not at all, count as an empty object, so the lookups that follow
  // need no type check.
  const Json params =
      paramsField != message.end() && paramsField->is_object() ? *paramsField : Json::object();

  Json result;
  if (method == "initialize") {
    // Whatever version string the client asks for is echoed back; the default serves only when
    // there is none or it is not a string.
    const auto requested = params.find("protocolVersion");
    result = {
        {"protocolVersion", requested != params.end() && requested->is_string()
                                ? *requested
                                : Json(std::string(defaultProtocolVersion))},
        {"capabilities", {{"tools", Json::object()}}},
        {"serverInfo",
         {{"name", "velloray"}, {"title", "Velloray"}, {"version", std::string(version)}}},
        {"instructions", instructions()},
    };
  } else if (method == "ping") {
    result = Json::object();
  } else if (method == "tools/list") {
    result = {{"tools", tools()}};
  } else if (method == "tools/call") {
    // The flag separates an unknown name, answered as a JSON-RPC error, from a known tool that
    // failed, whose result is sent on normally.
    bool unknownTool = false;
    result = callTool(params, unknownTool);
    if (unknownTool) {
      return serialise(errorReply(*id, -32602, "Unknown tool"));
    }
  } else {
    return serialise(errorReply(*id, -32601, "Method not found: " + method));
  }
  return serialise({{"jsonrpc", "2.0"}, {"id", *id}, {"result", std::move(result)}});
}

std::string MCPServer::instructions() {
  return platform::sentence(
      "Velloray arranges an iPhone or iPad home screen from the ", platform::kComputer,
      ". Start with get_layout. To rearrange, send the complete new layout with propose_layout "
      "(evaluate_layout checks one without changing anything). Proposals only change the draft "
      "shown in the Velloray window; they never touch the device. When the draft looks right, "
      "tell the person to review it in Velloray and click Apply themselves.");
}

std::string MCPServer::notRunningText() {
  return platform::sentence(
      "Velloray isn't running, or agent access is turned off. Open Velloray on this ",
      platform::kComputer, ", connect an iPhone or iPad (or open the sample), then try again.");
}

std::string MCPServer::untrustedText(std::string_view offendingPath) {
  return "Nothing was sent to Velloray: " + std::string(offendingPath) +
         " belongs to another user or others can write to it, so whatever answers on the agent "
         "socket there may not be Velloray. Ask the person to make it theirs alone, or to set "
         "VELLORAY_AGENT_SOCKET to a socket in a folder only they can write.";
}

Json MCPServer::callTool(const Json& params, bool& unknownTool) const {
  const auto nameField = params.find("name");
  const Json& list = tools();
  // The lookup on a const object requires the key to exist, so each entry in kToolsJSON must have
  // a "name".
  const bool known = nameField != params.end() && nameField->is_string() &&
                     std::any_of(list.begin(), list.end(),
                                 [&](const Json& tool) { return tool["name"] == *nameField; });
  if (!known) {
    unknownTool = true;
    return nullptr;
  }
  const auto argumentsField = params.find("arguments");
  // Arguments are passed on without being checked against the tool's inputSchema.
  const Json arguments = argumentsField != params.end() && argumentsField->is_object()
                             ? *argumentsField
                             : Json::object();

  const auto reply = m_callTool(nameField->get<std::string>(), arguments);
  if (!reply) {
    // This kind alone gets its own text, because its detail names the path the person has to put
    // right. The other kinds share the not-running text.
    if (reply.error().kind() == SocketError::Kind::untrusted) {
      return toolText(untrustedText(reply.error().detail()), true);
    }
    return toolText(notRunningText(), true);
  }
  // A string "error" wins even if "result" is also present; one of another type is ignored.
  if (const auto error = reply->find("error"); error != reply->end() && error->is_string()) {
    return toolText(error->get<std::string>(), true);
  }
  // The value is sent as JSON text inside the text item: {"result": {"a": 1}} gives the text
  // {"a":1}. A reply without "result" gives {}, while a null result gives null.
  const auto value = reply->find("result");
  std::string text;
  try {
    // The default object keeps its keys sorted, so the same draft always reads the same.
    text = value != reply->end() ? value->dump() : Json::object().dump();
  } catch (const Json::exception&) {
    text = "{}";
  }
  return toolText(std::move(text), false);
}

}  // namespace velloray::bridge
