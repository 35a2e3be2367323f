// Velloray's entry: one window showing the shared application model.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <cstdio>

#include "VellorayApp/AppModel.h"
#include "VellorayApp/HelpLinks.h"
#include "VellorayApp/LaunchOptions.h"
#include "VellorayApp/ScreenshotCapture.h"
#include "VellorayApp/Theme.h"

Q_IMPORT_QML_PLUGIN(VellorayPlugin)

using namespace Qt::StringLiterals;
using velloray::app::AppModel;
using velloray::app::HelpLinks;
using velloray::app::LaunchOptions;
using velloray::app::ScreenshotCapture;
using velloray::app::Theme;

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  QGuiApplication::setOrganizationName(u"Velloray"_s);
  QGuiApplication::setApplicationName(u"Velloray"_s);
  QGuiApplication::setApplicationDisplayName(u"Velloray"_s);
  // The views draw everything themselves; the Basic style lets them restyle every control.
  QQuickStyle::setStyle(u"Basic"_s);

  const LaunchOptions options = LaunchOptions::parse(QGuiApplication::arguments());
  Theme::shared().setScheme(options.scheme);

  AppModel::Options modelOptions;
  modelOptions.sampleOnly = options.sample;
  AppModel& model = AppModel::shared(modelOptions);
  HelpLinks helpLinks;

  QQmlApplicationEngine engine;
  engine.addImportPath(u"qrc:/qt/qml"_s);
  engine.setInitialProperties({
      {u"appModel"_s, QVariant::fromValue(&model)},
      {u"helpLinks"_s, QVariant::fromValue(&helpLinks)},
  });
  engine.load(QUrl(u"qrc:/qt/qml/Velloray/qml/Main.qml"_s));
  if (engine.rootObjects().isEmpty()) {
    return 1;
  }
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
  if (window == nullptr) {
    return 1;
  }

  // The model starts when the window first appears, not before.
  QObject::connect(
      window, &QWindow::visibleChanged, &model,
      [&model, welcome = options.welcome](bool visible) {
        if (visible && !welcome) {
          model.start();
        }
      },
      Qt::SingleShotConnection);
  if (window->isVisible() && !options.welcome) {
    model.start();
  }

  if (options.sample) {
    model.select(u"sample"_s);
  }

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
