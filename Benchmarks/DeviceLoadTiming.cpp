// Scripted timing of the application model loading the maximal iPad from the simulated device:
// from `select` to the phase `ready` (the snapshot over the device link, then the model taking
// it in) and to the moment the main thread is free again to draw it (what runs right after
// `ready` on the main thread, e.g. taking the cached icons in, delays the picture), next to the
// device link's snapshot alone, measured in the same run. Also timed: until the load's icons are
// in (read from the cache, since the first load fetched them all) and the longest pause of the
// main thread's event loop in that span. Between runs the sample is selected, so every selection
// reads the device again; the icons it then fetches finish before the next run. Run by hand:
//   build/default/Benchmarks/DeviceLoadTiming [repetitions]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "VellorayApp/device/DeviceLinkAccess.h"
#include "VellorayApp/model/AppModel.h"
#include "velloray-devicesim/Simulator.h"

namespace {

using velloray::app::AppModel;
using velloray::app::DeviceSession;
using velloray::app::IconStore;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs the event loop until `done` has held at a change of phase or of icon loading, or when a
// load's icons are in (it is looked at the moment the change is announced), or 60 seconds pass.
bool waitFor(AppModel& model, const std::function<bool()>& done) {
  if (done()) {
    return true;
  }
  bool reached = false;
  QEventLoop loop;
  auto look = [&] {
    if (!reached && done()) {
      reached = true;
      loop.quit();
    }
  };
  QObject::connect(model.session(), &DeviceSession::phaseChanged, &loop, look);
  QObject::connect(model.iconStore(), &IconStore::iconsLoadingChanged, &loop, look);
  QObject::connect(model.iconStore(), &IconStore::iconsLoaded, &loop, look);
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
  return reached;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

  QTemporaryDir folder;
  qputenv("HOME", folder.filePath(QStringLiteral("home")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toLocal8Bit());
  const std::filesystem::path socket =
      std::filesystem::path(folder.path().toStdString()) / "usbmuxd.sock";
  qputenv("VELLORAY_USBMUXD_SOCKET", QByteArray::fromStdString(socket.string()));

  auto scenario = velloray::devicesim::loadScenario(std::filesystem::path(VELLORAY_SCENARIOS) /
                                                    "ipad-maximal.json");
  if (!scenario) {
    std::fprintf(stderr, "%s\n", scenario.error().c_str());
    return 1;
  }
  velloray::devicesim::SimulatorOptions simulatorOptions;
  simulatorOptions.socketPath = socket;
  simulatorOptions.scenario = std::move(*scenario);
  auto simulator = velloray::devicesim::Simulator::start(std::move(simulatorOptions));
  if (!simulator) {
    std::fprintf(stderr, "%s\n", simulator.error().c_str());
    return 1;
  }

  velloray::app::DeviceLinkAccess access;
  AppModel::Options options;
  options.deviceAccess = &access;
  options.agentSocketPath = folder.filePath(QStringLiteral("agent.sock")).toStdString();
  AppModel model(options);
  int iconsIn = -1;  // the last load generation whose icons are in
  QObject::connect(model.iconStore(), &IconStore::iconsLoaded,
                   [&](int generation) { iconsIn = generation; });
  const auto iconsSettled = [&] {
    return iconsIn == model.session()->loadGeneration() && !model.iconStore()->iconsLoading();
  };

  // One poll round lists the iPad and loads it, icons included; that first load is not counted.
  model.session()->refreshDevices();
  if (!waitFor(model, [&] { return model.session()->phase() == DeviceSession::Phase::Ready; }) ||
      !waitFor(model, iconsSettled)) {
    std::fprintf(stderr, "the iPad did not load: %s\n",
                 qPrintable(model.session()->failureMessage()));
    return 1;
  }
  const QString ipad = model.session()->selectedID();
  const velloray::app::AttachedRecord record = *model.session()->deviceEntries().front().attached;
  std::printf("%s: %d pages\n", qPrintable(model.session()->deviceName()),
              model.editor()->pageCount());

  // The two measurements alternate, so both see the same load on the machine.
  std::vector<double> selectToReady;  // until the phase says ready
  std::vector<double> selectToIdle;   // until the main thread is free again to draw it
  std::vector<double> selectToIcons;  // until the cached icons are in the model
  std::vector<double> longestPause;   // of the main thread, from select until the icons are in
  std::vector<double> snapshotAlone;
  // Ticks as often as it can while the main thread is free; the gap between two ticks is how long
  // the main thread was busy with something else.
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(1);
  QElapsedTimer sinceTick;
  double pause = 0;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    pause = std::max(pause, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
    sinceTick.restart();
  });
  for (int i = 0; i < repetitions; ++i) {
    model.select(QStringLiteral("sample"));
    QElapsedTimer clock;
    double ready = 0;
    pause = 0;
    probe.start();
    sinceTick.start();
    clock.start();
    model.select(ipad);
    if (!waitFor(model, [&] {
          if (model.session()->phase() != DeviceSession::Phase::Ready ||
              model.session()->selectedID() != ipad || model.session()->isSample()) {
            return false;
          }
          ready = static_cast<double>(clock.nsecsElapsed()) / 1e6;
          return true;
        })) {
      std::fprintf(stderr, "the iPad did not load: %s\n",
                   qPrintable(model.session()->failureMessage()));
      return 1;
    }
    selectToIdle.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    selectToReady.push_back(ready);
    if (!waitFor(model, [&] { return iconsIn == model.session()->loadGeneration(); })) {
      std::fprintf(stderr, "the icons did not come in\n");
      return 1;
    }
    selectToIcons.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    // The pause that ends with the icons coming in counts too.
    pause = std::max(pause, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
    probe.stop();
    longestPause.push_back(pause);
    // The icons the load goes on to fetch share the device link; they finish before the next
    // measurement starts.
    if (!waitFor(model, iconsSettled)) {
      std::fprintf(stderr, "the icons did not finish loading\n");
      return 1;
    }

    clock.restart();
    if (!access.snapshot(record)) {
      std::fprintf(stderr, "snapshot failed\n");
      return 1;
    }
    snapshotAlone.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }

  std::vector<double> differences;
  for (std::size_t i = 0; i < selectToReady.size(); ++i) {
    differences.push_back(selectToReady[i] - snapshotAlone[i]);
  }
  std::printf("select maximal iPad -> ready   %9.2f ms (median of %d)\n", median(selectToReady),
              repetitions);
  std::printf("select -> main thread free again %7.2f ms (median of %d)\n", median(selectToIdle),
              repetitions);
  std::printf("select -> cached icons in       %9.2f ms (median of %d)\n", median(selectToIcons),
              repetitions);
  std::printf("longest main-thread pause      %9.2f ms (median of %d)\n", median(longestPause),
              repetitions);
  std::printf("device link snapshot alone     %9.2f ms (median of %d)\n", median(snapshotAlone),
              repetitions);
  std::printf("difference, run by run         %9.2f ms (median)\n", median(differences));
  return 0;
}
