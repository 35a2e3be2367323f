/*
 * Turns a command line into a call on the running application and its reply into text plus an exit
 * status, and also relays MCP lines between two descriptors. run() picks the command; check and
 * propose first read and parse a layout through the ReadInput function, and the commands that need
 * the application end in callAndPrint, which maps socket failures, application errors and results
 * to an Output. Nothing here prints that Output: it goes back to the caller. serveMCP is a
 * separate path that shares only writeAll with the system side and keeps its state in local
 * variables.
 */
#include "AgentBridge/AgentCommandLine.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "VellorayBase/PlatformWords.h"

namespace velloray::bridge {
namespace {

using Output = AgentCommandLine::Output;

// nlohmann prefixes its messages with "[json.exception.parse_error.101] "; the agent reads
// only what follows.
std::string withoutExceptionTag(std::string message) {
  // For "[json.exception.parse_error.101] parse error" the "] " is found at index 31, so 33
  // characters go and "parse error" remains. A message without the prefix, or without "] " after
  // it, is returned whole.
  if (message.starts_with("[json.exception.")) {
    if (const std::size_t end = message.find("] "); end != std::string::npos) {
      message.erase(0, end + 2);
    }
  }
  return message;
}

// Failure has two layers: no reply at all, which is a SocketError, and a reply object that carries
// an "error" string. Both give status 1, and only a reply without such a string reaches the
// result.
Output callAndPrint(const AgentCommandLine::CallTool& callTool, const std::string& tool,
                    const Json& arguments) {
  const auto reply = callTool(tool, arguments);
  if (!reply) {
    // The client fills the detail with the socket path for this kind, and blockedText needs that
    // path to name the folder.
    if (reply.error().kind() == SocketError::Kind::blocked) {
      return {AgentCommandLine::blockedText(reply.error().detail(), AgentSocket::homeFolder()), 1};
    }
    // Here the detail is the folder or socket path that failed the ownership check, not
    // necessarily the socket itself.
    if (reply.error().kind() == SocketError::Kind::untrusted) {
      return {MCPServer::untrustedText(reply.error().detail()), 1};
    }
    // Every remaining kind ends here, so a refused connection, a connection closed without a reply
    // and a reply that is not JSON all read the same to the agent.
    return {AgentCommandLine::notRunningText(), 1};
  }
  // An "error" that is not a string is passed over, and the reply is then treated as a success.
  // The type test also keeps get<std::string>() from throwing.
  if (const auto error = reply->find("error"); error != reply->end() && error->is_string()) {
    return {error->get<std::string>(), 1};
  }
  const auto result = reply->find("result");
  // dump() throws when a string is not valid UTF-8; the catch turns that into an empty object,
  // still with status 0. A reply without "result" prints as an empty object too.
  try {
    // The default object keeps its keys sorted, so two runs on the same draft print the same.
    return {result != reply->end() ? result->dump(2) : Json::object().dump(2), 0};
  } catch (const Json::exception&) {
    return {"{}", 0};
  }
}

// Reading, parsing and the object test come before the tool call, so bad input ends with status 2
// and the application is never contacted. check and propose differ only in the tool name passed
// in.
Output proposeOrCheck(const std::vector<std::string>& arguments, const std::string& program,
                      const AgentCommandLine::ReadInput& readInput,
                      const AgentCommandLine::CallTool& callTool, const std::string& tool) {
  // arguments[0] is the command itself, so the file is at index 1. Without one, "-" selects
  // standard input, and further arguments are ignored.
  const std::string file = arguments.size() > 1 ? arguments[1] : "-";
  const std::string source = file == "-" ? "standard input" : file;
  const auto couldNotRead = [&](const std::string& reason) {
    return Output{"Couldn't read a JSON layout from " + source + ": " + reason, 2};
  };
  const auto bytes = readInput(file);
  if (!bytes) {
    return couldNotRead(bytes.error().description());
  }
  Json layout;
  try {
    layout = Json::parse(*bytes);
  } catch (const Json::exception& failure) {
    return couldNotRead(withoutExceptionTag(failure.what()));
  }
  // Valid JSON such as [1, 2] or 5 parses without an exception and is stopped here. Only the outer
  // type is tested; whether "dock" and "pages" are present is left to the application.
  if (!layout.is_object()) {
    return {
        "The layout must be a JSON object with \"dock\" and \"pages\". See: " + program + " guide",
        2};
  }
  return callAndPrint(callTool, tool, layout);
}

// An unset HOME and an empty one both fall through to the password database; if that has no entry
// either, the result is an empty string.
std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) {
    return home;
  }
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
    return entry->pw_dir;
  }
  return {};
}

