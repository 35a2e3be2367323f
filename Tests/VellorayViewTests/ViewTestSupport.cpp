/*
 * Builds application models for the QML tests and keeps each alive together with the objects it
 * borrows. The sample and simulator builders fill an Entry, put bare pointers to its clock or
 * device link into the model's options, and hand it to keep(), which stores it and points the
 * engine's icons at the new model. The returned pointer then serves as the key by which
 * lockDevice() and release() find the entry again.
 */
#include "ViewTestSupport.h"

#include <QAccessible>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "Support/SimulatedDevices.h"
#include "Support/TestClocks.h"
#include "VellorayApp/device/DeviceLinkAccess.h"
#include "VellorayApp/images/ImageProviders.h"
#include "VellorayApp/model/AppModel.h"

namespace velloray::viewtests {

using app::AppModel;
using app::DeviceSession;

ViewTestSupport::ViewTestSupport(QQmlEngine* engine, QObject* parent)
    : QObject(parent), m_engine(engine) {
  if (m_engine) {
    // No model exists yet, so the providers start without an icon store; keep() registers them
    // again with the store of each new model.
    app::addImageProviders(*m_engine, nullptr);
  }
}

ViewTestSupport::~ViewTestSupport() = default;

AppModel* ViewTestSupport::sampleModel() { return sample(0.01); }

AppModel* ViewTestSupport::sampleModelAtRealPace() { return sample(1.0); }

// The pace scales the model's timed steps: at 0.01 a step of 2 s passes in 20 ms, at 1.0 it takes
// the full 2 s.
AppModel* ViewTestSupport::sample(double pace) {
  Entry entry;
  entry.folder = std::make_unique<QTemporaryDir>();
  AppModel::Options options;
  options.sampleOnly = true;
  entry.clock = std::make_unique<apptest::ScaledClock>(pace);
  // The model borrows this pointer. The clock lives on the heap, so its address holds when the
  // entry is moved into m_models and when that vector grows.
  options.clock = entry.clock.get();
  options.applicationSupport = entry.folder->path().toStdString();
  options.agentSocketPath = entry.folder->filePath(QStringLiteral("agent.sock")).toStdString();
  entry.model = std::make_unique<AppModel>(options);
  entry.model->select(DeviceSession::kSampleID);
  return keep(std::move(entry));
}

AppModel* ViewTestSupport::simulatorModel(const QString& scenario) {
  Entry entry;
  // The program's own timeouts: the views wait as the window does.
  entry.devices = std::make_unique<apptest::SimulatedDevices>(devicelink::LinkTimeouts{});
  auto loaded = apptest::SimulatedDevices::shippedScenario(scenario.toStdString());
  if (!loaded) {
    qWarning("scenario %s: %s", qPrintable(scenario), loaded.error().c_str());
    // An early return destroys the half-built entry, so a failed start leaves nothing in m_models.
    return nullptr;
  }
  if (auto started = entry.devices->tryStart(std::move(*loaded)); !started) {
    qWarning("simulator: %s", started.error().c_str());
    return nullptr;
  }
  // The device link finds usbmuxd through this variable: one simulator per test at a time.
  entry.devices->useSocket();
  AppModel::Options options;
  options.deviceAccess = &entry.devices->link();
  options.pollInterval = std::chrono::milliseconds(200);
  entry.clock = std::make_unique<apptest::ScaledClock>(0.01);
  options.clock = entry.clock.get();
  // The simulator's own folder serves here, so entry.folder stays null for these models.
  options.applicationSupport = entry.devices->folder();
  options.agentSocketPath = entry.devices->filePath(QStringLiteral("agent.sock")).toStdString();
  entry.model = std::make_unique<AppModel>(options);
  entry.model->start();
  return keep(std::move(entry));
}

void ViewTestSupport::runAgentTool(AppModel* model, const QStringList& arguments) {
  // Parented to this object, so a tool still running is destroyed along with it.
  auto* tool = new QProcess(this);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("VELLORAY_AGENT_SOCKET"),
                     QString::fromStdString(model->options().agentSocketPath));
  tool->setProcessEnvironment(environment);
  // With the channels merged, readAll() below also brings what the tool wrote to standard error.
  tool->setProcessChannelMode(QProcess::MergedChannels);
  connect(tool, &QProcess::finished, this, [this, tool](int status) {
    Q_EMIT agentToolFinished(QString::fromUtf8(tool->readAll()), status);
    // Deletion is deferred because this runs inside the tool's own signal.
    tool->deleteLater();
  });
  tool->start(QStringLiteral(VELLORAY_MCP), arguments);
}

