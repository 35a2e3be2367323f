// Icons of a device through the model's icon store, against the simulated device on a temporary
// socket, with the application-support folder in a temporary home: fetched once and then read from
// disk, kept apart per device, and measured into colour keys.
#include <QColor>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "Support/FakeDeviceAccess.h"
#include "Support/SimulatedDevices.h"
#include "VellorayApp/device/DeviceLinkAccess.h"
#include "VellorayApp/images/IconCache.h"
#include "VellorayApp/images/IconImageProvider.h"
#include "VellorayApp/model/AppModel.h"
#include "VellorayApp/model/SampleData.h"
#include "velloray-devicesim/Png.h"
#include "velloray-devicesim/Simulator.h"

using namespace Qt::StringLiterals;
using velloray::app::DeviceSession;
using velloray::app::IconStore;
using namespace velloray;
using app::AppModel;

namespace {

constexpr auto kWait = 20000;  // ms; a healthy run needs a fraction of a second

// The device link, except that icon requests for one device can be held after their first icon
// until the test lets them go; the hold sits on the model's worker thread, not the link's.
using HeldIconsAccess = apptest::FakeDeviceAccess;

devicelink::LinkTimeouts testTimeouts() {
  devicelink::LinkTimeouts timeouts;
  timeouts.iconState = std::chrono::seconds(5);
  return timeouts;
}

}  // namespace

