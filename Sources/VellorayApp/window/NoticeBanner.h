// The notice banner over the canvas (`appModel.notice`): one sentence at a time, such as an edit's
// refusal or a draft that could not be saved, dismissed after its time unless the pointer rests
// on it.
//
// Lives on the main thread. A new notice replaces the one showing and restarts the clock; the
// dismissal runs on the clock it is given (the system's in the program).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <memory>

#include "VellorayApp/model/Clock.h"

namespace velloray::app {

class NoticeBanner : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Each AppModel has its own.")

  Q_PROPERTY(QString text READ text NOTIFY textChanged)
  Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY hoveredChanged)

 public:
  explicit NoticeBanner(Clock& clock, QObject* parent = nullptr);

  [[nodiscard]] QString text() const { return m_text; }
  [[nodiscard]] bool hovered() const { return m_hovered; }
  // The pointer rests on the banner: it stays, and goes 1.5 seconds after the pointer leaves.
  void setHovered(bool hovered);

  // Shows `text`; it is dismissed after `seconds` unless hovered.
  void show(const QString& text, double seconds);
  void scheduleDismissal(double seconds);
  // No dismissal runs from now on (the program is ending).
  void stop();

 Q_SIGNALS:
  void textChanged();
  void hoveredChanged();

 private:
  void setText(const QString& text);

  QString m_text;
  bool m_hovered = false;
  std::unique_ptr<ClockTimer> m_timer;
};

}  // namespace velloray::app
