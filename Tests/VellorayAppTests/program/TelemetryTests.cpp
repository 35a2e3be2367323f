/*
 * Checks which usage events are sent, what they contain and when sending is forbidden, and also
 * when the updater counts as configured. Events travel over HTTP to a LocalCollector, so a test
 * that looks at a request must first let the event loop turn, while the posted signal can be
 * counted right after the call. Consent, the install id and the day of the last open are kept in
 * one settings file, which is emptied before each test. Where the collector address is empty,
 * tests look at the body, the stored consent or the absence of posts instead.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Support/LocalCollector.h"
#include "VellorayApp/program/SettingsValues.h"
#include "VellorayApp/program/Telemetry.h"
#include "VellorayApp/program/Updater.h"

using namespace Qt::StringLiterals;
using velloray::app::Telemetry;
using velloray::app::TelemetryConfig;
using velloray::app::Updater;
using velloray::apptest::LocalCollector;
using velloray::apptest::ReceivedRequest;

namespace {

// A configuration with which sending is permitted although the test runs outside a bundle: the
// switch "1" does that. Tests change single fields from here, and pass an empty address when no
// request should leave.
TelemetryConfig allowedConfig(const QUrl& collector) {
  TelemetryConfig config;
  config.collector = collector;
  config.siteID = u"5b3c7e0a-0000-4000-8000-000000000001"_s;
  config.hostName = u"example.test"_s;
  config.environmentSwitch = u"1"_s;
  return config;
}

// A body that is not a JSON object gives an empty object here, so a bad body shows up as a failed
// comparison in the caller.
QJsonObject payloadOf(const QByteArray& body) {
  return QJsonDocument::fromJson(body).object()[u"payload"_s].toObject();
}

}  // namespace

class TelemetryTests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs before every test function and every data row. The file path stays the same throughout,
  // so without clear() a stored consent, install id or open day would carry over into the next
  // test.
  void init() {
    QVERIFY(m_folder.isValid());
    m_settings =
        std::make_unique<QSettings>(m_folder.filePath(u"settings.ini"_s), QSettings::IniFormat);
    m_settings->clear();
  }

  void anEventReachesTheCollectorAsSpecifiedJSON() {
    LocalCollector collector;
    Telemetry telemetry(allowedConfig(collector.url()), *m_settings);
    const QString fifty = QString(50, u'x');
    // Two cases in one event: a value of 50 characters, over the limit, and a key that the
    // telemetry also fills in by itself.
    telemetry.send(u"device_problem"_s, {{u"kind"_s, fifty}, {u"version"_s, u"mine"_s}});
    // send() returns before the request has arrived; this waits with the event loop running, and
    // the access to the first request below relies on it.
    QTRY_COMPARE(collector.requests.size(), 1);

    const ReceivedRequest& request = collector.requests.constFirst();
    QCOMPARE(request.method, "POST");
    QCOMPARE(request.path, "/api/send");
    QCOMPARE(request.headers.value("content-type"), "application/json");
    QCOMPARE(request.headers.value("user-agent"),
             "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
             "Gecko) Velloray");

    const QJsonObject event = QJsonDocument::fromJson(request.body).object();
    QCOMPARE(event[u"type"_s].toString(), u"event"_s);
    const QJsonObject payload = event[u"payload"_s].toObject();
    QCOMPARE(payload[u"website"_s].toString(), u"5b3c7e0a-0000-4000-8000-000000000001"_s);
    QCOMPARE(payload[u"hostname"_s].toString(), u"example.test"_s);
    QCOMPARE(payload[u"url"_s].toString(), u"/velloray/app/device_problem"_s);
    QCOMPARE(payload[u"title"_s].toString(), u"Velloray app"_s);
    QCOMPARE(payload[u"screen"_s].toString(), u"1440x900"_s);
    QCOMPARE(payload[u"name"_s].toString(), u"app-device_problem"_s);
    QVERIFY(!payload[u"language"_s].toString().isEmpty());
    const QString id = payload[u"id"_s].toString();
    // 39 characters are the prefix "vl-" plus 36, the length of a UUID written with its dashes.
    QVERIFY2(id.startsWith(u"vl-"_s) && id.size() == 39 && id == id.toLower(), qPrintable(id));
    // The id that was sent must also be the stored one, so that later events can carry the same
    // id.
    QCOMPARE(m_settings->value(Telemetry::kInstallIDKey).toString(), id);

    const QJsonObject data = payload[u"data"_s].toObject();
    // Of the 50 characters, the first 40 are kept.
    QCOMPARE(data[u"kind"_s].toString(), QString(40, u'x'));
    QCOMPARE(data[u"version"_s].toString(), u"mine"_s);  // a caller's value wins
    // The value depends on the machine, so the test asks only that there is one; the same goes for
    // the language above.
    QVERIFY(!data[u"macos"_s].toString().isEmpty());
  }

  // The limit of 40 counts the emoji as one character: 39 letters and the emoji fit, although they
  // take 41 UTF-16 code units. A cut after 40 code units would leave half of a surrogate pair.
  void cuttingCountsCharactersNotCodeUnits() {
    Telemetry telemetry(allowedConfig({}), *m_settings);
    // 39 letters, then an emoji of two UTF-16 code units that must stay whole, then more.
    const QString text = QString(39, u'a') + u"😀"_s + u"bcdef"_s;
    // body() builds the event without sending it, so no collector is needed.
    const QJsonObject data =
        payloadOf(telemetry.body(u"x"_s, {{u"k"_s, text}}))[u"data"_s].toObject();
    QCOMPARE(data[u"k"_s].toString(), QString(39, u'a') + u"😀"_s);
    // The caller gave no version this time, so the telemetry's own value is filled in.
    QCOMPARE(data[u"version"_s].toString(), u"dev"_s);
  }

  void launchesSendFirstOpenOnceAndOpenOncePerDay() {
    LocalCollector collector;
    // The configuration's clock reads this variable by reference, so the test can move the day on.
    // It is declared before the telemetry and therefore outlives it.
    QDate today(2026, 3, 1);
    TelemetryConfig config = allowedConfig(collector.url());
    config.today = [&today] { return today; };
    Telemetry telemetry(config, *m_settings);
    QSignalSpy posted(&telemetry, &Telemetry::posted);

    telemetry.appLaunched();
    telemetry.appLaunched();  // the same day again
    // The first launch posts first_open and then open; the second, on the same day, posts nothing,
    // which makes two.
    QCOMPARE(posted.count(), 2);
    QCOMPARE(posted.at(0).at(0).toString(), u"first_open"_s);
    QCOMPARE(posted.at(1).at(0).toString(), u"open"_s);
    QCOMPARE(m_settings->value(Telemetry::kLastOpenDayKey).toString(), u"2026-03-01"_s);

    today = today.addDays(1);
    telemetry.appLaunched();
    QCOMPARE(posted.count(), 3);
    QCOMPARE(posted.at(2).at(0).toString(), u"open"_s);
    QTRY_COMPARE(collector.requests.size(), 3);
  }

  // The rows fix an order of precedence. Consent that is off forbids sending whatever else is set;
  // next the environment switch decides, "1" for and "0" against; with any other value or none,
  // sending needs a bundle and no demo argument. So consent off with "1" gives false, while "1"
  // with --welcome outside a bundle gives true.
  void whetherSendingIsAllowed_data() {
    QTest::addColumn<QVariant>("consent");  // invalid: key absent
    QTest::addColumn<QVariant>("environment");
    QTest::addColumn<bool>("bundle");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("allowed");

    const QVariant unset;
    const QStringList plain{u"Velloray"_s};
    QTest::newRow("development build") << unset << unset << false << plain << false;
    QTest::newRow("bundle") << unset << unset << true << plain << true;
    QTest::newRow("bundle, consent off") << QVariant(false) << unset << true << plain << false;
    // An INI file keeps a boolean as text, so "false" must be understood as off after the settings
    // are read back.
    QTest::newRow("bundle, consent stored as text")
        << QVariant(u"false"_s) << unset << true << plain << false;
    QTest::newRow("consent not a Bool counts as on")
        << QVariant(u"maybe"_s) << unset << true << plain << true;
    QTest::newRow("bundle, --sample")
        << unset << unset << true << QStringList{u"Velloray"_s, u"--sample"_s} << false;
    QTest::newRow("bundle, --screenshot")
        << unset << unset << true << QStringList{u"Velloray"_s, u"--screenshot"_s, u"a"_s} << false;
    QTest::newRow("bundle, --welcome")
        << unset << unset << true << QStringList{u"Velloray"_s, u"--welcome"_s} << false;
    QTest::newRow("1 lets a development build send")
        << unset << QVariant(u"1"_s) << false << plain << true;
    QTest::newRow("1 overrides the demo arguments")
        << unset << QVariant(u"1"_s) << false << QStringList{u"Velloray"_s, u"--welcome"_s} << true;
    QTest::newRow("0 stops a bundle with consent")
        << QVariant(true) << QVariant(u"0"_s) << true << plain << false;
    QTest::newRow("1 does not override consent")
        << QVariant(false) << QVariant(u"1"_s) << false << plain << false;
    QTest::newRow("other values count as unset")
        << unset << QVariant(u"yes"_s) << false << plain << false;
  }

  void whetherSendingIsAllowed() {
    QFETCH(QVariant, consent);
    QFETCH(QVariant, environment);
    QFETCH(bool, bundle);
    QFETCH(QStringList, arguments);
    QFETCH(bool, allowed);

    // An unset consent must leave the key absent, since the default for a missing key is part of
    // what is tested.
    if (consent.isValid()) {
      m_settings->setValue(Telemetry::kConsentKey, consent);
    }
    // The address must not be empty, or nothing would be posted even when allowed. No answer is
    // awaited, so nothing has to listen there.
    TelemetryConfig config = allowedConfig(QUrl(u"http://127.0.0.1:9/"_s));
    // allowedConfig() sets the switch to "1", which would decide the rows that mean to leave it
    // unset.
    config.environmentSwitch.reset();
    if (environment.isValid()) {
      config.environmentSwitch = environment.toString();
    }
    config.runsFromBundle = bundle;
    config.launchArguments = arguments;
    Telemetry telemetry(config, *m_settings);
    QCOMPARE(telemetry.maySend(), allowed);

    QSignalSpy posted(&telemetry, &Telemetry::posted);
    telemetry.send(u"open"_s);
    // send() has to apply the permission itself, not leave it to callers to ask maySend() first.
    // The count is taken without turning the event loop, so posted does not wait for a reply.
    QCOMPARE(posted.count(), allowed ? 1 : 0);
  }

  // Permission and address are separate conditions: maySend() stays true here, yet neither a
  // launch nor a plain event is posted.
  void withoutACollectorNothingIsSent() {
    Telemetry telemetry(allowedConfig({}), *m_settings);
    QVERIFY(telemetry.maySend());
    QSignalSpy posted(&telemetry, &Telemetry::posted);
    telemetry.appLaunched();
    telemetry.send(u"device_connected"_s);
    QCOMPARE(posted.count(), 0);
  }

  void theConsentToggleIsStored() {
    Telemetry telemetry(allowedConfig({}), *m_settings);
    QVERIFY(telemetry.shareUsageStatistics());
    QSignalSpy changed(&telemetry, &Telemetry::shareUsageStatisticsChanged);
    telemetry.setShareUsageStatistics(false);
    QCOMPARE(changed.count(), 1);
    // Writes pending changes to the file before a second settings object reads it.
    m_settings->sync();
    QSettings reread(m_settings->fileName(), QSettings::IniFormat);
    // The fallback is true, so a consent that was never stored would read as true and fail the
    // test.
    QCOMPARE(velloray::app::settingsBool(reread, Telemetry::kConsentKey, true), false);
  }

  void kindOfAnError_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("kind");
    // The text ends at the first "(", here the one before "grid size"; the blank before it stays,
    // and the second pair of parentheses plays no part.
    QTest::newRow("cut before the first parenthesis, blank kept")
        << u"The device didn't answer in time (grid size). Check (this)"_s
        << u"The device didn't answer in time "_s;
    QTest::newRow("no parenthesis") << u"The device is locked."_s << u"The device is locked."_s;
    // Nothing stands before the parenthesis, so the kind is empty and is not replaced by
    // kOtherKind.
    QTest::newRow("parenthesis first") << u"(x)"_s << QString();
  }

  void kindOfAnError() {
    QFETCH(QString, message);
    QFETCH(QString, kind);
    QCOMPARE(Telemetry::kindOfDeviceError(message), kind);
    QCOMPARE(Telemetry::kOtherKind, u"other"_s);
  }

  void updatesAreConfiguredOnlyInABundleWithFeedAndKey_data() {
    QTest::addColumn<QString>("executableDir");
    QTest::addColumn<QString>("feed");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("configured");
    const QString inBundle = u"/Applications/Velloray.app/Contents/MacOS"_s;
    QTest::newRow("bundle with feed and key")
        << inBundle << u"https://example.test/feed.xml"_s << u"key"_s << true;
    QTest::newRow("bundle without key")
        << inBundle << u"https://example.test/feed.xml"_s << QString() << false;
    QTest::newRow("bundle without feed") << inBundle << QString() << u"key"_s << false;
    QTest::newRow("plain folder") << u"/usr/local/bin"_s << u"https://example.test/feed.xml"_s
                                  << u"key"_s << false;
    // The path ends in Contents/MacOS as in a bundle, but the folder above lacks the .app ending,
    // so it does not count as one.
    QTest::newRow("MacOS folder outside a bundle")
        << u"/opt/Velloray/Contents/MacOS"_s << u"https://example.test/feed.xml"_s << u"key"_s
        << false;
  }

  void updatesAreConfiguredOnlyInABundleWithFeedAndKey() {
    QFETCH(QString, executableDir);
    QFETCH(QString, feed);
    QFETCH(QString, key);
    QFETCH(bool, configured);
    // The bundle path is derived from the executable's folder first, so each row tests that step
    // together with the updater's demand for a bundle, a feed and a key.
    const Updater updater(velloray::app::applicationBundlePath(executableDir), feed, key);
    QCOMPARE(updater.isConfigured(), configured);
    // This test program does not run from a bundle.
    QVERIFY(!Updater().isConfigured());
  }

 private:
  // Declared before the settings so that it is destroyed after them: QSettings may still write its
  // file when it is destroyed, and the folder is deleted with this object.
  QTemporaryDir m_folder;
  std::unique_ptr<QSettings> m_settings;
};

// Provides an application object without a display; the network requests and the waiting checks
// need its event loop.
QTEST_GUILESS_MAIN(TelemetryTests)
#include "TelemetryTests.moc"
