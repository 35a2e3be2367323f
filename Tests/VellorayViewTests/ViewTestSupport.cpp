#include "ViewTestSupport.h"

#include <QQmlEngine>
#include <QTimer>

#include "VellorayApp/AppModel.h"
#include "VellorayApp/IconImageProvider.h"

namespace velloray::viewtests {

using app::AppModel;

ViewTestSupport::ViewTestSupport(QQmlEngine* engine, QObject* parent)
    : QObject(parent), m_engine(engine) {}

ViewTestSupport::~ViewTestSupport() = default;

AppModel* ViewTestSupport::sampleModel() {
  Entry entry;
  entry.folder = std::make_unique<QTemporaryDir>();
  AppModel::Options options;
  options.sampleOnly = true;
  options.noticeTimeScale = 0.01;
  options.walkThroughTimeScale = 0.01;
  options.applicationSupport = entry.folder->path().toStdString();
  options.agentSocketPath = entry.folder->filePath(QStringLiteral("agent.sock")).toStdString();
  entry.model = std::make_unique<AppModel>(options);
  // QML must never take ownership: the entry deletes the model.
  QQmlEngine::setObjectOwnership(entry.model.get(), QQmlEngine::CppOwnership);
  entry.model->select(AppModel::kSampleID);
  AppModel* model = entry.model.get();
  m_models.push_back(std::move(entry));
  if (m_engine) {
    // One provider per engine and name: the newest model's icons are the ones shown.
    m_engine->removeImageProvider(app::IconImageProvider::kName);
    m_engine->addImageProvider(app::IconImageProvider::kName, new app::IconImageProvider(model));
  }
  return model;
}

void ViewTestSupport::release(AppModel* model) {
  // The test's temporary views are destroyed only after its cleanup() returns: the model goes
  // on the next pass of the event loop, once nothing is bound to it.
  QTimer::singleShot(0, this, [this, model] {
    std::erase_if(m_models, [model](const Entry& entry) { return entry.model.get() == model; });
  });
}

}  // namespace velloray::viewtests
