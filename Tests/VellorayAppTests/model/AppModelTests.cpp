/*
 * Runs the app model against scripted devices, and the notice banner against a clock moved by
 * hand, so the cases need neither a phone nor real waiting for a notice to go. Device cases build
 * a model on the fake access, let pollOnce run a round and the load it may start, then compare the
 * session's phase, entries and messages. Those answers arrive through the event loop, so a signal
 * spy is set up before the call that starts the work. The banner cases step to one millisecond
 * before a deadline and then onto it.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Support/FakeDeviceAccess.h"
#include "Support/TestClocks.h"
#include "VellorayApp/model/AppModel.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using velloray::app::AppModel;
using velloray::app::DeviceFailure;
using velloray::app::DeviceSession;
using velloray::app::NoticeBanner;
using velloray::apptest::ManualClock;
using velloray::core::DeviceInfo;
using velloray::core::DeviceSnapshot;
using velloray::core::Result;

namespace {

// Also the expected text: the cases compare its message with the device entry and with the
// session's failure message.
const DeviceFailure kLocked{"The device is locked. Unlock it and try again.", true, "deviceLocked"};

// Scripted devices behind a usbmuxd that answers from a table; called from worker threads.
using FakeDevices = velloray::apptest::FakeDeviceAccess;

FakeDevices::Device phone(const std::string& udid, const std::string& name,
                          std::int64_t number = 1) {
  return FakeDevices::phone(udid, name, number);
}

}  // namespace

namespace {

// Sets no device access, so it suits cases that stay on the sample.
AppModel::Options fastOptions() {
  AppModel::Options options;
  options.sampleOnly = true;
  return options;
}

}  // namespace

class AppModelTests : public QObject {
  Q_OBJECT

  QTemporaryDir m_support;

  // The options hold just the address of the devices, so these must outlive the model. The cases
  // declare them first, which destroys them last.
  AppModel::Options deviceOptions(FakeDevices& devices) {
    AppModel::Options options;
    options.deviceAccess = &devices;
    options.applicationSupport = m_support.path().toStdString();
    return options;
  }

  // Runs one poll round and waits for it, and for the load it may start.
  static void pollOnce(AppModel& model) {
    // The spy must exist before the refresh, because a round can finish before refreshDevices
    // returns.
    QSignalSpy refreshed(model.session(), &DeviceSession::devicesRefreshed);
    model.session()->refreshDevices();
    // A round with nothing to ask finishes at once.
    QVERIFY(!refreshed.isEmpty() || refreshed.wait(5000));
    // Asking the phase first avoids waiting five seconds, and failing, for a load that was not
    // started.
    if (model.session()->phase() == DeviceSession::Phase::Loading) {
      QSignalSpy loaded(&model, &AppModel::loadFinished);
      QVERIFY(loaded.wait(5000));
    }
  }

 private Q_SLOTS:
  void onlyADeviceErrorIsKeptForTheProblemAdvice() {
    FakeDevices devices;
    FakeDevices::Device locked = phone("AAAA", "Ada's iPhone");
    locked.problem = kLocked;
    FakeDevices::Device damaged = phone("BBBB", "Bo's iPhone", 2);
    damaged.problem = DeviceFailure{"The pairing record can't be read.", false, "passedOn"};
    devices.attach(locked);
    devices.attach(damaged);
    AppModel model(deviceOptions(devices));
    pollOnce(model);

    QCOMPARE(model.session()->deviceEntries().size(), size_t{2});
    // Entries are told apart by id, so the order of the list does not matter here.
    for (const auto& entry : model.session()->deviceEntries()) {
      const bool isDeviceError = entry.id == "AAAA";
      QCOMPARE(entry.problem, std::optional<std::string>(isDeviceError ? kLocked.message
                                                                       : "The pairing record "
                                                                         "can't be read."));
      QCOMPARE(entry.problemError.has_value(), isDeviceError);
    }
    // With a problem on both devices, the round selects neither.
    QCOMPARE(model.session()->selectedID(), QString());
  }

  void aFailedReadShowsTheMessageAndReloadTriesAgain() {
    FakeDevices devices;
    devices.attach(phone("AAAA", "Ada's iPhone"));
    AppModel model(deviceOptions(devices));
    pollOnce(model);
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Ready);

    // The phone has loaded once by now, so the failure comes from the second read and has to
    // replace a Ready phase.
    devices.setProblem("AAAA", kLocked);
    QSignalSpy loaded(&model, &AppModel::loadFinished);
    model.reload();
    QVERIFY(loaded.wait(5000));
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Failed);
    QCOMPARE(model.session()->failureMessage(), QString::fromStdString(kLocked.message));

    devices.setProblem("AAAA", std::nullopt);
    model.select(u"AAAA"_s);  // selecting a failed device loads it again
    QVERIFY(loaded.wait(5000));
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Ready);

    // Once it is gone, reloading has nothing to read.
    devices.detach("AAAA");
    // Moving to the sample first means the phone is not the selected device when the round finds
    // it gone.
    model.select(u"sample"_s);
    pollOnce(model);
    model.select(u"AAAA"_s);
    model.reload();
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Welcome);
  }

  // The notice banner, on a clock the test moves.
  void noticeIsDismissedAfterItsTime() {
    ManualClock clock;
    NoticeBanner notice(clock);
    QSignalSpy changes(&notice, &NoticeBanner::textChanged);
    notice.show(u"Hello"_s, 3);
    clock.advance(2999ms);
    QCOMPARE(notice.text(), u"Hello"_s);
    clock.advance(1ms);
    QCOMPARE(notice.text(), QString());
    // One change for the text appearing and one for its removal.
    QCOMPARE(changes.count(), 2);
  }

  // Hovering holds the notice far past its three seconds. Leaving starts a new wait of 1500 ms: it
  // still shows after 1499 ms and is gone one later.
  void hoveredNoticeStaysAndGoesAfterThePointerLeaves() {
    ManualClock clock;
    NoticeBanner notice(clock);
    notice.show(u"Stay"_s, 3);
    notice.setHovered(true);
    clock.advance(60s);
    QCOMPARE(notice.text(), u"Stay"_s);
    notice.setHovered(false);
    clock.advance(1499ms);
    QCOMPARE(notice.text(), u"Stay"_s);
    clock.advance(1ms);
    QCOMPARE(notice.text(), QString());
    // Hovering an empty banner schedules nothing.
    notice.setHovered(true);
    notice.setHovered(false);
    clock.advance(60s);
    QCOMPARE(notice.text(), QString());
  }

  // The first notice is due at 3 s. The second is shown at 2 s and so is due at 5 s: it still
  // stands at 4.999 s.
  void aNewNoticeReplacesTheOldOneAndRestartsTheClock() {
    ManualClock clock;
    NoticeBanner notice(clock);
    notice.show(u"First"_s, 3);
    clock.advance(2s);
    notice.show(u"Second"_s, 3);
    QCOMPARE(notice.text(), u"Second"_s);
    clock.advance(2999ms);  // the first notice's dismissal was due a second ago
    QCOMPARE(notice.text(), u"Second"_s);
    clock.advance(1ms);
    QCOMPARE(notice.text(), QString());
  }

  void selectingTheSampleMakesItReady() {
    AppModel model(fastOptions());
    // Attached after the model is built, so it counts what the two selections cause.
    QSignalSpy generations(model.session(), &DeviceSession::loadGenerationChanged);
    model.select(u"sample"_s);
    QCOMPARE(model.session()->selectedID(), u"sample"_s);
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Ready);
    QCOMPARE(model.session()->deviceName(), u"Sample iPhone"_s);
    // Selecting the loaded sample again does nothing.
    model.select(u"sample"_s);
    QCOMPARE(generations.count(), 1);
  }
};

QTEST_GUILESS_MAIN(AppModelTests)
#include "AppModelTests.moc"
