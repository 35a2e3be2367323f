// The model's device poll and loading through the program's device link, against the simulated
// device on a socket in a temporary folder (HOME and XDG_DATA_HOME there too). Devices are
// plugged in, unplugged, locked and unlocked with the simulator's control commands.
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "Support/FakeDeviceAccess.h"
#include "Support/SimulatedDevices.h"
#include "VellorayApp/device/DeviceLinkAccess.h"
#include "VellorayApp/model/AppModel.h"

using namespace Qt::StringLiterals;
using velloray::app::AppModel;
using velloray::app::AttachedRecord;
using velloray::app::DeviceAccess;
using velloray::app::DeviceFailure;
using velloray::app::DeviceLinkAccess;
using velloray::app::DeviceSession;
using velloray::apptest::SimulatedDevices;
using velloray::core::Result;

namespace {

const QString kAda = u"00008130-0000000000000A01"_s;
const QString kBo = u"00008130-0000000000000B02"_s;
const QString kCy = u"00008130-0000000000000C03"_s;

// Three iPhones, none plugged in yet; Cy's is locked.
constexpr const char* kThreePhones = R"({"devices": [
  {"base": "iphone-ios17.json", "udid": "00008130-0000000000000A01", "name": "Ada's iPhone",
   "attached": false},
  {"base": "iphone-ios17.json", "udid": "00008130-0000000000000B02", "name": "Bo's iPhone",
   "attached": false},
  {"base": "iphone-ios17.json", "udid": "00008130-0000000000000C03", "name": "Cy's iPhone",
   "attached": false, "locked": true}
]})";

// A device that never answers still fails a test quickly; a healthy one answers in milliseconds.
velloray::devicelink::LinkTimeouts testTimeouts() {
  velloray::devicelink::LinkTimeouts timeouts;
  timeouts.iconState = std::chrono::seconds(2);
  timeouts.iconStateSettle = std::chrono::milliseconds(50);
  return timeouts;
}

// The program's device access, counting usbmuxd's list requests; it can also hold one device's
// snapshot back (read, but not handed over) until released.
struct WatchedAccess : velloray::apptest::FakeDeviceAccess {
  WatchedAccess() : FakeDeviceAccess(std::make_unique<DeviceLinkAccess>(testTimeouts())) {}
  void holdSnapshotOf(const QString& udid) { FakeDeviceAccess::holdSnapshotOf(udid.toStdString()); }
};

}  // namespace

class DevicePollTests : public QObject {
  Q_OBJECT

  std::unique_ptr<SimulatedDevices> m_devices;

  [[nodiscard]] std::filesystem::path socketPath() const { return m_devices->socketPath(); }

  void startSimulator(const char* scenarioJson) { m_devices->start(scenarioJson); }

  void control(const QString& command) { m_devices->control(command.toStdString()); }

  AppModel::Options options(DeviceAccess& access) const {
    AppModel::Options options;
    options.deviceAccess = &access;
    options.pollInterval = std::chrono::milliseconds(20);
    options.agentSocketPath = m_devices->filePath(u"agent.sock"_s).toStdString();
    return options;
  }

  // One poll round, as the poll's timer runs it, and the load it may start.
  static void pollOnce(AppModel& model) {
    QSignalSpy refreshed(model.session(), &DeviceSession::devicesRefreshed);
    QSignalSpy loaded(&model, &AppModel::loadFinished);
    model.session()->refreshDevices();
    QVERIFY(!refreshed.isEmpty() || refreshed.wait(10000));
    if (model.session()->phase() == DeviceSession::Phase::Loading) {
      QVERIFY(!loaded.isEmpty() || loaded.wait(10000));
    }
  }

  static const velloray::app::DeviceEntry* entry(const AppModel& model, const QString& udid) {
    for (const auto& candidate : model.session()->deviceEntries()) {
      if (QString::fromStdString(candidate.id) == udid) {
        return &candidate;
      }
    }
    return nullptr;
  }

 private Q_SLOTS:
  void init() {
    m_devices = std::make_unique<SimulatedDevices>(testTimeouts());
    QVERIFY(m_devices->isValid());
    m_devices->useFolderAsHome();
  }

  void cleanup() { m_devices.reset(); }

