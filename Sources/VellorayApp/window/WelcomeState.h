// What the welcome view shows for the model: the three steps and, once a listed device cannot
// be read, the card that says what to do about the first such device. Worked out here so the
// view's QML only binds.
//
// Created by the view (QML) with the model; lives on the main thread. The card is worked out
// again whenever the device list changes, and `problemChanged` is emitted only when it did.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include "VellorayApp/window/WindowRules.h"

namespace velloray::app {

class AppModel;

class WelcomeState : public QObject {
  Q_OBJECT
  Q_MOC_INCLUDE("VellorayApp/model/AppModel.h")
  QML_ELEMENT

  Q_PROPERTY(
      velloray::app::AppModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
  // The step cards (stepCard values), in their order.
  Q_PROPERTY(QVariantList stepCards READ stepCards CONSTANT)
  // Whether a listed device cannot be read; without one the view waits for a device.
  Q_PROPERTY(bool hasProblem READ hasProblem NOTIFY problemChanged)
  // The first such device's card; empty while there is none.
  Q_PROPERTY(velloray::app::window::ProblemCard problem READ problem NOTIFY problemChanged)

 public:
  explicit WelcomeState(QObject* parent = nullptr);

  [[nodiscard]] AppModel* appModel() const { return m_model; }
  void setAppModel(AppModel* model);

  [[nodiscard]] static QVariantList stepCards();
  [[nodiscard]] bool hasProblem() const { return m_hasProblem; }
  [[nodiscard]] window::ProblemCard problem() const { return m_problem; }

 Q_SIGNALS:
  void appModelChanged();
  void problemChanged();

 private:
  // The one place the model is read.
  void recompute();

  QPointer<AppModel> m_model;
  bool m_hasProblem = false;
  window::ProblemCard m_problem;
};

}  // namespace velloray::app
