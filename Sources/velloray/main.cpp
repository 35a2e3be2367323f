// Velloray's entry: one window showing the shared application model.
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QtQml/QQmlExtensionPlugin>
#include <cstdio>
#include <exception>
#include <optional>

#include "VellorayApp/BuildConfig.h"
#include "VellorayApp/automation/ScreenshotCapture.h"
#include "VellorayApp/controls/Theme.h"
#include "VellorayApp/device/DeviceLinkAccess.h"
#include "VellorayApp/images/ImageProviders.h"
#include "VellorayApp/model/AppModel.h"
#include "VellorayApp/program/HelpLinks.h"
#include "VellorayApp/program/LaunchOptions.h"
#include "VellorayApp/program/QuitSignals.h"
#include "VellorayApp/program/SingleInstance.h"
#include "VellorayApp/program/Telemetry.h"
#include "VellorayApp/program/Updater.h"
#include "VellorayApp/window/WindowRules.h"
#include "VellorayApp/window/WindowSettings.h"
#include "VellorayCore/AppSupport.h"

Q_IMPORT_QML_PLUGIN(VellorayPlugin)

using namespace Qt::StringLiterals;
using velloray::app::AppModel;
using velloray::app::DeviceLinkAccess;
using velloray::app::HelpLinks;
using velloray::app::LaunchOptions;
using velloray::app::QuitSignals;
using velloray::app::ScreenshotCapture;
using velloray::app::SingleInstance;
using velloray::app::Telemetry;
using velloray::app::TelemetryConfig;
using velloray::app::Theme;
using velloray::app::Updater;
using velloray::app::WindowSettings;

namespace {

QStringList argumentsOf(int argc, char* argv[]) {
  QStringList arguments;
  for (int at = 0; at < argc; ++at) {
    arguments.append(QString::fromLocal8Bit(argv[at]));
  }
  return arguments;
}

QList<QRect> availableScreenAreas() {
  QList<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) {
    areas.append(screen->availableGeometry());
  }
  return areas;
}

QString velloraySupportFolder() {
  return QString::fromStdString((velloray::core::applicationSupportFolder() / "Velloray").string());
}

