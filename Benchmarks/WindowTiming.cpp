// Scripted timing of the window, one measurement per process (Benchmarks/window-timing runs them
// in turns and takes medians):
//   empty   an empty Qt Quick window: process start to its first frame; peak RSS
//   appwindow  an empty Qt Quick Controls ApplicationWindow in the Basic style, as the program
//           uses them: the floor the sample's window is held to; the same figures
//   controls  for reference, the least window made with Qt Quick Controls in the Basic style as
//           the program uses them: a menu bar of three menus and one button; the same figures
//   sample  the window on the sample: process start to the first frame showing its pages
//   ipad    the window on the simulator's maximal iPad (the simulator runs in this process, so
//           its RSS counts too): from the start of the device poll and from model `ready` to the
//           first frame after it, which shows the pages in view (the strip makes those and one
//           more on each side as the draft arrives, just before `ready`); how many pages it made
//   pages N the sample and N empty pages (600 unless given): an agent's proposal of a layout
//           of N empty pages, then a draft holding N more empty pages (the strip adds them) and
//           Undo (the strip removes them), each the main thread's CPU time from the call to the
//           frame after it
//   drag    the maximal iPad, an icon of page 1 dragged across the page: the main thread's CPU
//           time per pointer move, event and the frame it causes together (median and 95th
//           percentile over the moves), and the event alone (median)
// Each prints one line of "name value" pairs. Peak RSS is the process's own (getrusage), so the
// runs must be separate processes. Qt's offscreen platform, like the screenshots:
//   QT_QPA_PLATFORM=offscreen build/default/Benchmarks/WindowTiming sample
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "VellorayApp/device/DeviceLinkAccess.h"
#include "VellorayApp/images/ImageProviders.h"
#include "VellorayApp/model/AppModel.h"
#include "VellorayApp/program/HelpLinks.h"
#include "VellorayApp/program/Telemetry.h"
#include "VellorayApp/program/Updater.h"
#include "VellorayApp/window/WindowSettings.h"
#include "velloray-devicesim/Simulator.h"

Q_IMPORT_QML_PLUGIN(VellorayPlugin)

namespace {

using namespace Qt::StringLiterals;
using velloray::app::AppModel;
using velloray::app::DeviceSession;

QElapsedTimer& sinceStart() {
  static QElapsedTimer clock;
  return clock;
}

double milliseconds(const QElapsedTimer& clock) {
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double peakRssMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Runs the event loop until `done` holds (looked at after every frame and every 5 ms) or 60
// seconds pass.
bool runUntil(QQuickWindow* window, const std::function<bool()>& done) {
  QEventLoop loop;
  bool reached = false;
  const auto look = [&] {
    if (!reached && done()) {
      reached = true;
      loop.quit();
    }
  };
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, look);
  poll.start(5);
  if (window != nullptr) {
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, look);
  }
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  look();
  if (!reached) {
    loop.exec();
  }
  return reached;
}

// Every item of the scene whose QML type is `type`, in tree order.
void collect(QQuickItem* item, const char* type, std::vector<QQuickItem*>& found) {
  if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(type))) {
    found.push_back(item);
  }
  for (QQuickItem* child : item->childItems()) {
    collect(child, type, found);
  }
}

// The window as the program makes it, around `model`.
struct Window {
  velloray::app::HelpLinks helpLinks;
  velloray::app::Updater updater;
  std::unique_ptr<velloray::app::Telemetry> telemetry;
  std::unique_ptr<velloray::app::WindowSettings> windowSettings;
  QQmlApplicationEngine engine;
  QQuickWindow* window = nullptr;

