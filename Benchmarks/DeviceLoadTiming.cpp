// Scripted timing of the application model loading the maximal iPad from the simulated device:
// from `select` to the phase `ready` (the snapshot over the device link, then the model taking
// it in) and to the moment the main thread is free again to draw it (what runs right after
// `ready` on the main thread, e.g. taking the cached icons in, delays the picture), next to the
// device link's snapshot alone, measured in the same run. Between runs the sample is selected,
// so every selection reads the device again; the icons it then fetches finish before the next
// run. Run by hand:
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

#include "VellorayApp/AppModel.h"
#include "VellorayApp/DeviceLinkAccess.h"
#include "velloray-devicesim/Simulator.h"

namespace {

using velloray::app::AppModel;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs the event loop until `done` has held at a change of phase or of icon loading (it is
// looked at the moment the change is announced), or 60 seconds pass.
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
  QObject::connect(&model, &AppModel::phaseChanged, &loop, look);
  QObject::connect(&model, &AppModel::iconsLoadingChanged, &loop, look);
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

  // One poll round lists the iPad and loads it, icons included; that first load is not counted.
  model.refreshDevices();
  if (!waitFor(model, [&] { return model.phase() == AppModel::Phase::Ready; }) ||
      !waitFor(model, [&] { return !model.iconsLoading(); })) {
    std::fprintf(stderr, "the iPad did not load: %s\n", qPrintable(model.failureMessage()));
    return 1;
  }
  const QString ipad = model.selectedID();
  const velloray::app::AttachedRecord record = *model.deviceEntries().front().attached;
  std::printf("%s: %d pages\n", qPrintable(model.deviceName()), model.pageCount());

  // The two measurements alternate, so both see the same load on the machine.
  std::vector<double> selectToReady;  // until the phase says ready
  std::vector<double> selectToIdle;   // until the main thread is free again to draw it
  std::vector<double> snapshotAlone;
  for (int i = 0; i < repetitions; ++i) {
    model.select(QStringLiteral("sample"));
    QElapsedTimer clock;
    double ready = 0;
    clock.start();
    model.select(ipad);
    if (!waitFor(model, [&] {
          if (model.phase() != AppModel::Phase::Ready || model.selectedID() != ipad ||
              model.isSample()) {
            return false;
          }
          ready = static_cast<double>(clock.nsecsElapsed()) / 1e6;
          return true;
        })) {
      std::fprintf(stderr, "the iPad did not load: %s\n", qPrintable(model.failureMessage()));
      return 1;
    }
    selectToIdle.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    selectToReady.push_back(ready);
    // The icons the load goes on to fetch share the device link; they finish before the next
    // measurement starts.
    if (!waitFor(model, [&] { return !model.iconsLoading(); })) {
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
  std::printf("device link snapshot alone     %9.2f ms (median of %d)\n", median(snapshotAlone),
              repetitions);
  std::printf("difference, run by run         %9.2f ms (median)\n", median(differences));
  return 0;
}
