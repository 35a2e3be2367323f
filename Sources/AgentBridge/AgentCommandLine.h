// The one-shot commands of velloray-mcp and the guide it prints for agents.
//
// run() is pure: reading input and calling the application come in as functions, so every
// command, text and exit status is testable without a process. The program wires in
// readInputFromSystem and callToolOverSocket. Statuses: 0 success, 1 the application answered
// with an error or could not be reached, 2 a usage error.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "AgentBridge/AgentSocket.h"
#include "AgentBridge/Expected.h"
#include "AgentBridge/JsonLimits.h"
#include "AgentBridge/MCPServer.h"

namespace velloray::bridge {

class AgentCommandLine {
 public:
  AgentCommandLine() = delete;

  struct Output {
    std::string text;
    std::int32_t status = 0;
    friend bool operator==(const Output&, const Output&) = default;
  };

  // The bytes named by `name`, or the system's description of why they could not be read.
  using ReadInput = std::function<Expected<std::string, std::string>(const std::string& name)>;
  using CallTool = MCPServer::CallTool;

  static constexpr std::array<std::string_view, 9> commands = {
      "guide", "layout", "icons", "check", "propose", "backups", "help", "--help", "-h"};

  static constexpr std::string_view blockedText =
      "Your sandbox blocked the connection to the Velloray app on this Mac (a local socket in "
      "~/Library/Application Support/Velloray). Run the same command again outside the sandbox / "
      "with escalated permissions; ask the person to approve it. It only talks to the Velloray "
      "app and cannot change the device.";
  static constexpr std::string_view notRunningText =
      "Velloray isn't running, or agent access is turned off. Ask the person to open Velloray on "
      "this Mac and connect their iPhone or iPad (or open the sample), then try again.";

  static bool isCommand(std::string_view argument);

  // `arguments` excludes the program name; `program` is the path the guide shows.
  static Output run(const std::vector<std::string>& arguments, const std::string& program,
                    const ReadInput& readInput, const CallTool& callTool);

  // The guide for agents: 46 lines, no line feed after the last.
  static std::string guide(const std::string& program);

  // The most readInputFromSystem reads; more fails with the reason "larger than 16 MiB".
  static constexpr std::size_t kMaxInput = kMaxJsonLine;

  // "-" reads all of standard input; any other name is a file, a leading "~" meaning home.
  static Expected<std::string, std::string> readInputFromSystem(const std::string& name);
  // {"tool": name, "arguments": arguments} to the application at AgentSocket::defaultPath().
  static Expected<Json, SocketError> callToolOverSocket(const std::string& name,
                                                        const Json& arguments);
  // "~" and "~/…" become the home folder, "~user/…" that user's; anything else is unchanged.
  static std::string expandTilde(const std::string& name);

  // The MCP loop: each non-blank line of `input` to the server, each reply and a line feed to
  // `output`, strictly one after another, until the end of input. A line longer than maxLine
  // bytes is not kept: it gets the parse error and the loop goes on with the next line.
  static void serveMCP(int input, int output, const MCPServer& server,
                       std::size_t maxLine = kMaxJsonLine);
};

}  // namespace velloray::bridge