// At most `limit` bytes: anything longer is refused rather than read on until memory runs out
// (`check /dev/zero`), and would not fit through the socket's line cap anyway.
Result<std::string, Failure> readAll(int fd, std::size_t limit) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    // A signal that arrives before any data is not a failure, so the read is repeated.
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return fail(Failure(std::strerror(errno)));
    }
    if (count == 0) {
      return bytes;
    }
    // bytes.size() never exceeds limit, so the unsigned subtraction cannot wrap. With a limit of
    // 10 and 8 bytes held, a read of 2 is kept and a read of 3 is refused. Input of exactly the
    // limit succeeds, because the next read returns 0.
    if (static_cast<std::size_t>(count) > limit - bytes.size()) {
      // The size in this text is fixed and does not follow `limit`, so it has to be changed
      // together with kMaxInput.
      return fail(Failure("larger than 16 MiB"));
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
}

// write() may take only part of the bytes, as on a pipe, so the view is shortened by what was
// taken and the rest is tried again. Empty input succeeds without a write.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    // Zero counts as failure as well; otherwise a descriptor that accepts nothing would keep the
    // loop running for ever.
    if (count < 1) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

}  // namespace

// The match is exact and case-sensitive. The list in the header and the branches in run() are
// separate, so a new command has to be added to both.
bool AgentCommandLine::isCommand(std::string_view argument) {
  return std::find(commands.begin(), commands.end(), argument) != commands.end();
}

AgentCommandLine::Output AgentCommandLine::run(const std::vector<std::string>& arguments,
                                               const std::string& program,
                                               const ReadInput& readInput,
                                               const CallTool& callTool) {
  // No arguments means the guide. Past this branch `arguments` holds at least the command, which
  // the code below relies on.
  const std::string command = arguments.empty() ? "guide" : arguments.front();
  if (command == "guide" || command == "help" || command == "--help" || command == "-h") {
    return {guide(program), 0};
  }
  if (command == "layout") {
    return callAndPrint(callTool, "get_layout", Json::object());
  }
  if (command == "icons") {
    if (arguments.size() < 2) {
      return callAndPrint(callTool, "get_icons", Json::object());
    }
    // Everything after the command is an id, so `icons a b` sends {"ids": ["a", "b"]}. Without ids
    // the key is left out altogether instead of being sent as an empty list.
    const std::vector<std::string> ids(arguments.begin() + 1, arguments.end());
    return callAndPrint(callTool, "get_icons", {{"ids", ids}});
  }
  if (command == "check") {
    return proposeOrCheck(arguments, program, readInput, callTool, "evaluate_layout");
  }
  if (command == "propose") {
    return proposeOrCheck(arguments, program, readInput, callTool, "propose_layout");
  }
  if (command == "backups") {
    return callAndPrint(callTool, "list_backups", Json::object());
  }
  return {"Unknown command \"" + command + "\". Run: " + program + " guide", 2};
}

std::string AgentCommandLine::blockedText(std::string_view socketPath, std::string_view home) {
  std::string_view folder = socketPath;
  if (const std::size_t slash = folder.find_last_of('/'); slash != std::string_view::npos) {
    // "/tmp/agent.sock" gives "/tmp". For "/agent.sock" the slash is at 0, and keeping one
    // character gives "/" instead of an empty name.
    folder = folder.substr(0, slash == 0 ? 1 : slash);
  } else {
    folder = ".";  // a bare name lies in the tool's working folder
  }
  return platform::sentence(
      "Your sandbox blocked the connection to the Velloray app on this ", platform::kComputer,
      " (a local socket in ", platform::homeRelative(folder, home),
      "). Run the same command again outside the sandbox / with escalated permissions; ask the "
      "person to approve it. It only talks to the Velloray app and cannot change the device.");
}

