#include "VellorayApp/window/ButtonKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace velloray::app {

namespace {

bool isReturn(const QKeyEvent& key) {
  // Enter on the keypad arrives with the keypad modifier; with any other modifier the key
  // means something else (a shortcut).
  return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
         (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

QQuickItem* ButtonKeys::focusedButton() const {
  QQuickItem* focused = m_window ? m_window->activeFocusItem() : nullptr;
  // The controls' common base is private to Qt; its class name is what the meta-object system
  // offers.
  return focused != nullptr && focused->inherits("QQuickAbstractButton") ? focused : nullptr;
}

void ButtonKeys::setWindow(QQuickWindow* window) {
  if (m_window == window) {
    return;
  }
  m_window = window;
  m_pressed.clear();
  // The application sees the shortcut check that goes to the focused item before the key does.
  if (m_window) {
    QCoreApplication::instance()->installEventFilter(this);
  } else {
    QCoreApplication::instance()->removeEventFilter(this);
  }
  Q_EMIT windowChanged();
}

bool ButtonKeys::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease) {
    return false;
  }
  auto& key = static_cast<QKeyEvent&>(*event);
  if (m_window == nullptr || !isReturn(key)) {
    return false;
  }
  if (type == QEvent::ShortcutOverride) {
    // A focused button keeps its Return from a view's Return shortcut (a panel's default
    // answer), so Return on "Cancel" cancels.
    QQuickItem* button = focusedButton();
    if (button == nullptr || (watched != m_window && watched != button)) {
      return false;
    }
    key.accept();
    return true;
  }
  if (watched != m_window) {
    return false;
  }
  QQuickItem* target = nullptr;
  if (type == QEvent::KeyPress) {
    target = focusedButton();
    if (target == nullptr || (key.isAutoRepeat() && m_pressed != target)) {
      return false;
    }
    m_pressed = target;
  } else {
    target = m_pressed;
    if (!key.isAutoRepeat()) {
      m_pressed.clear();
    }
    if (target == nullptr) {
      return false;
    }
  }
  QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key.isAutoRepeat());
  QCoreApplication::sendEvent(target, &space);
  return true;
}

}  // namespace velloray::app
