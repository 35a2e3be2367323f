// velloray-devicesim: a simulated usbmuxd with simulated iPhones and iPads, for tests,
// demonstrations and development without a device.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "velloray-devicesim/Control.h"
#include "velloray-devicesim/Simulator.h"

namespace {

using velloray::devicesim::Simulator;
using velloray::devicesim::SimulatorOptions;

constexpr const char* kUsage =
    R"(Usage: velloray-devicesim --socket PATH [--scenario FILE] [--state DIR] [--control PATH]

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
  --control PATH    accept control commands on the Unix socket PATH (mode 0600), for example
                      printf 'lock UDID\n' | socat - UNIX-CONNECT:PATH
  --help            this text

The simulator prints one line, "velloray-devicesim: ready", once its sockets accept
connections, and runs until interrupted (SIGINT or SIGTERM).

)";

int usageError(const std::string& message) {
  std::cerr << "velloray-devicesim: " << message << "\n"
            << "Run velloray-devicesim --help for the options.\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  SimulatorOptions options;
  std::optional<std::filesystem::path> scenarioFile;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument == "--help" || argument == "-h") {
      std::cout << kUsage << velloray::devicesim::controlHelp();
      return 0;
    }
    const bool takesValue = argument == "--socket" || argument == "--scenario" ||
                            argument == "--state" || argument == "--control";
    if (!takesValue) {
      return usageError("unknown option " + std::string(argument));
    }
    if (index + 1 >= argc) {
      return usageError(std::string(argument) + " needs a value");
    }
    const std::filesystem::path value = argv[++index];
    if (argument == "--socket") {
      options.socketPath = value;
    } else if (argument == "--scenario") {
      scenarioFile = value;
    } else if (argument == "--state") {
      options.stateDirectory = value;
    } else {
      options.controlPath = value;
    }
  }
  if (options.socketPath.empty()) {
    return usageError("--socket PATH is required");
  }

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
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  auto simulator = Simulator::start(std::move(options));
  if (!simulator) {
    std::cerr << "velloray-devicesim: " << simulator.error() << "\n";
    return 1;
  }
  std::cout << "velloray-devicesim: ready" << std::endl;

  int received = 0;
  sigwait(&stopSignals, &received);
  (*simulator)->stop();
  return 0;
}
