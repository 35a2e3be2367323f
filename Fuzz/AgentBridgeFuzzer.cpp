// The agent bridge's outside input: MCP lines from an agent client, layout files given to the
// one-shot commands, and request bytes on the agent socket, split into lines.
//
// The first byte picks the path. Beyond "no crash, no hang": an MCP reply is one compact JSON-RPC
// 2.0 object, a command ends with status 0 or 2 and reaches the app only with a JSON object, and
// the line reader returns exactly the bytes between line feeds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "AgentBridge/AgentCommandLine.h"
#include "AgentBridge/AgentSocket.h"
#include "AgentBridge/MCPServer.h"

using velloray::Failure;
using velloray::Result;
using velloray::bridge::AgentCommandLine;
using velloray::bridge::AgentSocket;
using velloray::bridge::Json;
using velloray::bridge::MCPServer;
using velloray::bridge::SocketError;

namespace {

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

Result<Json, SocketError> echoApp(const std::string& tool, const Json& arguments) {
  require(arguments.is_object());
  return Json{{"result", {{"tool", tool}, {"arguments", arguments}}}};
}

void mcpLine(std::string_view line) {
  const MCPServer server(echoApp);
  const auto reply = server.handle(line);
  if (!reply) {
    return;
  }
  require(reply->find('\n') == std::string::npos);
  const Json parsed = Json::parse(*reply);
  require(parsed.is_object() && parsed.at("jsonrpc") == "2.0" && parsed.contains("id"));
  require(parsed.contains("result") != parsed.contains("error"));
}

void layoutFile(std::string_view bytes) {
  bool called = false;
  const auto output = AgentCommandLine::run(
      {"propose", "layout.json"}, "velloray-mcp",
      [&](const std::string&) -> Result<std::string, Failure> { return std::string(bytes); },
      [&](const std::string& tool, const Json& arguments) {
        called = true;
        return echoApp(tool, arguments);
      });
  require(output.status == 0 || output.status == 2);
  require(called == (output.status == 0));
}

void socketBytes(std::string_view bytes) {
  int pipeEnds[2];
  require(::pipe(pipeEnds) == 0);
  // Small inputs fit the pipe's buffer, so one thread can write them all before reading.
  const std::string_view sent = bytes.substr(0, 32768);
  require(::write(pipeEnds[1], sent.data(), sent.size()) == static_cast<ssize_t>(sent.size()));
  ::close(pipeEnds[1]);
  std::string carry;
  std::string rebuilt;
  while (const auto line = AgentSocket::readLine(pipeEnds[0], carry, 64)) {
    require(line->find('\n') == std::string::npos);
    require(line->size() <= 64);
    rebuilt += *line + "\n";
    Json request = Json::parse(*line, nullptr, false);
    if (!request.is_object()) {
      request = Json::object();
    }
    (void)request.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  ::close(pipeEnds[0]);
  require(std::string_view(sent).starts_with(rebuilt));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      mcpLine(rest);
      break;
    case 1:
      layoutFile(rest);
      break;
    default:
      socketBytes(rest);
      break;
  }
  return 0;
}