  Window(AppModel& model, QSettings& settings)
      : telemetry(
            std::make_unique<velloray::app::Telemetry>(velloray::app::TelemetryConfig{}, settings)),
        windowSettings(std::make_unique<velloray::app::WindowSettings>(&settings)) {
    engine.addImportPath(u"qrc:/qt/qml"_s);
    velloray::app::addImageProviders(engine, model.iconStore());
    engine.setInitialProperties({
        {u"appModel"_s, QVariant::fromValue(&model)},
        {u"helpLinks"_s, QVariant::fromValue(&helpLinks)},
        {u"telemetry"_s, QVariant::fromValue(telemetry.get())},
        {u"updater"_s, QVariant::fromValue(&updater)},
        {u"windowSettings"_s, QVariant::fromValue(windowSettings.get())},
    });
    engine.load(QUrl(u"qrc:/qt/qml/Velloray/window/Main.qml"_s));
    if (!engine.rootObjects().isEmpty()) {
      window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    }
  }
};

// The maximal iPad from the simulator, read by `model`.
struct SimulatedIPad {
  std::unique_ptr<velloray::devicesim::Simulator> simulator;
  velloray::app::DeviceLinkAccess access;
};

std::unique_ptr<SimulatedIPad> startIPad(const QTemporaryDir& folder) {
  const std::filesystem::path socket =
      std::filesystem::path(folder.path().toStdString()) / "usbmuxd.sock";
  qputenv("VELLORAY_USBMUXD_SOCKET", QByteArray::fromStdString(socket.string()));
  auto scenario = velloray::devicesim::loadScenario(std::filesystem::path(VELLORAY_SCENARIOS) /
                                                    "ipad-maximal.json");
  if (!scenario) {
    std::fprintf(stderr, "%s\n", scenario.error().c_str());
    return nullptr;
  }
  velloray::devicesim::SimulatorOptions options;
  options.socketPath = socket;
  options.scenario = std::move(*scenario);
  auto simulator = velloray::devicesim::Simulator::start(std::move(options));
  if (!simulator) {
    std::fprintf(stderr, "%s\n", simulator.error().c_str());
    return nullptr;
  }
  auto ipad = std::make_unique<SimulatedIPad>();
  ipad->simulator = std::move(*simulator);
  return ipad;
}

// Process start to the first frame of the window `qml` describes, and peak RSS.
int firstFrameOf(const QByteArray& qml) {
  QQmlApplicationEngine engine;
  engine.loadData(qml);
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
  if (window == nullptr) {
    return 1;
  }
  bool drawn = false;
  QObject::connect(window, &QQuickWindow::frameSwapped, [&] { drawn = true; });
  if (!runUntil(window, [&] { return drawn; })) {
    return 1;
  }
  std::printf("first_frame_ms %.1f peak_rss_mb %.1f\n", milliseconds(sinceStart()), peakRssMB());
  return 0;
}

int empty() {
  return firstFrameOf(R"(import QtQuick
Window { width: 1360; height: 840; visible: true; color: "white" })");
}

int applicationWindow() {
  QQuickStyle::setStyle(u"Basic"_s);
  return firstFrameOf(R"(import QtQuick
import QtQuick.Controls
ApplicationWindow { width: 1360; height: 840; visible: true })");
}

int controls() {
  QQuickStyle::setStyle(u"Basic"_s);
  return firstFrameOf(R"(import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 1360; height: 840; visible: true
    menuBar: MenuBar {
        Menu { title: "File"; Action { text: "One" } Action { text: "Two" } Action { text: "Quit" } }
        Menu { title: "Edit"; Action { text: "Undo" } Action { text: "Redo" } }
        Menu { title: "Help"; Action { text: "Website" } Action { text: "Support" } }
    }
    Button { anchors.centerIn: parent; text: "Hello" }
})");
}

// Waits for the first frame drawn once `ready` holds; gives the ms from `ready` to it.
std::optional<double> firstFrameAfter(QQuickWindow* window, const std::function<bool()>& ready) {
  if (!runUntil(nullptr, ready)) {
    return std::nullopt;
  }
  QElapsedTimer clock;
  clock.start();
  bool drawn = false;
  const auto connection =
      QObject::connect(window, &QQuickWindow::frameSwapped, [&] { drawn = true; });
  window->update();
  const bool ok = runUntil(window, [&] { return drawn; });
  QObject::disconnect(connection);
  return ok ? std::optional<double>(milliseconds(clock)) : std::nullopt;
}

