#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Support/FakeDeviceAccess.h"
#include "VellorayApp/model/AppModel.h"

using namespace Qt::StringLiterals;
using velloray::app::AppModel;
using velloray::app::DeviceFailure;
using velloray::app::DeviceSession;
using velloray::app::NoticeBanner;
using velloray::core::DeviceInfo;
using velloray::core::DeviceSnapshot;
using velloray::core::Result;

namespace {

const DeviceFailure kLocked{"The device is locked. Unlock it and try again.", true, "deviceLocked"};

// Scripted devices behind a usbmuxd that answers from a table; called from worker threads.
using FakeDevices = velloray::apptest::FakeDeviceAccess;

FakeDevices::Device phone(const std::string& udid, const std::string& name,
                          std::int64_t number = 1) {
  return FakeDevices::phone(udid, name, number);
}

}  // namespace

namespace {

AppModel::Options fastOptions() {
  AppModel::Options options;
  options.sampleOnly = true;
  // One notice second lasts 10 ms, so the 3-second notices go within 30 ms.
  options.noticeTimeScale = 0.01;
  return options;
}

}  // namespace

class AppModelTests : public QObject {
  Q_OBJECT

  QTemporaryDir m_support;

  AppModel::Options deviceOptions(FakeDevices& devices) {
    AppModel::Options options;
    options.deviceAccess = &devices;
    options.applicationSupport = m_support.path().toStdString();
    return options;
  }

  // Runs one poll round and waits for it, and for the load it may start.
  static void pollOnce(AppModel& model) {
    QSignalSpy refreshed(model.session(), &DeviceSession::devicesRefreshed);
    model.session()->refreshDevices();
    // A round with nothing to ask finishes at once.
    QVERIFY(!refreshed.isEmpty() || refreshed.wait(5000));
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
    for (const auto& entry : model.session()->deviceEntries()) {
      const bool isDeviceError = entry.id == "AAAA";
      QCOMPARE(entry.problem, std::optional<std::string>(isDeviceError ? kLocked.message
                                                                       : "The pairing record "
                                                                         "can't be read."));
      QCOMPARE(entry.problemError.has_value(), isDeviceError);
    }
    QCOMPARE(model.session()->selectedID(), QString());
  }

  void aFailedReadShowsTheMessageAndReloadTriesAgain() {
    FakeDevices devices;
    devices.attach(phone("AAAA", "Ada's iPhone"));
    AppModel model(deviceOptions(devices));
    pollOnce(model);
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Ready);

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
    model.select(u"sample"_s);
    pollOnce(model);
    model.select(u"AAAA"_s);
    model.reload();
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Welcome);
  }

  void noticeIsDismissedAfterItsTime() {
    AppModel model(fastOptions());
    QSignalSpy changes(model.notice(), &NoticeBanner::textChanged);
    model.notice()->show(u"Hello"_s, 3);
    QCOMPARE(model.notice()->text(), u"Hello"_s);
    QTRY_COMPARE(model.notice()->text(), QString());
    QCOMPARE(changes.count(), 2);
  }

  void hoveredNoticeStaysAndGoesAfterThePointerLeaves() {
    AppModel model(fastOptions());
    model.notice()->show(u"Stay"_s, 3);
    model.notice()->setHovered(true);
    // Far longer than the notice's own 30 ms.
    QTest::qWait(150);
    QCOMPARE(model.notice()->text(), u"Stay"_s);
    model.notice()->setHovered(false);
    QTRY_COMPARE(model.notice()->text(), QString());
  }

  void aNewNoticeReplacesTheOldOneAndRestartsTheClock() {
    AppModel model(fastOptions());
    model.notice()->show(u"First"_s, 3);
    model.notice()->show(u"Second"_s, 30);
    QCOMPARE(model.notice()->text(), u"Second"_s);
    QTest::qWait(100);  // the first notice's dismissal would have run by now
    QCOMPARE(model.notice()->text(), u"Second"_s);
    QTRY_COMPARE_WITH_TIMEOUT(model.notice()->text(), QString(), 2000);
  }

  void selectingTheSampleMakesItReady() {
    AppModel model(fastOptions());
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
