// The welcome view's state on a live model whose scripted devices come and go and change their
// problems between poll rounds.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "Support/FakeDeviceAccess.h"
#include "VellorayApp/model/AppModel.h"
#include "VellorayApp/window/WelcomeState.h"

using namespace Qt::StringLiterals;
using velloray::app::AppModel;
using velloray::app::DeviceFailure;
using velloray::app::DeviceSession;
using velloray::app::WelcomeState;
using velloray::app::window::ProblemCard;
using FakeDevices = velloray::apptest::FakeDeviceAccess;

namespace {

// Plays scripted devices against a live AppModel and checks which problem card a WelcomeState
// shows after each poll round. A test changes the fake device list, then calls pollOnce, since the
// model learns of a change when it refreshes. The three failures here lead to three different
// cards: locked, not trusted, and the general one that quotes the message. The fake list and the
// model are rebuilt for each test, so no device carries over.
const DeviceFailure kLocked{"The device is locked.", true, "deviceLocked"};
const DeviceFailure kNotTrusted{"This device doesn't trust this computer yet.", true, "notTrusted"};
const DeviceFailure kTimedOut{"The device didn't answer in time.", true, "timedOut"};

FakeDevices::Device phoneWith(const std::string& udid, const DeviceFailure& problem) {
  FakeDevices::Device device = FakeDevices::phone(udid, "Ada's iPhone");
  device.problem = problem;
  return device;
}

}  // namespace

class WelcomeStateTests : public QObject {
  Q_OBJECT

  QTemporaryDir m_support;
  std::unique_ptr<FakeDevices> m_devices;
  std::unique_ptr<AppModel> m_model;

  // The spy is set before the refresh, and the isEmpty check covers a round that ends inside the
  // call, for which wait() would time out. A failed QVERIFY returns from this helper alone: the
  // test is marked failed, but the calling function runs on.
  static void pollOnce(AppModel& model) {
    QSignalSpy refreshed(model.session(), &DeviceSession::devicesRefreshed);
    model.session()->refreshDevices();
    QVERIFY(!refreshed.isEmpty() || refreshed.wait(5000));
  }

 private Q_SLOTS:
  void init() {
    m_devices = std::make_unique<FakeDevices>();
    AppModel::Options options;
    options.deviceAccess = m_devices.get();
    options.applicationSupport = m_support.path().toStdString();
    options.agentSocketPath = m_support.filePath(u"agent.sock"_s).toStdString();
    m_model = std::make_unique<AppModel>(options);
  }

  // The model goes first because its options were given a raw pointer to the fake devices.
  void cleanup() {
    m_model.reset();
    m_devices.reset();
  }

  // Follows the signal count through the rounds: 0 with no device, 1 for BBBB locked, 2 when AAAA
  // takes the card, 3 for its new problem, still 3 when BBBB changes behind it, then 4 and 5 as
  // the two are detached.
  void theCardFollowsTheFirstListedProblem() {
    WelcomeState state;
    state.setAppModel(m_model.get());
    QSignalSpy problem(&state, &WelcomeState::problemChanged);
    pollOnce(*m_model);
    QVERIFY(!state.hasProblem());
    QCOMPARE(state.problem(), ProblemCard{});
    QCOMPARE(problem.count(), 0);

    m_devices->attach(phoneWith("BBBB", kLocked));
    pollOnce(*m_model);
    QVERIFY(state.hasProblem());
    QCOMPARE(state.problem().title, u"Unlock your device"_s);
    QVERIFY(!state.problem().offersFileManager);
    QCOMPARE(problem.count(), 1);

    // A device listed before it takes the card.
    m_devices->attach(phoneWith("AAAA", kNotTrusted));
    pollOnce(*m_model);
    QCOMPARE(state.problem().title, u"Tap Trust on your device"_s);
    QVERIFY(state.problem().offersFileManager);
    QCOMPARE(problem.count(), 2);

    // The same device with another problem: the card is its new one.
    m_devices->setProblem("AAAA", kTimedOut);
    pollOnce(*m_model);
    QCOMPARE(state.problem(),
             (ProblemCard{u"Can't read this device yet"_s,
                          {u"The device didn't answer in time."_s,
                           u"Try another cable or USB port. Cables that only charge don't carry "
                           u"data."_s},
                          false}));
    QCOMPARE(problem.count(), 3);

    // A second device changing behind the first leaves the card as it is.
    m_devices->setProblem("BBBB", kNotTrusted);
    pollOnce(*m_model);
    QCOMPARE(state.problem().title, u"Can't read this device yet"_s);
    QCOMPARE(problem.count(), 3);

    m_devices->detach("AAAA");
    pollOnce(*m_model);
    // BBBB was locked at first, so the Trust title shows that its change behind AAAA was kept and
    // comes up once AAAA is gone.
    QCOMPARE(state.problem().title, u"Tap Trust on your device"_s);
    m_devices->detach("BBBB");
    pollOnce(*m_model);
    QVERIFY(!state.hasProblem());
    QCOMPARE(problem.count(), 5);
    QCOMPARE(m_model->session()->phase(), DeviceSession::Phase::Welcome);
  }

  // The poll is over before the state exists, so no later signal brings the problem: setAppModel
  // itself must read it. Passing null clears the card.
  void aStateTakesTheModelsProblemWhenGivenIt() {
    m_devices->attach(phoneWith("AAAA", kLocked));
    pollOnce(*m_model);
    WelcomeState state;
    QVERIFY(!state.hasProblem());
    state.setAppModel(m_model.get());
    QCOMPARE(state.problem().title, u"Unlock your device"_s);
    state.setAppModel(nullptr);
    QVERIFY(!state.hasProblem());
  }
};

QTEST_GUILESS_MAIN(WelcomeStateTests)
#include "WelcomeStateTests.moc"