  void withoutUsbmuxdThePollStaysCalm() {
    // No simulator: the socket does not exist, as on a computer without usbmuxd.
    WatchedAccess access;
    AppModel model(options(access));
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    int rounds = 0;
    connect(model.session(), &DeviceSession::devicesRefreshed, this, [&] {
      ++rounds;
      // Each round has finished and the next is not yet running: one request per round.
      QCOMPARE(access.listRequests(), rounds);
    });
    model.start();
    QTRY_VERIFY_WITH_TIMEOUT(rounds >= 5, 10000);
    QVERIFY(model.session()->deviceEntries().empty());
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Welcome);
    QCOMPARE(model.session()->selectedID(), QString());
    QCOMPARE(model.notice()->text(), QString());
  }

  void thePollFollowsDevicesComingAndGoing() {
    startSimulator(kThreePhones);
    WatchedAccess access;
    AppModel model(options(access));

    pollOnce(model);
    QVERIFY(model.session()->deviceEntries().empty());
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Welcome);
    QCOMPARE(access.listRequests(), 1);

    // A trusted device is selected and loaded without anyone asking.
    control(u"attach "_s + kAda);
    pollOnce(model);
    QCOMPARE(model.session()->selectedID(), kAda);
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Ready);
    QCOMPARE(model.session()->deviceName(), u"Ada's iPhone"_s);
    QCOMPARE(model.session()->productVersion(), u"17.4.1"_s);
    QVERIFY(model.editor()->pageCount() > 0);
    const int generation = model.session()->loadGeneration();

    // Another device changes nothing but the list, coming and going.
    control(u"attach "_s + kBo);
    pollOnce(model);
    QCOMPARE(model.session()->devices()->rowCount(), 2);
    QCOMPARE(model.session()->selectedID(), kAda);
    QCOMPARE(model.session()->loadGeneration(), generation);
    control(u"detach "_s + kBo);
    pollOnce(model);
    QCOMPARE(model.session()->devices()->rowCount(), 1);
    QCOMPARE(model.session()->selectedID(), kAda);
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Ready);
    QCOMPARE(model.session()->loadGeneration(), generation);

    // The selected device is unplugged: back to the welcome view.
    control(u"detach "_s + kAda);
    pollOnce(model);
    QCOMPARE(model.session()->selectedID(), QString());
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Welcome);
    QCOMPARE(model.session()->devices()->rowCount(), 0);
    QCOMPARE(access.listRequests(), 5);
  }

  void aLockedDeviceIsListedWithItsProblemUntilUnlocked() {
    startSimulator(kThreePhones);
    WatchedAccess access;
    AppModel model(options(access));
    control(u"attach "_s + kCy);

    for (int round = 0; round < 2; ++round) {
      pollOnce(model);
      QCOMPARE(model.session()->deviceEntries().size(), size_t{1});
      const auto* locked = entry(model, kCy);
      QVERIFY(locked != nullptr);
      QCOMPARE(locked->info.name, std::string("iPhone or iPad"));
      QCOMPARE(locked->problem,
               std::optional<std::string>("The device is locked. Unlock it and try again."));
      QVERIFY(locked->problemError);
      QCOMPARE(locked->problemError->code, std::string("deviceLocked"));
      QVERIFY(locked->problemError->deviceError);
      QCOMPARE(model.session()->selectedID(), QString());
      QCOMPARE(model.session()->phase(), DeviceSession::Phase::Welcome);
    }

    // Unlocked, it is read and loaded on the next round.
    control(u"unlock "_s + kCy);
    pollOnce(model);
    QVERIFY(!entry(model, kCy)->problem);
    QCOMPARE(model.session()->selectedID(), kCy);
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Ready);
    QCOMPARE(model.session()->deviceName(), u"Cy's iPhone"_s);
  }

  void eachTrustProblemNamesItsCaseForTheAdvice() {
    // Each device starts from a shipped scenario showing one problem.
    startSimulator(R"({"devices": [
      {"base": "locked.json", "udid": "locked"},
      {"base": "trust-pending.json", "udid": "pending"},
      {"base": "trust-expired.json", "udid": "expired"},
      {"base": "trust-declined.json", "udid": "declined"},
      {"base": "no-pair-record.json", "udid": "unpaired"}
    ]})");
    WatchedAccess access;
    AppModel model(options(access));
    pollOnce(model);

    const std::map<std::string, std::string> expected{{"locked", "deviceLocked"},
                                                      {"pending", "trustDialogPending"},
                                                      {"expired", "trustExpired"},
                                                      {"declined", "trustDeclined"},
                                                      {"unpaired", "notTrusted"}};
    QCOMPARE(model.session()->deviceEntries().size(), expected.size());
    for (const auto& listed : model.session()->deviceEntries()) {
      const auto code = expected.find(listed.id);
      QVERIFY2(code != expected.end(), listed.id.c_str());
      QVERIFY2(listed.problemError, listed.id.c_str());
      QCOMPARE(listed.problemError->code, code->second);
      QVERIFY(listed.problemError->deviceError);
      QCOMPARE(listed.problem, std::optional<std::string>(listed.problemError->message));
    }
    QCOMPARE(model.session()->selectedID(), QString());
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Welcome);
  }

  void anotherAreasErrorIsNotTakenForADeviceError() {
    using velloray::devicelink::DeviceLinkError;
    const DeviceFailure passedOn =
        DeviceLinkAccess::failureOf(DeviceLinkError::passedOn("The layout can't be read."));
    QCOMPARE(passedOn, (DeviceFailure{"The layout can't be read.", false, "passedOn"}));
    const DeviceFailure refused =
        DeviceLinkAccess::failureOf(DeviceLinkError::connectionRefused(62078, 3));
    QCOMPARE(refused.message, DeviceLinkError::connectionRefused(62078, 3).description());
    QVERIFY(refused.deviceError);
    QCOMPARE(refused.code, std::string("connectionRefused"));
  }

  void aLaterSelectionWinsOverAnEarlierLoad() {
    startSimulator(kThreePhones);
    control(u"attach "_s + kAda);
    control(u"attach "_s + kBo);
    WatchedAccess access;
    access.holdSnapshotOf(kAda);
    AppModel model(options(access));
    // However the test ends, Ada's read is let go before the model waits for its workers.
    auto releaseAda = qScopeGuard([&access] { access.release(); });

    // The round selects Ada's iPhone (listed first) and starts its load, which is held.
    QSignalSpy refreshed(model.session(), &DeviceSession::devicesRefreshed);
    model.session()->refreshDevices();
    QVERIFY(refreshed.wait(10000));
    QCOMPARE(model.session()->selectedID(), kAda);
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Loading);

    QSignalSpy loaded(&model, &AppModel::loadFinished);
    model.select(kBo);
    const int generationOfBo = model.session()->loadGeneration();
    QVERIFY(loaded.wait(10000));
    QCOMPARE(loaded.takeFirst().at(0).toInt(), generationOfBo);
    QCOMPARE(model.session()->deviceName(), u"Bo's iPhone"_s);
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Ready);

    // Ada's read comes in late and is dropped.
    releaseAda.dismiss();
    access.release();
    QVERIFY(loaded.wait(10000));
    QVERIFY(loaded.takeFirst().at(0).toInt() < generationOfBo);
    QCOMPARE(model.session()->selectedID(), kBo);
    QCOMPARE(model.session()->deviceName(), u"Bo's iPhone"_s);
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Ready);
  }

  void anUnpluggedDevicesLoadNeverReturns() {
    startSimulator(kThreePhones);
    control(u"attach "_s + kAda);
    WatchedAccess access;
    access.holdSnapshotOf(kAda);
    AppModel model(options(access));
    auto releaseAda = qScopeGuard([&access] { access.release(); });

    QSignalSpy refreshed(model.session(), &DeviceSession::devicesRefreshed);
    model.session()->refreshDevices();
    QVERIFY(refreshed.wait(10000));
    QCOMPARE(model.session()->selectedID(), kAda);
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Loading);

    // Unplugged while its read is under way: the welcome view shows.
    control(u"detach "_s + kAda);
    pollOnce(model);
    QCOMPARE(model.session()->selectedID(), QString());
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Welcome);

    // The read ends late; with nothing selected it must not put up a device's page or problem.
    QSignalSpy loaded(&model, &AppModel::loadFinished);
    releaseAda.dismiss();
    access.release();
    QVERIFY(loaded.wait(10000));
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Welcome);
    QCOMPARE(model.session()->failureMessage(), QString());
    QVERIFY(!model.session()->hasInfo());
  }

  void theSampleAloneNeverAsksUsbmuxd() {
    startSimulator(kThreePhones);
    control(u"attach "_s + kAda);
    WatchedAccess access;
    AppModel::Options sampleOptions = options(access);
    sampleOptions.sampleOnly = true;
    AppModel model(sampleOptions);
    model.start();
    model.select(u"sample"_s);
    QSignalSpy refreshed(model.session(), &DeviceSession::devicesRefreshed);
    QTRY_VERIFY_WITH_TIMEOUT(refreshed.count() >= 3, 10000);
    QCOMPARE(access.listRequests(), 0);
    QVERIFY(model.session()->deviceEntries().empty());
    QCOMPARE(model.session()->selectedID(), u"sample"_s);
  }

  void iconsArriveOneByOneAndAFailureKeepsWhatCame() {
    startSimulator(kThreePhones);
    control(u"attach "_s + kAda);
    // The connection closes on the third icon request.
    control(u"fault "_s + kAda +
            uR"( {"request": "getIconPNGData", "action": "drop", "skip": 2})"_s);
    DeviceLinkAccess access(testTimeouts());
    auto listed = access.listDevices();
    QVERIFY(listed && listed->size() == 1);

    std::mutex mutex;
    std::vector<std::string> delivered;
    bool onTheCallersThread = false;
    const auto caller = std::this_thread::get_id();
    auto fetched = access.icons(
        listed->front(),
        {"com.apple.mobilephone", "com.apple.mobilesafari", "com.apple.MobileSMS",
         "com.apple.Music"},
        [&](const std::string& identifier, const std::vector<std::uint8_t>& png) {
          std::lock_guard lock(mutex);
          onTheCallersThread = onTheCallersThread || std::this_thread::get_id() == caller;
          // Every icon is a PNG image as the device sent it.
          if (png.size() > 8 && png[1] == 'P' && png[2] == 'N' && png[3] == 'G') {
            delivered.push_back(identifier);
          }
        });
    QVERIFY(!fetched);
    QCOMPARE(fetched.error().code, std::string("connectionClosed"));
    QVERIFY(fetched.error().deviceError);
    QCOMPARE(delivered,
             (std::vector<std::string>{"com.apple.mobilephone", "com.apple.mobilesafari"}));
    QVERIFY(!onTheCallersThread);

    // The apply flow's device reads the same home screen.
    auto device = access.homeScreen(listed->front());
    QVERIFY(device != nullptr);
    QVERIFY(device->readIconState({}).has_value());

    // Gone from usbmuxd's list, it cannot be read: a device error, with its case named.
    control(u"detach "_s + kAda);
    auto gone = access.info(listed->front());
    QVERIFY(!gone);
    QVERIFY(gone.error().deviceError);
    QVERIFY(!gone.error().code.empty());
    QCOMPARE(access.listDevices().value(), std::vector<AttachedRecord>{});
  }

  // The program itself: "--sample" never opens usbmuxd's socket; without it, the program finds
  // a plugged-in device and shows it.
  void theProgramUsesTheDeviceLinkUnlessShowingTheSample() {
    QLocalServer usbmuxd;
    const QString listening = m_devices->filePath(u"listening.sock"_s);
    QVERIFY(usbmuxd.listen(listening));
    int connections = 0;
    connect(&usbmuxd, &QLocalServer::newConnection, this, [&] {
      ++connections;
      delete usbmuxd.nextPendingConnection();
    });

    auto run = [this](const QStringList& arguments, const QString& socket) {
      QProcess program;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert(u"VELLORAY_USBMUXD_SOCKET"_s, socket);
      environment.insert(u"VELLORAY_AGENT_SOCKET"_s, m_devices->filePath(u"program-agent.sock"_s));
      environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
      program.setProcessEnvironment(environment);
      QSignalSpy finished(&program, &QProcess::finished);
      QElapsedTimer clock;
      clock.start();
      program.start(QStringLiteral(VELLORAY_PROGRAM), arguments);
      // The event loop keeps turning meanwhile, so the listening socket sees any connection.
      const bool ended = finished.wait(60000);
      if (!ended) {
        program.kill();
        program.waitForFinished();
      }
      // A failure says how the program ended, so that a crash is told from a refusal.
      const int status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
      return std::pair(status, u"%1 after %2 ms, exit code %3; standard error: %4"_s
                                   .arg(!ended       ? u"killed"_s
                                        : status < 0 ? u"crashed"_s
                                                     : u"ended"_s)
                                   .arg(clock.elapsed())
                                   .arg(program.exitCode())
                                   .arg(QString::fromLocal8Bit(program.readAllStandardError())));
    };

    const QString samplePicture = m_devices->filePath(u"sample.png"_s);
    const auto [sampleExit, sampleErrors] =
        run({u"--sample"_s, u"--screenshot"_s, samplePicture}, listening);
    QVERIFY2(sampleExit == 0, qPrintable(sampleErrors));
    QVERIFY(QFileInfo::exists(samplePicture));
    QCOMPARE(connections, 0);

    startSimulator(kThreePhones);
    control(u"attach "_s + kAda);
    const QString devicePicture = m_devices->filePath(u"device.png"_s);
    const auto [deviceExit, deviceErrors] =
        run({u"--screenshot"_s, devicePicture}, QString::fromStdString(socketPath().string()));
    // The screenshot is only taken once the device is ready.
    QVERIFY2(deviceExit == 0, qPrintable(deviceErrors));
    QVERIFY(QFileInfo::exists(devicePicture));
  }
};

QTEST_GUILESS_MAIN(DevicePollTests)
#include "DevicePollTests.moc"