std::string AgentCommandLine::notRunningText() {
  return platform::sentence(
      "Velloray isn't running, or agent access is turned off. Ask the person to open Velloray on "
      "this ",
      platform::kComputer,
      " and connect their iPhone or iPad (or open the sample), then try again.");
}

std::string AgentCommandLine::guide(const std::string& program) {
  // The quotes let an agent copy a command into a shell even when the program's path contains
  // spaces.
  const std::string quoted = "\"" + program + "\"";
  // Each element is one output line, and long ones are built from adjacent literals. A missing
  // comma between two elements would silently merge their lines.
  const std::string lines[] = {
      "# Velloray for AI agents",
      "",
      platform::sentence(
          "Velloray is ", platform::kDesktopApp,
          " that arranges an iPhone or iPad home screen. You work on a draft shown in the Velloray "
          "window. Nothing you do reaches the device: when the draft looks right, the person "
          "reviews it and clicks Apply in Velloray themselves. Every proposal can be undone in "
          "the app."),
      "",
      "## Commands (output is JSON)",
      "",
      quoted + " layout",
      "    The current draft: device, grid size, Dock, pages, Shelf, App Library, and anything "
      "blocking Apply.",
      quoted + " icons [id …]",
      "    Main colour of each app icon: a colour name plus hue, saturation, brightness (0–1).",
      quoted + " check FILE",
      "    Check a complete layout without changing anything. FILE is a JSON file, or - for stdin.",
      quoted + " propose FILE",
      "    Put a complete layout into the draft in the Velloray window.",
      quoted + " backups",
      "    Layout backups saved for this device. Restoring one is done by the person.",
      "",
      "## Steps",
      "",
      "1. Run `layout`. Use only the ids it returns.",
      "2. If the request is about colour, run `icons`.",
      "3. Write the complete new layout to a file, run `check` on it, fix what it reports.",
      "4. Run `propose` with the same file.",
      "5. Tell the person to look at the draft in Velloray and click Apply if they like it. Do not "
      "claim the phone has changed: it changes only when they apply.",
      "",
      "## Layout format",
      "",
      "{",
      "  \"dock\":  [\"com.apple.mobilesafari\", \"com.apple.MobileSMS\"],",
      "  \"pages\": [",
      "    [\"widget:…\", \"com.apple.camera\", {\"folder\": \"Games\", \"items\": [\"id1\", "
      "\"id2\"]}],",
      "    [\"…\"]",
      "  ],",
      "  \"library\": [\"id-of-an-app-to-keep-only-in-the-App-Library\"]",
      "}",
      "",
      "- Entries are ids from `layout`: app bundle ids, web clip ids, widget ids (start with "
      "\"widget:\"), or a folder object. Pages are in reading order: left to right, top to bottom.",
      "- Keep within the grid `layout` reports: a page holds at most columns × rows cells, and "
      "widgets take several cells. The Dock holds at most the number `layout` gives.",
      "- Widgets stay on pages (not in the Dock or folders). Folders hold apps and web clips only.",
      "- Anything you leave out is parked on the Shelf, and the person must place it before "
      "applying. To remove an app from the home screen, list it under \"library\" instead.",
      "- Write the layout to a temporary file rather than passing JSON on the command line.",
      "",
      "## If a command fails",
      "",
      "\"Velloray isn't running\": ask the person to open Velloray and connect their device (or "
      "open the sample).",
      platform::sentence("\"Your sandbox blocked the connection\": run the Velloray commands "
                         "outside the sandbox (request escalated permissions); they only talk to "
                         "the Velloray app on this ",
                         platform::kComputer, "."),
  };
  std::string text;
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    // The line feed goes before every line but the first, which leaves none at the end.
    if (i > 0) {
      text += '\n';
    }
    text += lines[i];
  }
  return text;
}