bool ViewTestSupport::lockDevice(AppModel* model) {
  for (const Entry& entry : m_models) {
    // Sample models have no simulator, so for them the loop runs out and the answer is false.
    if (entry.model.get() != model || !entry.devices) {
      continue;
    }
    const std::string list = entry.devices->answer("list");
    if (!list.starts_with("ok ")) {
      return false;
    }
    // Dropping the three characters of "ok " leaves the JSON array. With exceptions off, bad JSON
    // gives a discarded value, which the is_array() test turns away.
    const auto devices = nlohmann::json::parse(list.substr(3), nullptr, false);
    if (!devices.is_array() || devices.empty()) {
      return false;
    }
    const std::string udid = devices.front().value("udid", "");
    return entry.devices->answer("lock " + udid) == "ok";
  }
  return false;
}

namespace {
// Climbs the parent chain; the root counts as inside itself, and a null item is inside nothing.
bool inside(const QQuickItem* item, const QQuickItem* root) {
  for (; item != nullptr; item = item->parentItem()) {
    if (item == root) {
      return true;
    }
  }
  return false;
}

// Appends a parent's name before those of its children. The depth limit bounds the recursion
// should a tree be extremely deep or loop back on itself.
void collectNames(QAccessibleInterface* node, const QQuickItem* root, QStringList& names,
                  int depth) {
  if (node == nullptr || depth > 200) {
    return;
  }
  const auto* item = qobject_cast<const QQuickItem*>(node->object());
  if (item != nullptr && item->isVisible() && inside(item, root)) {
    if (const QString name = node->text(QAccessible::Name); !name.isEmpty()) {
      names.append(name);
    }
  }
  // Children are visited even when the node itself gave no name: the walk starts at the window,
  // which is no QQuickItem, and has to pass through items outside the root to reach it.
  for (int i = 0; i < node->childCount(); ++i) {
    collectNames(node->child(i), root, names, depth + 1);
  }
}
}  // namespace

QStringList ViewTestSupport::accessibleNames(QQuickItem* item) const {
  // As when a screen reader is running: the tree is read from the window down.
  QAccessible::setActive(true);
  QStringList names;
  if (item != nullptr && item->window() != nullptr) {
    collectNames(QAccessible::queryAccessibleInterface(item->window()), item, names, 0);
  }
  return names;
}

AppModel* ViewTestSupport::keep(Entry entry) {
  // QML must never take ownership: the entry deletes the model.
  QQmlEngine::setObjectOwnership(entry.model.get(), QQmlEngine::CppOwnership);
  // Taken before the move below, which leaves entry.model null.
  AppModel* model = entry.model.get();
  m_models.push_back(std::move(entry));
  if (m_engine) {
    // One provider per engine and name: the newest model's icons are the ones shown.
    app::addImageProviders(*m_engine, model->iconStore());
  }
  return model;
}

void ViewTestSupport::release(AppModel* model) {
  // The test's temporary views are destroyed only after its cleanup() returns: the model goes
  // on the next pass of the event loop, once nothing is bound to it.
  QTimer::singleShot(0, this, [this, model] {
    // The captured pointer is only compared, so releasing the same model twice does no harm.
    // Erasing destroys the entry's members in reverse order: the model first, then the clock and
    // the simulator it used.
    std::erase_if(m_models, [model](const Entry& entry) { return entry.model.get() == model; });
  });
}

}  // namespace velloray::viewtests
