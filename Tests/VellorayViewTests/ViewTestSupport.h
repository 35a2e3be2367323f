// What the view tests get from C++: fresh application models on the sample, each with its own
// temporary application-support folder and agent socket path, so that tests running in parallel
// never share a file. QML reaches it as the singleton `ViewTest` of the module "VellorayTest".
#pragma once

#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>
#include <vector>

class QQmlEngine;
class QQuickItem;

namespace velloray::app {
class AppModel;
}  // namespace velloray::app
namespace velloray::apptest {
class ScaledClock;
class SimulatedDevices;
}  // namespace velloray::apptest

namespace velloray::viewtests {

class ViewTestSupport : public QObject {
  Q_OBJECT

 public:
  explicit ViewTestSupport(QQmlEngine* engine, QObject* parent = nullptr);
  ~ViewTestSupport() override;

  // A new model that has loaded the sample (phase Ready). The image provider "icon" serves its
  // icons from then on. The model stays alive until release() or the end of the run.
  Q_INVOKABLE velloray::app::AppModel* sampleModel();
  // The same with the sample's apply walk-through at its own pace, for tests that act while
  // it runs.
  Q_INVOKABLE velloray::app::AppModel* sampleModelAtRealPace();
  // A started model that polls a simulator running `scenario`, one of the shipped scenario
  // files (e.g. "locked.json"); null when the simulator cannot start.
  Q_INVOKABLE velloray::app::AppModel* simulatorModel(const QString& scenario);
  // Destroys a model made by sampleModel() once control returns to the event loop (after the
  // test's temporary views are gone).
  Q_INVOKABLE void release(velloray::app::AppModel* model);
  // Runs the built velloray-mcp with `arguments` against `model`'s agent socket, without
  // blocking (the app answers agents on this thread); agentToolFinished brings what it printed
  // and its exit status.
  Q_INVOKABLE void runAgentTool(velloray::app::AppModel* model, const QStringList& arguments);
  // Locks the first device of the simulator behind `model`, so every later session is refused.
  Q_INVOKABLE bool lockDevice(velloray::app::AppModel* model);
  // The names a screen reader finds under `item`: its accessibility tree, depth first, leaving
  // out what is invisible.
  Q_INVOKABLE QStringList accessibleNames(QQuickItem* item) const;

 Q_SIGNALS:
  void agentToolFinished(const QString& output, int status);

 private:
  struct Entry {
    std::unique_ptr<QTemporaryDir> folder;  // the sample's
    // The simulator's folder, simulator and device link; declared before the model, so the
    // model goes first.
    std::unique_ptr<velloray::apptest::SimulatedDevices> devices;
    // The model's timed steps (notices, the walk-through) at the test's pace; before the model,
    // which outlives none of its timers.
    std::unique_ptr<velloray::apptest::ScaledClock> clock;
    std::unique_ptr<velloray::app::AppModel> model;
  };
  velloray::app::AppModel* keep(Entry entry);
  // `pace` multiplies the times of notices and of the walk-through.
  velloray::app::AppModel* sample(double pace);
  QPointer<QQmlEngine> m_engine;
  std::vector<Entry> m_models;
};

}  // namespace velloray::viewtests
