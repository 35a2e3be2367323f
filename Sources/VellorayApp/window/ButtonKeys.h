// Return and Enter press the button the keyboard is on, as Space does: Qt Quick's buttons take
// only Space, and people expect Return to work on a focused button too.
//
// Declared once in a window's view (`ButtonKeys { window: Window.window }`); it watches that
// window's key events (through an application event filter, which also sees the shortcut check
// that reaches the focused item first) and hands a Return on a focused button (any button, switch,
// chip or menu entry of Qt Quick Controls) to the button as a Space, so it looks pressed, toggles
// when it is checkable and clicks on release, the same as by Space. Text fields and everything else
// keep their Return. Lives on the main thread.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace velloray::app {

class ButtonKeys : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)

 public:
  explicit ButtonKeys(QObject* parent = nullptr) : QObject(parent) {}

  [[nodiscard]] QQuickWindow* window() const { return m_window; }
  void setWindow(QQuickWindow* window);

 Q_SIGNALS:
  void windowChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  [[nodiscard]] QQuickItem* focusedButton() const;

  QPointer<QQuickWindow> m_window;
  // The button that took the press, so that its release goes there too and a Return pressed
  // elsewhere and released on a button clicks nothing.
  QPointer<QQuickItem> m_pressed;
};

}  // namespace velloray::app
