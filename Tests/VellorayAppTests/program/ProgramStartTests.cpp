// The program as a person starts and ends it: the command-line answers that need no window, one
// Velloray per application-support folder, and the orderly end a termination signal brings,
// with real processes.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "AgentBridge/AgentSocket.h"
#include "Support/SimulatedDevices.h"
#include "VellorayApp/program/SingleInstance.h"

using namespace Qt::StringLiterals;
using velloray::app::SingleInstance;
using velloray::apptest::SimulatedDevices;

namespace {

constexpr int kPatienceMs = 60000;

struct Finished {
  int status = -1;
  QString output;
  QString errors;
};

}  // namespace

class ProgramStartTests : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> m_folder;
  QByteArray m_runtimeBefore;

  // Velloray's own folder inside the test's application-support folder.
  [[nodiscard]] QString supportFolder() const { return m_folder->filePath(u"data/Velloray"_s); }

  [[nodiscard]] QString runtimeFolder() const { return m_folder->filePath(u"run"_s); }

  // An application-support folder that cannot be made, whoever runs the test (root included):
  // its parent is a regular file.
  [[nodiscard]] QProcessEnvironment unwritableData() const {
    QProcessEnvironment blocked = environment();
    blocked.insert(u"XDG_DATA_HOME"_s, m_folder->filePath(u"file/data"_s));
    return blocked;
  }

  // The runtime folder's lock is held by a process, and its socket is there.
  [[nodiscard]] bool runtimeGuardUp() const {
    const QDir run(runtimeFolder());
    const QStringList sockets = run.entryList({u"velloray-*.sock"_s}, QDir::System);
    const QStringList locks = run.entryList({u"velloray-*.lock"_s}, QDir::Files);
    if (sockets.size() != 1 || locks.size() != 1) {
      return false;
    }
    const int fd =
        ::open(QFile::encodeName(run.filePath(locks.first())).constData(), O_RDWR | O_CLOEXEC);
    const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0) {
      ::close(fd);
    }
    return held;
  }

  [[nodiscard]] QProcessEnvironment environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, m_folder->filePath(u"home"_s));
    environment.insert(u"XDG_DATA_HOME"_s, m_folder->filePath(u"data"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, m_folder->filePath(u"config"_s));
    environment.insert(u"VELLORAY_AGENT_SOCKET"_s, m_folder->filePath(u"agent.sock"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtimeFolder());
    environment.insert(u"VELLORAY_USBMUXD_SOCKET"_s, m_folder->filePath(u"no-usbmuxd.sock"_s));
    environment.insert(u"VELLORAY_TELEMETRY"_s, u"0"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    return environment;
  }

  // A Velloray on the sample that keeps running until it is stopped.
  std::unique_ptr<QProcess> start(const QStringList& arguments = {u"--sample"_s, u"--welcome"_s}) {
    return startWith(environment(), arguments);
  }

  static std::unique_ptr<QProcess> startWith(const QProcessEnvironment& environment,
                                             const QStringList& arguments = {u"--sample"_s,
                                                                             u"--welcome"_s}) {
    auto program = std::make_unique<QProcess>();
    program->setProcessEnvironment(environment);
    program->start(QStringLiteral(VELLORAY_PROGRAM), arguments);
    return program;
  }

  static Finished waitForEnd(QProcess& program) {
    if (!program.waitForFinished(kPatienceMs)) {
      program.kill();
      program.waitForFinished();
    }
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
            QString::fromLocal8Bit(program.readAllStandardOutput()),
            QString::fromLocal8Bit(program.readAllStandardError())};
  }

  Finished run(const QStringList& arguments, QProcessEnvironment environment) {
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VELLORAY_PROGRAM), arguments);
    return waitForEnd(program);
  }

  // True when some process holds the folder's lock (taking it for a moment when nobody does).
  [[nodiscard]] bool folderHeld() const {
    const int fd = ::open(QFile::encodeName(supportFolder() + u"/instance.lock"_s).constData(),
                          O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      return false;
    }
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
  }

  // The instance is up once it holds the folder and listens for later starts.
  [[nodiscard]] bool instanceUp() const {
    return folderHeld() && QFile::exists(supportFolder() + u"/instance.sock"_s);
  }

  static void stop(QProcess& program) {
    program.kill();
    program.waitForFinished();
  }

 private Q_SLOTS:
  void init() {
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    QVERIFY(QDir().mkpath(runtimeFolder()));
    QFile file(m_folder->filePath(u"file"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The instances this test makes in its own process use the same runtime folder.
    m_runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder()));
  }

  void cleanup() {
    if (m_runtimeBefore.isNull()) {
      qunsetenv("XDG_RUNTIME_DIR");
    } else {
      qputenv("XDG_RUNTIME_DIR", m_runtimeBefore);
    }
    m_folder.reset();
  }

  void answersWithoutAWindow_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("firstErrorLine");

    QTest::newRow("help") << QStringList{u"--help"_s} << 0 << u"Usage: velloray [options]"_s
                          << QString();
    QTest::newRow("version") << QStringList{u"--sample"_s, u"--version"_s} << 0
                             << u"velloray " VELLORAY_VERSION "\n"_s << QString();
    QTest::newRow("unknown option") << QStringList{u"--sample"_s, u"--colour"_s} << 2 << QString()
                                    << u"velloray: unknown option \"--colour\""_s;
  }

  void answersWithoutAWindow() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(QString, firstErrorLine);
    // No display and a platform that needs one: anything of the window would fail.
    QProcessEnvironment noDisplay = environment();
    noDisplay.remove(u"DISPLAY"_s);
    noDisplay.remove(u"WAYLAND_DISPLAY"_s);
    noDisplay.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    const Finished finished = run(arguments, noDisplay);
    QCOMPARE(finished.status, status);
    if (status == 0) {
      QVERIFY2(finished.output.startsWith(output), qPrintable(finished.output));
      QCOMPARE(finished.errors, QString());
    } else {
      QCOMPARE(finished.output, QString());
      const QStringList lines = finished.errors.split(u'\n');
      QCOMPARE(lines.first(), firstErrorLine);
      QCOMPARE(lines.at(1), u"Usage: velloray [options]"_s);
    }
    QVERIFY(!QFile::exists(supportFolder()));
  }

  void qtOptionsStillWork() {
    // "-platform offscreen" is Qt's; without it the xcb platform would find no display.
    QProcessEnvironment noDisplay = environment();
    noDisplay.remove(u"DISPLAY"_s);
    noDisplay.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    const QString picture = m_folder->filePath(u"window.png"_s);
    const Finished finished = run(
        {u"-platform"_s, u"offscreen"_s, u"--welcome"_s, u"--screenshot"_s, picture}, noDisplay);
    QVERIFY2(finished.status == 0, qPrintable(finished.errors));
    QVERIFY(QFile::exists(picture));
  }

  void aSecondStartRaisesTheFirstAndLeaves() {
    // The first instance is this test, holding the folder as the program does.
    SingleInstance first(supportFolder());
    QCOMPARE(first.claim(), SingleInstance::Start::First);
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    QProcess second;
    second.setProcessEnvironment(environment());
    QSignalSpy finished(&second, &QProcess::finished);
    second.start(QStringLiteral(VELLORAY_PROGRAM), {u"--sample"_s});
    // The event loop turns while we wait, so the first instance answers.
    QVERIFY(finished.wait(kPatienceMs));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(raised.count(), 1);
  }

  void aSecondProgramLeavesTheFirstRunning() {
    const auto first = start();
    QTRY_VERIFY_WITH_TIMEOUT(instanceUp(), kPatienceMs);
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(QStringLiteral(VELLORAY_PROGRAM), {u"--sample"_s});
    const Finished secondEnd = waitForEnd(second);
    QVERIFY2(secondEnd.status == 0, qPrintable(secondEnd.errors));
    QCOMPARE(first->state(), QProcess::Running);
    stop(*first);
  }

  void aKilledInstanceNeverBlocksTheNext() {
    const auto first = start();
    QTRY_VERIFY_WITH_TIMEOUT(instanceUp(), kPatienceMs);
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(kPatienceMs));
    // The lock went with the process; its socket file is left behind.
    QVERIFY(!folderHeld());
    QVERIFY(QFile::exists(supportFolder() + u"/instance.sock"_s));

    const auto next = start();
    QTRY_VERIFY_WITH_TIMEOUT(instanceUp(), kPatienceMs);
    QCOMPARE(next->state(), QProcess::Running);
    // And it answers later starts over the socket it made anew.
    QProcess third;
    third.setProcessEnvironment(environment());
    third.start(QStringLiteral(VELLORAY_PROGRAM), {u"--sample"_s});
    QCOMPARE(waitForEnd(third).status, 0);
    QCOMPARE(next->state(), QProcess::Running);
    stop(*next);
  }

  // A read-only or full file system leaves no room for the folder's lock; the runtime folder's
  // lock still keeps a second Velloray from polling and applying beside the first.
  void anUnwritableFolderStillAllowsOnlyOne() {
    const auto first = startWith(unwritableData());
    QTRY_VERIFY_WITH_TIMEOUT(runtimeGuardUp(), kPatienceMs);
    QCOMPARE(first->state(), QProcess::Running);

    const Finished second = run({u"--sample"_s}, unwritableData());
    QVERIFY2(second.status == 0, qPrintable(second.errors));
    QCOMPARE(first->state(), QProcess::Running);
    stop(*first);
  }

  void noPlaceForALockRefusesToStart() {
    QProcessEnvironment nowhere = unwritableData();
    nowhere.insert(u"XDG_RUNTIME_DIR"_s, m_folder->filePath(u"file/run"_s));
    const Finished finished = run({u"--sample"_s}, nowhere);
    QCOMPARE(finished.status, 1);
    // Qt may warn about the runtime folder first; ours is the last line.
    const QString last = finished.errors.trimmed().split(u'\n').last();
    QVERIFY2(last.startsWith(u"velloray: neither "_s), qPrintable(finished.errors));
    QVERIFY2(last.contains(u"so Velloray can't make sure it runs only once."_s),
             qPrintable(finished.errors));
  }

  // A script's screenshot beside a running Velloray gets its picture and leaves the running one
  // alone: still serving later starts and its agents.
  void aScreenshotRunsBesideARunningInstance() {
    const auto first = start({u"--sample"_s});
    const QString agentSocket = m_folder->filePath(u"agent.sock"_s);
    QTRY_VERIFY_WITH_TIMEOUT(instanceUp() && QFile::exists(agentSocket), kPatienceMs);

    const QString picture = m_folder->filePath(u"s.png"_s);
    const Finished shot = run({u"--sample"_s, u"--screenshot"_s, picture}, environment());
    QVERIFY2(shot.status == 0, qPrintable(shot.errors));
    QVERIFY(QFile::exists(picture));

    QCOMPARE(first->state(), QProcess::Running);
    QVERIFY(instanceUp());
    QVERIFY(QFile::exists(agentSocket));
    const Finished later = run({u"--sample"_s}, environment());
    QCOMPARE(later.status, 0);
    QCOMPARE(first->state(), QProcess::Running);
    stop(*first);
  }

  void twoStartsAtOnceLeaveOne() {
    const auto one = start();
    const auto other = start();
    // One of them hands over to the other and leaves with status 0.
    QTRY_VERIFY_WITH_TIMEOUT(
        one->state() == QProcess::NotRunning || other->state() == QProcess::NotRunning,
        kPatienceMs);
    QProcess& left = one->state() == QProcess::NotRunning ? *one : *other;
    QProcess& stays = &left == one.get() ? *other : *one;
    QCOMPARE(left.exitStatus(), QProcess::NormalExit);
    QCOMPARE(left.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(instanceUp(), kPatienceMs);
    QCOMPARE(stays.state(), QProcess::Running);
    stop(stays);
  }

  // A session that ends (logout, shutdown, Ctrl+C in a terminal) ends Velloray as Quit does: the
  // edit just made is in the draft file, the agent socket is gone, and the status is 0.
  void aTerminationSignalQuitsInOrder_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int{SIGTERM};
    QTest::newRow("SIGINT") << int{SIGINT};
    QTest::newRow("SIGHUP") << int{SIGHUP};
  }

  void aTerminationSignalQuitsInOrder() {
    QFETCH(int, signal);
    SimulatedDevices devices;
    auto scenario = SimulatedDevices::shippedScenario("iphone-ios17.json");
    QVERIFY2(scenario, scenario ? "" : scenario.error().c_str());
    devices.start(std::move(*scenario));
    QVERIFY(devices.running());

    QProcessEnvironment withDevice = environment();
    withDevice.insert(u"VELLORAY_USBMUXD_SOCKET"_s,
                      QString::fromStdString(devices.socketPath().string()));
    QProcess program;
    program.setProcessEnvironment(withDevice);
    program.start(QStringLiteral(VELLORAY_PROGRAM), {});
    QVERIFY(program.waitForStarted());

    // Once the device is open, an agent's proposal is the edit (a Dock turned around).
    const std::string socket = m_folder->filePath(u"agent.sock"_s).toStdString();
    auto ask = [&socket](const nlohmann::json& request) {
      auto reply = velloray::bridge::AgentSocketClient::call(request, socket);
      return reply ? *reply : nlohmann::json();
    };
    nlohmann::json view;
    QTRY_VERIFY_WITH_TIMEOUT((view = ask({{"tool", "get_layout"}})).contains("result"),
                             kPatienceMs);
    nlohmann::json dock = nlohmann::json::array();
    for (const auto& item : view["result"]["dock"]) {
      dock.insert(dock.begin(), item["id"]);
    }
    nlohmann::json pages = nlohmann::json::array();
    for (const auto& page : view["result"]["pages"]) {
      nlohmann::json entries = nlohmann::json::array();
      for (const auto& item : page) {
        if (item["type"] == "folder") {
          nlohmann::json ids = nlohmann::json::array();
          for (const auto& inside : item["items"]) {
            ids.push_back(inside["id"]);
          }
          entries.push_back({{"folder", item["name"]}, {"items", ids}});
        } else {
          entries.push_back(item["id"]);
        }
      }
      pages.push_back(entries);
    }
    const nlohmann::json proposed =
        ask({{"tool", "propose_layout"}, {"arguments", {{"dock", dock}, {"pages", pages}}}});
    QVERIFY2(proposed.contains("result"), proposed.dump().c_str());

    ::kill(static_cast<pid_t>(program.processId()), signal);
    const Finished ended = waitForEnd(program);
    QCOMPARE(ended.status, 0);
    const QString device = supportFolder() + u"/devices/00008130-001A2B3C4D5E6F17"_s;
    QVERIFY(QFile::exists(device + u"/draft.plist"_s));
    QVERIFY(!QFile::exists(QString::fromStdString(socket)));
    QVERIFY2(!ended.errors.contains(u"QThread"_s), qPrintable(ended.errors));
  }
};

QTEST_GUILESS_MAIN(ProgramStartTests)
#include "ProgramStartTests.moc"
