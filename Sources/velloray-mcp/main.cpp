// velloray-mcp: the tool AI agents run to work on the draft in the Velloray window.
//
// With a command it performs one request and prints JSON; with no arguments it is an MCP server
// when standard input is a pipe, and prints the guide when a person runs it in a terminal.
// It links nothing but the agent bridge, so it starts in a millisecond or two.
#include <unistd.h>

#include <climits>
#include <exception>
#include <string>
#include <vector>

#include "AgentBridge/AgentCommandLine.h"
#include "AgentBridge/MCPServer.h"

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace {

using velloray::bridge::AgentCommandLine;
using velloray::bridge::MCPServer;

// The running executable's full path as the system reports it, else argv[0].
std::string programPath(const char* argumentZero) {
#ifdef __APPLE__
  char buffer[PATH_MAX];
  std::uint32_t size = sizeof buffer;
  if (_NSGetExecutablePath(buffer, &size) == 0) {
    char resolved[PATH_MAX];
    if (::realpath(buffer, resolved)) {
      return resolved;
    }
    return buffer;
  }
#else
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof buffer) {
    return std::string(buffer, static_cast<std::size_t>(length));
  }
#endif
  return argumentZero ? argumentZero : "velloray-mcp";
}

void writeAll(int fd, const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t count = ::write(fd, rest.data(), rest.size());
    if (count < 1) {
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(count));
  }
}

int runTool(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

  if (!arguments.empty()) {
    if (!AgentCommandLine::isCommand(arguments.front())) {
      writeAll(STDERR_FILENO,
               "Unknown command \"" + arguments.front() + "\". Run: velloray-mcp guide\n");
      return 2;
    }
    const auto output = AgentCommandLine::run(arguments, programPath(argc > 0 ? argv[0] : nullptr),
                                              AgentCommandLine::readInputFromSystem,
                                              AgentCommandLine::callToolOverSocket);
    writeAll(output.status == 0 ? STDOUT_FILENO : STDERR_FILENO, output.text + "\n");
    return output.status;
  }

  if (::isatty(STDIN_FILENO)) {
    writeAll(STDOUT_FILENO,
             AgentCommandLine::guide(programPath(argc > 0 ? argv[0] : nullptr)) + "\n");
    return 0;
  }

  const MCPServer server(AgentCommandLine::callToolOverSocket);
  AgentCommandLine::serveMCP(STDIN_FILENO, STDOUT_FILENO, server);
  return 0;
}

}  // namespace

// Nothing is meant to throw here; should something still (memory running out), the agent reads
// one line on standard error and status 1 instead of an abort.
int main(int argc, char** argv) {
  try {
    return runTool(argc, argv);
  } catch (const std::exception& failure) {
    writeAll(STDERR_FILENO, std::string("velloray-mcp: ") + failure.what() + "\n");
  } catch (...) {
    writeAll(STDERR_FILENO, "velloray-mcp: unexpected failure\n");
  }
  return 1;
}
