/*
 * Reduces the model's drop target to its container's address. Each dropTargetChanged runs update,
 * which signals only when the text differs, so moving between items of one container does not
 * disturb the outlines.
 */
#include "VellorayApp/canvas/DropTargetWatch.h"

#include <QHash>
#include <QTimerEvent>
#include <algorithm>

#include "VellorayApp/canvas/ItemPresentation.h"
#include "VellorayApp/images/WallpaperImage.h"
#include "VellorayApp/model/Addresses.h"
#include "VellorayApp/model/SampleData.h"

namespace velloray::app {

void DropTargetWatch::setAppModel(AppModel* model) {
  if (model == m_model) {
    return;
  }
  // The model is a QPointer and turns null when the model is destroyed, so a dead one is not
  // touched here.
  if (m_model) {
    disconnect(m_model, nullptr, this, nullptr);
    disconnect(m_model->canvas(), nullptr, this, nullptr);
  }
  m_model = model;
  if (m_model) {
    connect(m_model->canvas(), &CanvasSelection::dropTargetChanged, this, &DropTargetWatch::update);
  }
  Q_EMIT appModelChanged();
  update();
}

void DropTargetWatch::update() {
  QString container;
  if (m_model && m_model->canvas()->dropTarget()) {
    container = address::text(m_model->canvas()->dropTarget()->container);
  }
  if (container != m_container) {
    m_container = container;
    Q_EMIT containerChanged();
  }
}

}  // namespace velloray::app