class IconStoreTests : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<apptest::SimulatedDevices> m_devices;
  app::DeviceLinkAccess* m_link = nullptr;  // the devices' link

  void startSimulator(devicesim::Scenario scenario) { m_devices->start(std::move(scenario)); }
  void startSimulator(const std::string& scenarioJson) { m_devices->start(scenarioJson); }

  [[nodiscard]] std::int64_t iconRequests(const std::string& udid) const {
    return m_devices->requests(udid, "getIconPNGData");
  }

  static AppModel::Options optionsWith(app::DeviceAccess& access) {
    AppModel::Options options;
    options.deviceAccess = &access;
    options.pollInterval = std::chrono::hours(1);  // rounds are run by hand
    return options;
  }

  // One poll round, which selects and loads the first device; returns when its icons are in.
  static void loadFirstDevice(AppModel& model) {
    QSignalSpy loaded(model.iconStore(), &IconStore::iconsLoaded);
    model.session()->refreshDevices();
    QVERIFY(loaded.wait(kWait));
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Ready);
  }

  static std::filesystem::path iconFolder(const std::string& udid) {
    return app::IconCache(core::applicationSupportFolder(), udid).folder();
  }

 private Q_SLOTS:
  void init() {
    m_devices = std::make_unique<apptest::SimulatedDevices>(testTimeouts());
    QVERIFY(m_devices->isValid());
    m_devices->useFolderAsHome();
    m_link = &m_devices->link();
  }
  void cleanup() {
    m_link = nullptr;
    m_devices.reset();
  }

  void firstLoadFetchesEveryIconThenTheCacheServes() {
    startSimulator(R"({"devices": [{"base": "iphone-ios17.json"}]})");
    const std::string udid = "00008130-001A2B3C4D5E6F17";
    std::vector<std::string> wanted;
    {
      AppModel model(optionsWith(*m_link));
      QSignalSpy loading(model.iconStore(), &IconStore::iconsLoadingChanged);
      loadFirstDevice(model);
      wanted = app::wantedIconIdentifiers(model.editor()->draft().layout,
                                          model.editor()->draft().library);
      // The widget's owner is also on the page and Health is only in the App Library: each
      // identifier is asked for exactly once.
      QVERIFY(std::find(wanted.begin(), wanted.end(), "com.apple.Health") != wanted.end());
      QVERIFY(std::find(wanted.begin(), wanted.end(), "webclip.velloray.guide") != wanted.end());
      QCOMPARE(iconRequests(udid), static_cast<std::int64_t>(wanted.size()));
      QCOMPARE(loading.count(), 2);  // on, then off
      QVERIFY(!model.iconStore()->iconsLoading());
      QTRY_COMPARE(model.iconStore()->icons().size(), static_cast<qsizetype>(wanted.size()));
      for (const std::string& identifier : wanted) {
        QVERIFY2(std::filesystem::exists(app::IconCache(core::applicationSupportFolder(), udid)
                                             .url(QString::fromStdString(identifier))),
                 identifier.c_str());
      }
    }
    // As after a restart: a new model reads every icon from disk, without device traffic.
    AppModel model(optionsWith(*m_link));
    QSignalSpy loading(model.iconStore(), &IconStore::iconsLoadingChanged);
    loadFirstDevice(model);
    QCOMPARE(iconRequests(udid), static_cast<std::int64_t>(wanted.size()));
    QCOMPARE(model.iconStore()->icons().size(), static_cast<qsizetype>(wanted.size()));
    // Reloading the same device: still nothing fetched.
    QSignalSpy reloaded(model.iconStore(), &IconStore::iconsLoaded);
    model.reload();
    QVERIFY(reloaded.wait(kWait));
    QCOMPARE(iconRequests(udid), static_cast<std::int64_t>(wanted.size()));
    QCOMPARE(loading.count(), 0);
  }

  // An icon the device has none for, or a file that does not decode, is fetched again.
  void missingAndBrokenIconsAreFetchedAgain() {
    startSimulator(
        R"({"devices": [{"base": "iphone-ios17.json", "withoutIcon": ["com.apple.Maps"]}]})");
    const std::string udid = "00008130-001A2B3C4D5E6F17";
    std::int64_t first = 0;
    {
      AppModel model(optionsWith(*m_link));
      loadFirstDevice(model);
      first = iconRequests(udid);
      QTRY_VERIFY(!model.iconStore()->icons().isEmpty());
      QVERIFY(!model.iconStore()->hasIcon(u"com.apple.Maps"_s));
    }
    const auto broken = iconFolder(udid) / "com.apple.camera.png";
    QVERIFY(std::filesystem::exists(broken));
    std::filesystem::resize_file(broken, 10);

    AppModel model(optionsWith(*m_link));
    loadFirstDevice(model);
    QCOMPARE(iconRequests(udid), first + 2);  // Maps and Camera
    QTRY_VERIFY(model.iconStore()->hasIcon(u"com.apple.camera"_s));
    QVERIFY(!model.iconStore()->hasIcon(u"com.apple.Maps"_s));
  }

  void switchingDevicesShowsNoneOfTheFirstDevicesIcons() {
    startSimulator(R"({"devices": [
      {"base": "iphone-ios17.json"},
      {"udid": "SECOND-DEVICE-0002", "name": "Second",
       "generatedApps": {"count": 6, "prefix": "org.second.app", "namePrefix": "Second "},
       "iconState": [["org.second.app001"], ["org.second.app002", "org.second.app003"]]}
    ]})");
    const std::string firstUdid = "00008130-001A2B3C4D5E6F17";
    HeldIconsAccess access(*m_link);
    access.holdIconsOf(firstUdid);
    AppModel model(optionsWith(access));
    QSignalSpy loaded(&model, &AppModel::loadFinished);
    model.session()->refreshDevices();
    QVERIFY(loaded.wait(kWait));
    QCOMPARE(model.session()->selectedID(), QString::fromStdString(firstUdid));
    const std::vector<std::string> firstWanted =
        app::wantedIconIdentifiers(model.editor()->draft().layout, model.editor()->draft().library);
    QTRY_VERIFY_WITH_TIMEOUT(access.waiting(), kWait);
    QVERIFY(model.iconStore()->iconsLoading());

    QSignalSpy iconsLoaded(model.iconStore(), &IconStore::iconsLoaded);
    model.select(u"SECOND-DEVICE-0002"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!iconsLoaded.isEmpty(), kWait);  // the second device's icons
    QCOMPARE(iconsLoaded.takeFirst().at(0).toInt(), model.session()->loadGeneration());
    QVERIFY2(model.iconStore()->iconsLoading(), "the first device's fetch is still running");
    access.release();
    QVERIFY(iconsLoaded.wait(kWait));  // the first device's fetch ends
    QVERIFY(!model.iconStore()->iconsLoading());
    QCoreApplication::processEvents();

    QCOMPARE(model.iconStore()->icons().size(), 6);  // three on the pages, three in the App Library
    for (const std::string& identifier : firstWanted) {
      QVERIFY2(!model.iconStore()->hasIcon(QString::fromStdString(identifier)), identifier.c_str());
      // Still written to the first device's cache, for next time.
      QVERIFY2(std::filesystem::exists(app::IconCache(core::applicationSupportFolder(), firstUdid)
                                           .url(QString::fromStdString(identifier))),
               identifier.c_str());
    }
  }

  // The cache is read off the main thread; when the sample is chosen before that read comes
  // back, the device's cached icons are not shown and its missing ones are not fetched.
  void aLoadOvertakenWhileItsCacheIsReadShowsAndFetchesNothing() {
    startSimulator(R"({"devices": [{"base": "iphone-ios17.json"}]})");
    const std::string udid = "00008130-001A2B3C4D5E6F17";
    AppModel model(optionsWith(*m_link));
    loadFirstDevice(model);
    const std::int64_t fetched = iconRequests(udid);
    QVERIFY(std::filesystem::remove(iconFolder(udid) / "com.apple.camera.png"));

    // loadFinished comes right after the read has been handed to a worker.
    connect(
        &model, &AppModel::loadFinished, &model,
        [&model] { model.select(DeviceSession::kSampleID); }, Qt::SingleShotConnection);
    QSignalSpy loading(model.iconStore(), &IconStore::iconsLoadingChanged);
    QSignalSpy loaded(model.iconStore(), &IconStore::iconsLoaded);
    model.reload();
    QVERIFY(loaded.wait(kWait));
    QVERIFY(model.session()->isSample());
    QVERIFY(loaded.first().at(0).toInt() < model.session()->loadGeneration());
    QCoreApplication::processEvents();
    QCOMPARE(model.iconStore()->icons(), app::SampleData::macIcons());
    QCOMPARE(iconRequests(udid), fetched);
    QCOMPARE(loading.count(), 0);
  }

  // Views ask for "image://icon/<identifier>", with the revision appended to ask again.
  void viewsGetTheIconsThroughTheProvider() {
    startSimulator(R"({"devices": [{"base": "iphone-ios17.json"}]})");
    AppModel model(optionsWith(*m_link));
    QSignalSpy changed(model.iconStore(), &IconStore::iconsChanged);
    loadFirstDevice(model);
    QTRY_VERIFY(!changed.isEmpty());
    QVERIFY(model.iconStore()->iconRevision() > 0);

    app::IconImageProvider provider(model.iconStore());
    QSize size;
    const QImage maps = provider.requestImage(
        u"com.apple.Maps?"_s + QString::number(model.iconStore()->iconRevision()), &size, {});
    QCOMPARE(maps, model.iconStore()->icons().value(u"com.apple.Maps"_s));
    // The address the store gives views reaches the same picture.
    const QString source = model.iconStore()->iconSource(u"com.apple.Maps"_s);
    QCOMPARE(source, u"image://icon/com.apple.Maps?"_s +
                         QString::number(model.iconStore()->iconRevision()));
    QCOMPARE(provider.requestImage(source.mid(QStringLiteral("image://icon/").size()), &size, {}),
             maps);
    QCOMPARE(size, QSize(120, 120));
    QCOMPARE(provider.requestImage(u"com.apple.Maps"_s, &size, QSize(40, 40)).size(),
             QSize(40, 40));
    QCOMPARE(size, QSize(40, 40));
    QVERIFY(provider.requestImage(u"com.example.none"_s, &size, {}).isNull());
    QCOMPARE(size, QSize(0, 0));
  }

  // Each simulated icon is drawn in one colour; its key has that colour's hue and brightness.
  // Every app update may bring a new icon. The device reports each app's version, and the icon
  // of a new version is fetched again: the window, "By color" and the agents' colours follow it,
  // while every other icon still comes from the cache.
  void anAppUpdateBringsItsNewIcon() {
    const std::string udid = "00008130-001A2B3C4D5E6F17";
    const std::string camera = "com.apple.camera";
    const auto scenarioWith = [&](const std::string& cameraVersion, devicesim::Rgb colour) {
      auto scenario = apptest::SimulatedDevices::scenarioFromJson(
          R"({"devices": [{"base": "iphone-ios17.json"}]})");
      devicesim::DeviceConfig& device = scenario->devices.front();
      for (core::PlistValue::Dictionary& record : device.apps) {
        const std::string* id = record.at("CFBundleIdentifier").asString();
        record["CFBundleShortVersionString"] = core::PlistValue(std::string("1.0"));
        record["CFBundleVersion"] =
            core::PlistValue(id != nullptr && *id == camera ? cameraVersion : std::string("1"));
      }
      device.iconColours[camera] = colour;
      return std::move(*scenario);
    };
    const auto cameraHue = [&](AppModel& model) {
      for (const core::Item* item : model.editor()->draft().layout.allItems()) {
        if (item->iconIdentifier() == camera) {
          return model.iconStore()->colorKey(*item).value_or(core::ColorKey{-1, 0, 0}).hue;
        }
      }
      return -2.0;
    };
    const devicesim::Rgb red{220, 30, 30};
    const devicesim::Rgb blue{30, 60, 220};

    startSimulator(scenarioWith("7", red));
    AppModel model(optionsWith(*m_link));
    loadFirstDevice(model);
    QTRY_VERIFY(model.iconStore()->hasIcon(QString::fromStdString(camera)));
    QVERIFY(std::abs(cameraHue(model) - QColor(red.red, red.green, red.blue).hsvHueF()) < 0.01);

    m_devices->stop();
    startSimulator(scenarioWith("8", blue));
    QSignalSpy loaded(model.iconStore(), &IconStore::iconsLoaded);
    model.reload();
    QVERIFY(loaded.wait(kWait));
    QCOMPARE(iconRequests(udid), std::int64_t{1});
    QVERIFY(std::abs(cameraHue(model) - QColor(blue.red, blue.green, blue.blue).hsvHueF()) < 0.01);
    // Only the new build's picture stays on disk, and it serves the next load.
    QVERIFY(!std::filesystem::exists(app::IconCache(core::applicationSupportFolder(), udid)
                                         .url(u"com.apple.camera"_s, u"1.0/7"_s)));
    model.reload();
    QVERIFY(loaded.wait(kWait));
    QCOMPARE(iconRequests(udid), std::int64_t{1});
  }

  void colourKeysHaveTheHuesTheIconsWereDrawnWith() {
    startSimulator(R"({"devices": [{"base": "iphone-ios17.json"}]})");
    AppModel model(optionsWith(*m_link));
    loadFirstDevice(model);
    QTRY_VERIFY(!model.iconStore()->icons().isEmpty());
    const auto& scenario = m_devices->simulator().devices().front()->config();
    int measured = 0;
    for (const core::Item* item : model.editor()->draft().layout.allItems()) {
      const auto identifier = item->iconIdentifier();
      if (!identifier) {
        QVERIFY(!model.iconStore()->colorKey(*item));
        continue;
      }
      const auto chosen = scenario.iconColours.find(*identifier);
      const devicesim::Rgb rgb =
          chosen != scenario.iconColours.end() ? chosen->second : devicesim::colourFor(*identifier);
      const QColor drawn(rgb.red, rgb.green, rgb.blue);
      const auto key = model.iconStore()->colorKey(*item);
      QVERIFY2(key, identifier->c_str());
      QCOMPARE(model.iconStore()->colorCache().value(QString::fromStdString(*identifier)), *key);
      QVERIFY2(std::abs(key->brightness - drawn.valueF()) < 0.01, identifier->c_str());
      if (drawn.hsvSaturationF() > 0.1) {
        double distance = std::abs(key->hue - drawn.hsvHueF());
        distance = std::min(distance, 1 - distance);
        QVERIFY2(distance < 0.01, identifier->c_str());
        ++measured;
      }
    }
    QVERIFY(measured > 10);
  }
};

QTEST_GUILESS_MAIN(IconStoreTests)
#include "IconStoreTests.moc"
