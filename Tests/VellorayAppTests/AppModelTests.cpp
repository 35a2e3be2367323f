#include <QSignalSpy>
#include <QTest>

#include "VellorayApp/AppModel.h"

using namespace Qt::StringLiterals;
using velloray::app::AppModel;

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

 private Q_SLOTS:
  void noticeIsDismissedAfterItsTime() {
    AppModel model(fastOptions());
    QSignalSpy changes(&model, &AppModel::noticeChanged);
    model.showNotice(u"Hello"_s, 3);
    QCOMPARE(model.notice(), u"Hello"_s);
    QTRY_COMPARE(model.notice(), QString());
    QCOMPARE(changes.count(), 2);
  }

  void hoveredNoticeStaysAndGoesAfterThePointerLeaves() {
    AppModel model(fastOptions());
    model.showNotice(u"Stay"_s, 3);
    model.setNoticeHovered(true);
    // Far longer than the notice's own 30 ms.
    QTest::qWait(150);
    QCOMPARE(model.notice(), u"Stay"_s);
    model.setNoticeHovered(false);
    QTRY_COMPARE(model.notice(), QString());
  }

  void aNewNoticeReplacesTheOldOneAndRestartsTheClock() {
    AppModel model(fastOptions());
    model.showNotice(u"First"_s, 3);
    model.showNotice(u"Second"_s, 30);
    QCOMPARE(model.notice(), u"Second"_s);
    QTest::qWait(100);  // the first notice's dismissal would have run by now
    QCOMPARE(model.notice(), u"Second"_s);
    QTRY_COMPARE_WITH_TIMEOUT(model.notice(), QString(), 2000);
  }

  void selectingTheSampleMakesItReady() {
    AppModel model(fastOptions());
    QSignalSpy generations(&model, &AppModel::loadGenerationChanged);
    model.select(u"sample"_s);
    QCOMPARE(model.selectedID(), u"sample"_s);
    QCOMPARE(model.phase(), AppModel::Phase::Ready);
    QCOMPARE(model.deviceName(), u"Sample iPhone"_s);
    // Selecting the loaded sample again does nothing.
    model.select(u"sample"_s);
    QCOMPARE(generations.count(), 1);
  }
};

QTEST_GUILESS_MAIN(AppModelTests)
#include "AppModelTests.moc"
