// Velloray's entry: one window showing the shared application model.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QtQml/QQmlExtensionPlugin>
#include <cstdio>

#include "VellorayApp/AppModel.h"
#include "VellorayApp/DeviceLinkAccess.h"
#include "VellorayApp/HelpLinks.h"
#include "VellorayApp/IconImageProvider.h"
#include "VellorayApp/LaunchOptions.h"
#include "VellorayApp/ScreenshotCapture.h"
#include "VellorayApp/Telemetry.h"
#include "VellorayApp/Theme.h"
#include "VellorayApp/Updater.h"
#include "VellorayApp/WindowSettings.h"

Q_IMPORT_QML_PLUGIN(VellorayPlugin)

using namespace Qt::StringLiterals;
using velloray::app::AppModel;
using velloray::app::DeviceLinkAccess;
using velloray::app::HelpLinks;
using velloray::app::LaunchOptions;
using velloray::app::ScreenshotCapture;
using velloray::app::Telemetry;
using velloray::app::TelemetryConfig;
using velloray::app::Theme;
using velloray::app::Updater;
using velloray::app::WindowSettings;

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  QGuiApplication::setOrganizationName(u"Velloray"_s);
  QGuiApplication::setApplicationName(u"Velloray"_s);
  QGuiApplication::setApplicationDisplayName(u"Velloray"_s);
  // The views draw everything themselves; the Basic style lets them restyle every control.
  QQuickStyle::setStyle(u"Basic"_s);

  const LaunchOptions options = LaunchOptions::parse(QGuiApplication::arguments());
  Theme::shared().setScheme(options.scheme);

  QSettings settings;
  Telemetry telemetry(TelemetryConfig::forThisProcess(), settings);
  Updater updater;
  HelpLinks helpLinks;
  WindowSettings windowSettings(&settings);

  AppModel::Options modelOptions;
  modelOptions.sampleOnly = options.sample;
  modelOptions.telemetry = &telemetry;
  modelOptions.settings = &settings;
  // With "--sample" the model gets no way to the devices at all, so usbmuxd is never asked.
  // Like the model, the device link lives until the process ends (a poll round may still be
  // running on a worker thread while the program exits).
  if (!options.sample) {
    modelOptions.deviceAccess = new DeviceLinkAccess();
  }
  AppModel& model = AppModel::shared(modelOptions);

  QQmlApplicationEngine engine;
  engine.addImportPath(u"qrc:/qt/qml"_s);
  // The engine owns the provider.
  engine.addImageProvider(velloray::app::IconImageProvider::kName,
                          new velloray::app::IconImageProvider(&model));
  engine.setInitialProperties({
      {u"appModel"_s, QVariant::fromValue(&model)},
      {u"helpLinks"_s, QVariant::fromValue(&helpLinks)},
      {u"telemetry"_s, QVariant::fromValue(&telemetry)},
      {u"updater"_s, QVariant::fromValue(&updater)},
      {u"windowSettings"_s, QVariant::fromValue(&windowSettings)},
  });
  engine.load(QUrl(u"qrc:/qt/qml/Velloray/qml/Main.qml"_s));
  if (engine.rootObjects().isEmpty()) {
    return 1;
  }
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
  if (window == nullptr) {
    return 1;
  }

  // The model starts when the window first appears, then the launch is counted.
  auto windowAppeared = [&model, &telemetry, welcome = options.welcome] {
    if (!welcome) {
      model.start();
    }
    telemetry.appLaunched();
  };
  if (window->isVisible()) {
    windowAppeared();
  } else {
    QObject::connect(
        window, &QWindow::visibleChanged, &model,
        [windowAppeared](bool visible) {
          if (visible) {
            windowAppeared();
          }
        },
        Qt::SingleShotConnection);
  }

  if (options.sample) {
    model.select(u"sample"_s);
  }
  // The model lives to the end of the process; its socket file goes when the program quits.
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &model,
                   [&model] { model.stopAgentBridge(); });

  std::unique_ptr<ScreenshotCapture> capture;
  if (options.capturesScreenshot()) {
    capture = std::make_unique<ScreenshotCapture>(
        model, *window,
        ScreenshotCapture::Plan{.path = options.screenshotPath,
                                .actions = options.demoActions,
                                .framesPath = options.dumpFramesPath,
                                .welcome = options.welcome});
    QObject::connect(capture.get(), &ScreenshotCapture::finished, &app,
                     [](bool saved, const QString& message) {
                       if (!saved) {
                         std::fprintf(stderr, "velloray: %s\n", qPrintable(message));
                       }
                       QCoreApplication::exit(saved ? 0 : 1);
                     });
    capture->start();
  }

  return QGuiApplication::exec();
}