int manyPages(AppModel& model, QQuickWindow* window, int count) {
  const auto timed = [window](const std::function<void()>& change) {
    bool drawn = false;
    const auto connection =
        QObject::connect(window, &QQuickWindow::frameSwapped, [&] { drawn = true; });
    const double before = threadCpuMs();
    change();
    window->update();
    runUntil(window, [&] { return drawn; });
    QObject::disconnect(connection);
    return threadCpuMs() - before;
  };
  nlohmann::json pages = nlohmann::json::array();
  for (int i = 0; i < count; ++i) {
    pages.push_back(nlohmann::json::array());
  }
  const nlohmann::json request = {
      {"tool", "propose_layout"},
      {"arguments", {{"dock", nlohmann::json::array()}, {"pages", std::move(pages)}}}};
  const double proposal = timed([&] { (void)model.agents()->handleAgent(request); });
  timed([&] { model.editor()->undo(); });

  velloray::core::Draft draft = model.editor()->draft();
  draft.layout.pages.insert(draft.layout.pages.end(), static_cast<std::size_t>(count),
                            velloray::core::Page{});
  const double added = timed([&] { model.editor()->commitDraft(std::move(draft)); });
  const int shown = model.editor()->pages()->rowCount();
  const double removed = timed([&] { model.editor()->undo(); });
  std::printf("pages %d shown %d propose_ms %.1f add_ms %.1f remove_ms %.1f\n", count, shown,
              proposal, added, removed);
  return 0;
}