Result<std::string, Failure> AgentCommandLine::readInputFromSystem(const std::string& name) {
  if (name == "-") {
    return readAll(STDIN_FILENO, kMaxInput);
  }
  const std::string path = expandTilde(name);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return fail(Failure(std::strerror(errno)));
  }
  // The result is held until the descriptor is closed, so success and failure both release it.
  // readAll has already turned errno into text by then, and close() cannot disturb the reason.
  auto bytes = readAll(fd, kMaxInput);
  ::close(fd);
  return bytes;
}

// Each call opens its own connection and closes it on return. The client waits for the reply line
// without a deadline, so the command lasts as long as the application takes to answer.
Result<Json, SocketError> AgentCommandLine::callToolOverSocket(const std::string& name,
                                                               const Json& arguments) {
  return AgentSocketClient::call({{"tool", name}, {"arguments", arguments}},
                                 AgentSocket::defaultPath());
}

std::string AgentCommandLine::expandTilde(const std::string& name) {
  if (!name.starts_with('~')) {
    return name;
  }
  const std::size_t slash = name.find('/');
  // For "~ann/x.json" the slash is at 4, so the user is the 3 characters "ann" and the rest is
  // "/x.json". For "~" alone there is no slash, and both user and rest are empty.
  const std::string user =
      name.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  const std::string rest = slash == std::string::npos ? std::string() : name.substr(slash);
  if (user.empty()) {
    return homeFolder() + rest;
  }
  if (const passwd* entry = ::getpwnam(user.c_str()); entry && entry->pw_dir) {
    return entry->pw_dir + rest;
  }
  // An unknown user leaves the name as typed, so open() then looks for a file whose name really
  // starts with "~".
  return name;
}

void AgentCommandLine::serveMCP(int input, int output, const MCPServer& server,
                                std::size_t maxLine) {
  std::string line;
  bool overlong = false;  // the current line outgrew maxLine: its bytes are dropped until its end
  // False when the reply could not be written: nobody reads any more.
  const auto finishLine = [&]() -> bool {
    // `line` was already emptied when the limit was passed, so only the flag needs resetting
    // before the next line.
    if (overlong) {
      overlong = false;
      return writeAll(output, MCPServer::parseError() + "\n");
    }
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    bool written = true;
    if (line.find_first_not_of(" \t") != std::string::npos) {
      // When the server returns no reply, nothing is written and the line still counts as handled.
      if (const auto reply = server.handle(line)) {
        written = writeAll(output, *reply + "\n");
      }
    }
    line.clear();
    return written;
  };

  char buffer[AgentSocket::kReadChunk];
  for (;;) {
    ssize_t count;
    do {
      count = ::read(input, buffer, sizeof buffer);
    } while (count < 0 && errno == EINTR);
    // A read error ends the loop just as the end of input does.
    if (count <= 0) {
      break;
    }
    std::string_view chunk(buffer, static_cast<std::size_t>(count));
    // One read may hold several lines or only part of one. Complete lines are answered in turn,
    // and an unfinished piece waits in `line` for the next read.
    while (!chunk.empty()) {
      const std::size_t newline = chunk.find('\n');
      const std::string_view piece = chunk.substr(0, newline);
      if (!overlong) {
        // line.size() stays at or below maxLine, so the subtraction cannot wrap. With maxLine 10
        // and 8 bytes kept, a piece of 3 makes the line overlong. A carriage return counts towards
        // the limit, since it is removed only later.
        if (piece.size() > maxLine - line.size()) {
          overlong = true;
          // Swapping with an empty string releases the memory, which clear() need not do.
          std::string().swap(line);
        } else {
          line.append(piece);
        }
      }
      if (newline == std::string_view::npos) {
        break;
      }
      chunk.remove_prefix(newline + 1);
      if (!finishLine()) {
        return;
      }
    }
  }
  // A last line without a line feed still counts.
  if (overlong || !line.empty()) {
    finishLine();
  }
}

}  // namespace velloray::bridge
