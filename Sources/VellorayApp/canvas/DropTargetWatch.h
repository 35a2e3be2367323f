// The drop target's container, for the outlines of the Dock, pages and folders.
//
// Containers are addresses (model/Addresses.h). QML binds to these objects and calls them;
// nothing here is drawn. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QBasicTimer>
#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <optional>

#include "VellorayApp/canvas/PageGeometry.h"
#include "VellorayApp/model/AppModel.h"

namespace velloray::app {

// The container of the model's drop target as text ("" while there is none), for outlines.
class DropTargetWatch : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(
      velloray::app::AppModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
  Q_PROPERTY(QString container READ container NOTIFY containerChanged)

 public:
  using QObject::QObject;

  [[nodiscard]] AppModel* appModel() const { return m_model; }
  [[nodiscard]] QString container() const { return m_container; }
  void setAppModel(AppModel* model);

 Q_SIGNALS:
  void appModelChanged();
  void containerChanged();

 private:
  void update();

  QPointer<AppModel> m_model;
  QString m_container;
};

}  // namespace velloray::app
