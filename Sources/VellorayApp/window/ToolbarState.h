// What the floating toolbar shows for the model: the Apply button, the draft's issues and the
// change count, worked out here so the toolbar's QML only binds.
//
// Created by the toolbar (QML) with the model; lives on the main thread. Each value is worked
// out again whenever the model says something it depends on changed, and its signal is emitted
// only when the value itself changed, so the bindings on it do not run for every edit.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include "VellorayApp/window/WindowRules.h"

namespace velloray::app {

class AppModel;

class ToolbarState : public QObject {
  Q_OBJECT
  Q_MOC_INCLUDE("VellorayApp/model/AppModel.h")
  QML_ELEMENT

  Q_PROPERTY(
      velloray::app::AppModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
  Q_PROPERTY(
      velloray::app::window::ApplyButton applyButton READ applyButton NOTIFY applyButtonChanged)
  // The draft's issues, one per line; empty when there are none (and the warning is hidden).
  Q_PROPERTY(QString issuesText READ issuesText NOTIFY issuesTextChanged)
  Q_PROPERTY(bool hasIssues READ hasIssues NOTIFY issuesTextChanged)
  // "1 change", "3 changes".
  Q_PROPERTY(QString changeCountText READ changeCountText NOTIFY changeCountTextChanged)

 public:
  explicit ToolbarState(QObject* parent = nullptr);

  [[nodiscard]] AppModel* appModel() const { return m_model; }
  void setAppModel(AppModel* model);

  [[nodiscard]] window::ApplyButton applyButton() const { return m_applyButton; }
  [[nodiscard]] QString issuesText() const { return m_issuesText; }
  [[nodiscard]] bool hasIssues() const { return !m_issuesText.isEmpty(); }
  [[nodiscard]] QString changeCountText() const { return m_changeCountText; }

 Q_SIGNALS:
  void appModelChanged();
  void applyButtonChanged();
  void issuesTextChanged();
  void changeCountTextChanged();

 private:
  // The one place the model is read.
  void recompute();

  QPointer<AppModel> m_model;
  window::ApplyButton m_applyButton;
  QString m_issuesText;
  QString m_changeCountText;
};

}  // namespace velloray::app
