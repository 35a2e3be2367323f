// The Model Context Protocol server of velloray-mcp: JSON-RPC 2.0, one message per line.
//
// handle() turns one incoming line into at most one reply line and keeps no state between lines,
// so "tools/list" and "tools/call" work before "initialize". Tool calls go unchanged to the
// running application through callTool; a failed call is a successful JSON-RPC reply whose
// result says "isError": true, never a protocol error, so the agent reads the reason.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "AgentBridge/AgentSocket.h"
#include "VellorayBase/Result.h"

namespace velloray::bridge {

class MCPServer {
 public:
  // Sends {"tool": name, "arguments": arguments} to the application and returns its reply object.
  using CallTool =
      std::function<Result<Json, SocketError>(const std::string& name, const Json& arguments)>;

  static constexpr std::string_view version = "0.1.0";
  static constexpr std::string_view defaultProtocolVersion = "2025-06-18";
  // What the server tells the agent at initialize, and when the app cannot be reached.
  static std::string instructions();
  static std::string notRunningText();
  // When the socket or its folder (`offendingPath`) is not the user's alone, and so was not used.
  static std::string untrustedText(std::string_view offendingPath);

  // The five tools with their descriptions, input schemas and annotations, in order.
  static const Json& tools();

  explicit MCPServer(CallTool callTool) : m_callTool(std::move(callTool)) {}

  // The reply line without its line feed, or none when nothing is to be sent (a notification).
  // A line longer than kMaxJsonLine or nested deeper than kMaxJsonNesting gets parseError().
  [[nodiscard]] std::optional<std::string> handle(std::string_view line) const;

  // The reply to a line that is not a JSON object: error -32700 with a null id.
  static std::string parseError();

 private:
  [[nodiscard]] Json callTool(const Json& params, bool& unknownTool) const;

  CallTool m_callTool;
};

}  // namespace velloray::bridge
