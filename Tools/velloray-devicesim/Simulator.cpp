/*
 * Builds the running simulator and takes it down again. start() makes the pairing, then the
 * devices, and opens the sockets last, because a client may connect as soon as a socket exists and
 * its handler reaches for both. The usbmuxd handler and the control handler work on the same
 * Simulator, through a plain pointer.
 */
#include "velloray-devicesim/Simulator.h"

#include <csignal>
#include <system_error>

#include "velloray-devicesim/Control.h"
#include "velloray-devicesim/Usbmuxd.h"

namespace velloray::devicesim {
namespace {

using core::fail;

// A control command is one line; anything longer is not a command.
constexpr std::size_t kMaxControlLine = 16U << 20;

void serveControl(Connection& connection, Simulator& simulator) {
  std::string buffer;
  char chunk[4096];
  for (;;) {
    // Complete lines are answered before more is read, since one read can bring several commands
    // or half of one. An unfinished line is dropped when the client hangs up.
    const std::size_t newline = buffer.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffer.substr(0, newline);
      buffer.erase(0, newline + 1);
      if (!connection.writeAll(simulator.control(line) + "\n")) {
        return;
      }
      continue;
    }
    // Reached when the buffer holds no complete line, so the limit applies to one unfinished
    // command, not to several short ones sent together.
    if (buffer.size() > kMaxControlLine) {
      return;
    }
    const std::size_t got = connection.readSome(chunk, sizeof chunk);
    if (got == 0) {
      return;
    }
    buffer.append(chunk, got);
  }
}

}  // namespace

core::Result<std::unique_ptr<Simulator>, std::string> Simulator::start(SimulatorOptions options) {
  // A client that hangs up while the device writes must end that connection, not the process.
  std::signal(SIGPIPE, SIG_IGN);

  auto tls = TlsIdentity::generate();
  if (!tls) {
    return fail("Couldn't make the pairing certificates: " + tls.error());
  }
  std::unique_ptr<Simulator> simulator(new Simulator());
  simulator->m_pairing = Pairing{std::move(*tls), randomUuid(), randomUuid()};

  if (options.stateDirectory) {
    std::error_code error;
    std::filesystem::create_directories(*options.stateDirectory, error);
    if (error) {
      return fail(options.stateDirectory->string() + ": " + error.message());
    }
  }
  for (DeviceConfig& config : options.scenario.devices) {
    // A device that no longer trusts this host knows some other host instead.
    std::string knownHost = config.trustsHost ? simulator->m_pairing.hostID : randomUuid();
    std::optional<std::filesystem::path> stateFile;
    if (options.stateDirectory) {
      // Uses the udid before std::move(config) below hands the config over.
      stateFile = *options.stateDirectory / (config.udid + ".plist");
    }
    simulator->m_devices.push_back(std::make_unique<SimulatedDevice>(
        std::move(config), std::move(knownHost), std::move(stateFile)));
  }

  // The handlers keep this pointer. Returning the unique_ptr does not move the Simulator itself,
  // so the address holds until destruction, which begins with stop().
  Simulator* raw = simulator.get();
  // Owner only: usbmuxd hands out pairing records, private key included.
  auto usbmuxd = UnixServer::start(
      options.socketPath, 0600, [raw](Connection& connection) { serveUsbmuxd(connection, *raw); });
  if (!usbmuxd) {
    return fail(usbmuxd.error());
  }
  simulator->m_usbmuxd = std::move(*usbmuxd);
  if (options.controlPath) {
    auto control = UnixServer::start(*options.controlPath, 0600, [raw](Connection& connection) {
      serveControl(connection, *raw);
    });
    if (!control) {
      // Returning here destroys the half-built Simulator, whose destructor stops the usbmuxd
      // server already running.
      return fail(control.error());
    }
    simulator->m_control = std::move(*control);
  }
  return simulator;
}

Simulator::~Simulator() { stop(); }

// Either server may be missing: start() can fail before making them, and the control socket is
// optional. The destructor calls this again after an explicit stop().
void Simulator::stop() {
  if (m_control) {
    m_control->stop();
  }
  if (m_usbmuxd) {
    m_usbmuxd->stop();
  }
}

// The pointer is borrowed from m_devices and must not outlive the Simulator; null means no such
// device.
SimulatedDevice* Simulator::device(std::string_view udid) const {
  for (const auto& device : m_devices) {
    if (device->udid() == udid) {
      return device.get();
    }
  }
  return nullptr;
}

SimulatedDevice* Simulator::deviceWithID(std::int64_t deviceID) const {
  for (const auto& device : m_devices) {
    if (device->deviceID() == deviceID) {
      return device.get();
    }
  }
  return nullptr;
}

std::string Simulator::control(std::string_view command) {
  return runControlCommand(*this, command);
}

}  // namespace velloray::devicesim