int drag(QQuickWindow* window) {
  std::vector<QQuickItem*> pages;
  collect(window->contentItem(), "PageScreenView", pages);
  if (pages.empty()) {
    std::fprintf(stderr, "no page is shown\n");
    return 1;
  }
  // The strip makes only the pages near its view, in no promised order: page 1 by its index.
  const auto first = std::find_if(pages.begin(), pages.end(), [](QQuickItem* shown) {
    return shown->property("pageIndex").toInt() == 0;
  });
  if (first == pages.end()) {
    std::fprintf(stderr, "page 1 is not shown\n");
    return 1;
  }
  QQuickItem* page = *first;
  std::vector<QQuickItem*> cells;
  collect(page, "ItemCellView", cells);
  if (cells.empty()) {
    std::fprintf(stderr, "page 1 shows no item\n");
    return 1;
  }
  // An iPad's page may be taller than the strip: the drag starts and moves where the page shows.
  std::vector<QQuickItem*> strips;
  collect(window->contentItem(), "PagesStripView", strips);
  const QRectF area =
      page->mapRectToScene(QRectF(0, 0, page->width(), page->height()))
          .intersected(strips.empty()
                           ? QRectF(QPointF(), window->size())
                           : strips.front()->mapRectToScene(strips.front()->boundingRect()));
  const auto shown = std::find_if(cells.rbegin(), cells.rend(), [&](QQuickItem* each) {
    return area.contains(each->mapRectToScene(each->boundingRect()));
  });
  if (shown == cells.rend()) {
    std::fprintf(stderr, "page 1 shows no item in view\n");
    return 1;
  }
  QQuickItem* cell = *shown;
  const QPoint start = cell->mapToScene(QPointF(cell->width() / 2, cell->width() / 2)).toPoint();
  QTest::mousePress(window, Qt::LeftButton, {}, start);
  // Past the drag threshold first, so every measured move belongs to the drag.
  QTest::mouseMove(window, start + QPoint(12, 12));
  runUntil(window, [] { return true; });

  std::vector<double> perMove;
  std::vector<double> eventOnly;  // the move's event and bindings, before the frame it causes
  QPoint last = start;
  constexpr int kMoves = 240;
  for (int i = 0; i < kMoves; ++i) {
    // A zigzag over the whole page, so the drop target changes as it would under a hand.
    const double t = static_cast<double>(i) / kMoves;
    const QPoint at(
        static_cast<int>(area.left() + area.width() * (0.1 + 0.8 * t)),
        static_cast<int>(area.top() + area.height() * (i % 2 == 0 ? 0.2 : 0.8) * (0.5 + 0.5 * t)));
    bool drawn = false;
    const auto connection =
        QObject::connect(window, &QQuickWindow::frameSwapped, [&] { drawn = true; });
    const double before = threadCpuMs();
    QTest::mouseMove(window, at);
    eventOnly.push_back(threadCpuMs() - before);
    last = at;
    runUntil(window, [&] { return drawn; });
    perMove.push_back(threadCpuMs() - before);
    QObject::disconnect(connection);
  }
  QTest::mouseRelease(window, Qt::LeftButton, {}, last);
  std::sort(perMove.begin(), perMove.end());
  std::sort(eventOnly.begin(), eventOnly.end());
  std::printf("moves %zu median_ms %.2f p95_ms %.2f max_ms %.2f event_median_ms %.2f\n",
              perMove.size(), perMove[perMove.size() / 2], perMove[perMove.size() * 95 / 100],
              perMove.back(), eventOnly[eventOnly.size() / 2]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  sinceStart().start();
  QGuiApplication app(argc, argv);
  const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : u"sample"_s;
  if (mode == u"empty"_s) {
    return empty();
  }
  if (mode == u"controls"_s) {
    return controls();
  }
  if (mode == u"appwindow"_s) {
    return applicationWindow();
  }

  QTemporaryDir folder;
  qputenv("HOME", folder.filePath(u"home"_s).toLocal8Bit());
  qputenv("XDG_DATA_HOME", folder.filePath(u"data"_s).toLocal8Bit());
  QQuickStyle::setStyle(u"Basic"_s);
  QSettings settings(folder.filePath(u"settings.ini"_s), QSettings::IniFormat);

  std::unique_ptr<SimulatedIPad> ipad;
  AppModel::Options options;
  options.settings = &settings;
  options.agentSocketPath = folder.filePath(u"agent.sock"_s).toStdString();
  const bool onSample = mode == u"sample"_s || mode == u"pages"_s;
  if (onSample) {
    options.sampleOnly = true;
  } else {
    ipad = startIPad(folder);
    if (!ipad) {
      return 1;
    }
    options.deviceAccess = &ipad->access;
  }
  AppModel model(options);
  // As the program does: the sample is chosen before the window is made.
  if (onSample) {
    model.select(u"sample"_s);
  }
  Window window(model, settings);
  if (window.window == nullptr) {
    return 1;
  }
  QElapsedTimer sinceSelect;
  sinceSelect.start();
  if (!onSample) {
    model.start();  // one poll round finds the iPad and reads it
  }
  const auto ready = [&] {
    return model.session()->phase() == DeviceSession::Phase::Ready &&
           onSample == model.session()->isSample();
  };
  const std::optional<double> afterReady = firstFrameAfter(window.window, ready);
  if (!afterReady) {
    std::fprintf(stderr, "no frame after ready: %s\n",
                 qPrintable(model.session()->failureMessage()));
    return 1;
  }
  if (mode == u"drag"_s) {
    return drag(window.window);
  }
  if (mode == u"pages"_s) {
    return manyPages(model, window.window, argc > 2 ? std::atoi(argv[2]) : 600);
  }
  std::vector<QQuickItem*> made;
  collect(window.window->contentItem(), "PageScreenView", made);
  std::printf(
      "first_frame_ms %.1f select_to_frame_ms %.1f ready_to_frame_ms %.1f pages %d made %zu "
      "peak_rss_mb %.1f\n",
      milliseconds(sinceStart()), milliseconds(sinceSelect), *afterReady,
      model.editor()->pageCount(), made.size(), peakRssMB());
  return 0;
}