int runApp(int argc, char* argv[]) {
  // Read before QGuiApplication takes its own options out of argv.
  const QStringList arguments = argumentsOf(argc, argv);
  // Answered before anything of the window starts, so they need no display.
  if (const std::optional<int> status = velloray::app::answerCommandLine(arguments)) {
    return *status;
  }

  QGuiApplication app(argc, argv);
  // A termination signal quits like the Quit command; one that comes while the window is still
  // being made is read once the event loop runs.
  QuitSignals quitSignals;
  QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app,
                   [] { QCoreApplication::quit(); });
  QGuiApplication::setOrganizationName(u"Velloray"_s);
  QGuiApplication::setApplicationName(u"Velloray"_s);
  QGuiApplication::setApplicationDisplayName(u"Velloray"_s);
  // The desktop entry's name: Wayland matches the window to its entry, and so to its icon.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(velloray::app::build::kAppID));
  QGuiApplication::setWindowIcon(QIcon(u":/qt/qml/Velloray/art/AppIcon.svg"_s));

  // The views draw everything themselves; the Basic style lets them restyle every control.
  QQuickStyle::setStyle(u"Basic"_s);

  const LaunchOptions options = LaunchOptions::parse(QGuiApplication::arguments());
  // One Velloray per folder of drafts and backups; a second start raises the first one's window.
  // A screenshot run stands on its own beside a running Velloray: it takes no part in that guard,
  // serves no agents and saves no drafts, so a script gets its picture or a failure, never a
  // silent hand-over.
  SingleInstance instance(velloraySupportFolder());
  if (!options.capturesScreenshot()) {
    switch (instance.claim()) {
      case SingleInstance::Start::First:
        break;
      case SingleInstance::Start::HandedOver:
        return 0;
      case SingleInstance::Start::NoAnswer:
        std::fprintf(stderr, "velloray: another Velloray is using %s and does not answer\n",
                     qPrintable(velloraySupportFolder()));
        return 1;
      case SingleInstance::Start::NoLock:
        std::fprintf(stderr,
                     "velloray: neither %s nor %s can be written, so Velloray can't make sure it "
                     "runs only once. Make room or fix the permissions there, then start it "
                     "again.\n",
                     qPrintable(velloraySupportFolder()),
                     qPrintable(SingleInstance::runtimeFolder()));
        return 1;
    }
  }

  QSettings settings;
  Telemetry telemetry(TelemetryConfig::forThisProcess(), settings);
  Updater updater;
  HelpLinks helpLinks;
  WindowSettings windowSettings(&settings);
  // A scheme given at launch wins for this run; otherwise the one chosen in the View menu.
  Theme::shared().setScheme(options.scheme ? options.scheme : windowSettings.scheme());
  QObject::connect(&windowSettings, &WindowSettings::colorSchemeChanged, &windowSettings,
                   [&windowSettings] { Theme::shared().setScheme(windowSettings.scheme()); });

  AppModel::Options modelOptions;
  modelOptions.sampleOnly = options.sample;
  modelOptions.telemetry = &telemetry;
  modelOptions.settings = &settings;
  modelOptions.standalone = options.capturesScreenshot();
  // With "--sample" the model gets no way to the devices at all, so usbmuxd is never asked.
  // Like the model, the device link lives until the process ends (a poll round may still be
  // running on a worker thread while the program exits).
  if (!options.sample) {
    modelOptions.deviceAccess = new DeviceLinkAccess();
  }
  AppModel& model = AppModel::shared(modelOptions);
  // The sample is chosen before the window is made, so its first frame is the sample's pages
  // and no welcome view is built only to be thrown away.
  if (options.sample) {
    model.select(u"sample"_s);
  }

  QQmlApplicationEngine engine;
  engine.addImportPath(u"qrc:/qt/qml"_s);
  velloray::app::addImageProviders(engine, model.iconStore());
  QVariantMap initialProperties{
      {u"appModel"_s, QVariant::fromValue(&model)},
      {u"helpLinks"_s, QVariant::fromValue(&helpLinks)},
      {u"telemetry"_s, QVariant::fromValue(&telemetry)},
      {u"updater"_s, QVariant::fromValue(&updater)},
      {u"windowSettings"_s, QVariant::fromValue(&windowSettings)},
  };
  // The window opens where it was left, set before it first shows so that it never jumps. A
  // screenshot run keeps the default frame and a place given on the command line wins; neither
  // is remembered for the next launch.
  const bool remembersPlace =
      !options.capturesScreenshot() && !velloray::app::window::commandLinePlacesWindow(arguments);
  if (remembersPlace) {
    if (const std::optional<QRect> frame = velloray::app::window::restoredGeometry(
            windowSettings.windowGeometry(), availableScreenAreas())) {
      initialProperties.insert(u"x"_s, frame->x());
      initialProperties.insert(u"y"_s, frame->y());
      initialProperties.insert(u"width"_s, frame->width());
      initialProperties.insert(u"height"_s, frame->height());
    }
  }
  engine.setInitialProperties(initialProperties);
  engine.load(QUrl(u"qrc:/qt/qml/Velloray/window/Main.qml"_s));
  if (engine.rootObjects().isEmpty()) {
    return 1;
  }
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
  if (window == nullptr) {
    return 1;
  }

  QObject::connect(&instance, &SingleInstance::raiseRequested, window, [window] {
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
  });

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

  // The model object lives to the end of the process, but nothing of it runs past the event
  // loop: its threads are joined (the draft on disk, the socket file gone) before exec() returns,
  // while Qt is still whole.
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &model, [&model] { model.shutDown(); });
  // Only the normal state's frame is kept: a maximized or full-screen window would come back as
  // a plain window covering the screen, with no smaller size to return to.
  if (remembersPlace) {
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &windowSettings,
                     [window, &windowSettings] {
                       if (window->windowStates() == Qt::WindowNoState) {
                         windowSettings.setWindowGeometry(window->geometry());
                       }
                     });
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

}  // namespace

// Nothing is meant to throw here; should something still (memory running out), the person sees
// one line on standard error and status 1 instead of an abort.
int main(int argc, char* argv[]) {
  try {
    return runApp(argc, argv);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "velloray: %s\n", failure.what());
  } catch (...) {
    std::fprintf(stderr, "velloray: unexpected failure\n");
  }
  return 1;
}
