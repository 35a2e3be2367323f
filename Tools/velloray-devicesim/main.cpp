// velloray-devicesim: a simulated usbmuxd with simulated iPhones and iPads, for tests,
// demonstrations and development without a device.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "velloray-devicesim/Control.h"
#include "velloray-devicesim/Simulator.h"

namespace {

using velloray::devicesim::Simulator;
using velloray::devicesim::SimulatorOptions;

// Printed by --help and followed directly by controlHelp(), hence the blank line at its end.
constexpr const char* kUsage =
    R"(Usage: velloray-devicesim --socket PATH [--scenario FILE] [--state DIR] [--control PATH]
       velloray-devicesim --control PATH --send COMMAND

Serves usbmuxd's protocol on the Unix socket PATH and simulates the paired iPhones and iPads of
a scenario: lockdown with a real TLS upgrade, the SpringBoard service (icon state, grid
metrics, app icons as PNG images, written layouts that take effect or not), the installation
proxy, and faults. Point Velloray at it with

  VELLORAY_USBMUXD_SOCKET=PATH velloray

Options:
  --socket PATH     the usbmuxd socket to serve (created with mode 0600; a stale socket file
                    there is replaced)
  --scenario FILE   the devices to simulate, as JSON (default: one iPhone on iOS 17); the
                    scenarios shipped with Velloray are in Tools/velloray-devicesim/scenarios,
                    described in its README.md
  --state DIR       keep each device's home screen in DIR/<UDID>.plist, so a device keeps what
                    was written across restarts (keys and certificates are never stored: every
                    run makes a new pairing)
  --control PATH    accept control commands on the Unix socket PATH (mode 0600)
  --send COMMAND    with --control: send one command to the simulator running there, print
                    its answer and exit (status 0 when the answer is "ok ..."), for example
                      velloray-devicesim --control PATH --send "lock UDID"
  --help            this text

The simulator prints one line, "velloray-devicesim: ready", once its sockets accept
connections, and runs until interrupted (SIGINT or SIGTERM).

)";

// Client mode: one command to a running simulator's control socket.
int sendCommand(const std::filesystem::path& control, const std::string& command) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = control.string();
  // The path must leave room for the terminating zero that the copy below includes.
  if (path.size() >= sizeof address.sun_path) {
    std::cerr << "velloray-devicesim: " << path << ": the socket path is too long\n";
    return 1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    std::cerr << "velloray-devicesim: " << path << ": " << std::strerror(errno) << "\n";
    if (fd >= 0) {
      ::close(fd);
    }
    return 1;
  }
  // The newline marks the end of the command; the answer is likewise read up to its first newline.
  const std::string line = command + "\n";
  std::string answer;
  // MSG_NOSIGNAL turns a connection closed by the simulator into a failed send, where SIGPIPE
  // would end the process. A partial send counts as failure too.
  bool sent =
      ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
  char byte = 0;
  // Reading also ends when the peer closes or an error occurs, keeping what has arrived. If
  // sending failed, the answer stays empty and the exit status is 1.
  while (sent && ::recv(fd, &byte, 1, 0) == 1 && byte != '\n') {
    answer.push_back(byte);
  }
  ::close(fd);
  std::cout << answer << "\n";
  // The space matters: "ok" and "ok done" give status 0, while "okay" gives 1.
  return answer == "ok" || answer.starts_with("ok ") ? 0 : 1;
}

// Status 2 marks a wrong command line, as opposed to 1 for a failure while running.
int usageError(const std::string& message) {
  std::cerr << "velloray-devicesim: " << message << "\n"
            << "Run velloray-devicesim --help for the options.\n";
  return 2;
}

}  // namespace

// Parses the options, then either sends one command as a client or runs the simulator until a stop
// signal. Arguments are handled from left to right, so --help wins over what follows it but not
// over an earlier mistake. When an option is repeated, its last value counts.
int main(int argc, char** argv) {
  SimulatorOptions options;
  std::optional<std::filesystem::path> scenarioFile;
  std::optional<std::string> command;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument == "--help" || argument == "-h") {
      std::cout << kUsage << velloray::devicesim::controlHelp();
      return 0;
    }
    const bool takesValue = argument == "--socket" || argument == "--scenario" ||
                            argument == "--state" || argument == "--control" ||
                            argument == "--send";
    if (!takesValue) {
      return usageError("unknown option " + std::string(argument));
    }
    if (index + 1 >= argc) {
      return usageError(std::string(argument) + " needs a value");
    }
    // Takes the next argument whatever it looks like, so "--send --help" sends the text "--help".
    const std::filesystem::path value = argv[++index];
    if (argument == "--send") {
      // Uses the raw argument, since a command is plain text and not a path.
      command = argv[index];
    } else if (argument == "--socket") {
      options.socketPath = value;
    } else if (argument == "--scenario") {
      scenarioFile = value;
    } else if (argument == "--state") {
      options.stateDirectory = value;
    } else {
      options.controlPath = value;
    }
  }
  // Decided before the --socket check, because client mode needs only the control path.
  if (command) {
    if (!options.controlPath) {
      return usageError("--send needs --control PATH");
    }
    return sendCommand(*options.controlPath, *command);
  }
  if (options.socketPath.empty()) {
    return usageError("--socket PATH is required");
  }

  // The scenario is loaded before anything is started, so a bad file ends the program without
  // having created a socket.
  if (scenarioFile) {
    auto scenario = velloray::devicesim::loadScenario(*scenarioFile);
    if (!scenario) {
      std::cerr << "velloray-devicesim: " << scenario.error() << "\n";
      return 1;
    }
    options.scenario = std::move(*scenario);
  } else {
    options.scenario = velloray::devicesim::defaultScenario();
  }

  // Block the stop signals in every thread; the main thread takes them with sigwait.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // SIGHUP is included so that closing the terminal also leads to an orderly stop.
  sigaddset(&stopSignals, SIGHUP);
  // This must come before Simulator::start, because new threads inherit the mask of the thread
  // that creates them. A thread without it could receive SIGTERM with its default action, ending
  // the process before stop() runs.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  auto simulator = Simulator::start(std::move(options));
  if (!simulator) {
    std::cerr << "velloray-devicesim: " << simulator.error() << "\n";
    return 1;
  }
  // std::endl flushes, so a script reading this through a pipe sees the line right away and can
  // start connecting.
  std::cout << "velloray-devicesim: ready" << std::endl;

  int received = 0;
  // A stop signal that arrived during startup stays pending while blocked and is taken here, so it
  // is not lost.
  sigwait(&stopSignals, &received);
  (*simulator)->stop();
  return 0;
}
