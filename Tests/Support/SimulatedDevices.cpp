/*
 * Runs a device simulator on a socket in a temporary folder and steers it from tests. Both start()
 * overloads end in tryStart(), which passes the scenario and socket path on and keeps the
 * simulator if it came up. Faults travel as text commands through control() to answer(), so these,
 * like device() and requests(), need a running simulator. The device link is separate: link()
 * makes it on first use, and stop() leaves it in place.
 */
#include "Support/SimulatedDevices.h"

#include <QSignalSpy>
#include <QTest>

#include "VellorayApp/device/DeviceLinkAccess.h"
#include "VellorayApp/model/AppModel.h"
#include "VellorayApp/model/DeviceSession.h"
#include "velloray-devicesim/Simulator.h"

namespace velloray::apptest {

namespace {

const std::filesystem::path kScenarios = VELLORAY_SCENARIOS;

}  // namespace

devicelink::LinkTimeouts SimulatedDevices::quickTimeouts() {
  devicelink::LinkTimeouts timeouts;
  timeouts.iconState = std::chrono::seconds(2);
  timeouts.lockdownReply = std::chrono::seconds(2);
  timeouts.iconStateSettle = std::chrono::milliseconds(20);
  return timeouts;
}

core::Result<devicesim::Scenario, std::string> SimulatedDevices::shippedScenario(
    const std::string& name) {
  return devicesim::loadScenario(kScenarios / name);
}

core::Result<devicesim::Scenario, std::string> SimulatedDevices::scenarioFromJson(
    const std::string& json) {
  return devicesim::parseScenario(json, kScenarios);
}

SimulatedDevices::SimulatedDevices(devicelink::LinkTimeouts timeouts) : m_timeouts(timeouts) {}

// The resets run before the fields are destroyed, so this order holds even if the declarations are
// rearranged.
SimulatedDevices::~SimulatedDevices() {
  m_link.reset();
  m_simulator.reset();
}

std::filesystem::path SimulatedDevices::folder() const {
  return std::filesystem::path(m_folder.path().toStdString());
}

void SimulatedDevices::useSocket() const {
  qputenv("VELLORAY_USBMUXD_SOCKET", QByteArray::fromStdString(socketPath().string()));
}

// Environment variables belong to the whole process and stay set after this object is gone.
void SimulatedDevices::useFolderAsHome() const {
  qputenv("HOME", m_folder.filePath(QStringLiteral("home")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", m_folder.filePath(QStringLiteral("data")).toLocal8Bit());
  useSocket();
}

void SimulatedDevices::start(const std::string& scenarioJson) {
  auto scenario = scenarioFromJson(scenarioJson);
  // The error is read only on failure, since a result that succeeded has none. QVERIFY2 returns
  // from this function alone: the calling test is marked failed but carries on with its next line.
  QVERIFY2(scenario, scenario ? "" : scenario.error().c_str());
  start(std::move(*scenario));
}

void SimulatedDevices::start(devicesim::Scenario scenario) {
  auto started = tryStart(std::move(scenario));
  QVERIFY2(started, started ? "" : started.error().c_str());
}

// A failed start returns before the assignment, so m_simulator stays as it was.
core::Result<void, std::string> SimulatedDevices::tryStart(devicesim::Scenario scenario) {
  devicesim::SimulatorOptions options;
  options.socketPath = socketPath();
  options.scenario = std::move(scenario);
  auto simulator = devicesim::Simulator::start(std::move(options));
  if (!simulator) {
    return core::fail(simulator.error());
  }
  m_simulator = std::move(*simulator);
  return {};
}

void SimulatedDevices::stop() { m_simulator.reset(); }

// The simulator must be running and must know `udid`, because both pointers are followed
// unchecked.
devicesim::SimulatedDevice& SimulatedDevices::device(const std::string& udid) const {
  return *m_simulator->device(udid);
}

std::string SimulatedDevices::answer(const std::string& command) const {
  return m_simulator->control(command);
}

void SimulatedDevices::control(const std::string& command) const {
  const std::string answered = answer(command);
  QVERIFY2(answered == "ok", (command + ": " + answered).c_str());
}

void SimulatedDevices::addFault(const std::string& udid, const std::string& faultJson) const {
  control("fault " + udid + " " + faultJson);
}

void SimulatedDevices::tripwireOnWrites(const std::string& udid) const {
  addFault(udid, R"({"request": "setIconState", "action": "drop", "detach": true})");
}

// A request the device was never sent has no entry in the counts, which reads as 0.
std::int64_t SimulatedDevices::requests(const std::string& udid, const std::string& request) const {
  const auto counts = device(udid).requestCounts();
  const auto found = counts.find(request);
  return found == counts.end() ? 0 : found->second;
}

app::DeviceLinkAccess& SimulatedDevices::link() {
  if (!m_link) {
    m_link = std::make_unique<app::DeviceLinkAccess>(m_timeouts);
  }
  return *m_link;
}

void SimulatedDevices::openFirstDevice(app::AppModel& model) {
  // Both spies exist before the refresh, so no signal is missed. The load may finish while the
  // first wait is still running, and a second wait would then time out, so it is skipped if
  // loadFinished was already seen.
  QSignalSpy loaded(&model, &app::AppModel::loadFinished);
  QSignalSpy refreshed(model.session(), &app::DeviceSession::devicesRefreshed);
  model.session()->refreshDevices();
  QVERIFY(refreshed.wait(10000));
  QVERIFY(!loaded.isEmpty() || loaded.wait(10000));
  QCOMPARE(model.session()->phase(), app::DeviceSession::Phase::Ready);
}

}  // namespace velloray::apptest
