/*
 * Follows a model's device list and boils it down to one problem card. Setting a model moves the
 * list connections over to it, and each of those signals ends in recompute, which asks
 * window::firstProblem for an index and window::problemCard for the text.
 */
#include "VellorayApp/window/WelcomeState.h"

#include "VellorayApp/controls/QmlValueList.h"
#include "VellorayApp/model/AppModel.h"

namespace velloray::app {

WelcomeState::WelcomeState(QObject* parent) : QObject(parent) {}

void WelcomeState::setAppModel(AppModel* model) {
  if (model == m_model) {
    return;
  }
  if (m_model) {
    // With null for signal and slot this drops every connection from the old list to this object,
    // so only the current model's list triggers recompute.
    disconnect(m_model->session()->devices(), nullptr, this, nullptr);
  }
  m_model = model;
  if (m_model) {
    // The list model is where a poll round's devices (and their problems) arrive.
    DeviceListModel* devices = m_model->session()->devices();
    connect(devices, &QAbstractItemModel::modelReset, this, &WelcomeState::recompute);
    connect(devices, &QAbstractItemModel::rowsInserted, this, &WelcomeState::recompute);
    connect(devices, &QAbstractItemModel::rowsRemoved, this, &WelcomeState::recompute);
    connect(devices, &QAbstractItemModel::rowsMoved, this, &WelcomeState::recompute);
    connect(devices, &QAbstractItemModel::dataChanged, this, &WelcomeState::recompute);
  }
  Q_EMIT appModelChanged();
  // Devices already listed send no signal on connecting, so the first card is worked out here.
  recompute();
}

QVariantList WelcomeState::stepCards() { return qmlValueList(window::stepCards()); }

void WelcomeState::recompute() {
  std::optional<window::ProblemCard> card;
  if (m_model) {
    const std::vector<DeviceEntry>& entries = m_model->session()->deviceEntries();
    if (const auto index = window::firstProblem(entries)) {
      card = window::problemCard(entries[*index]);
    }
  }
  const bool hasProblem = card.has_value();
  window::ProblemCard problem = card.value_or(window::ProblemCard{});
  if (hasProblem == m_hasProblem && problem == m_problem) {
    return;
  }
  m_hasProblem = hasProblem;
  m_problem = std::move(problem);
  Q_EMIT problemChanged();
}

}  // namespace velloray::app
