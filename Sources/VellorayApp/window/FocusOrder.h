// How the keyboard moves through the main window: the order Tab visits the controls in, and
// when a control shows that the keyboard is on it.
//
// The views name each control Tab stops at by its objectName; the window's Tab chain is the
// order of its items, and the view tests walk the live window with Tab and hold the walk against
// this table, so a control added, moved or made unreachable shows up there. Pure values, any
// thread; `FocusOrder` hands them to QML as a singleton on the main thread.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <optional>
#include <span>

namespace velloray::app {

namespace window {

// Where on the window a stop lies, in the order the eye reads the window: the sidebar down,
// then across the centre card from its header over the canvas to the floating toolbar, then the
// right-hand panel.
enum class FocusRegion { Sidebar, Header, Centre, Toolbar, RightPanel };

struct FocusStop {
  const char16_t* name;  // the control's objectName
  FocusRegion region;
  bool repeats = false;  // one stop per row or chip, side by side
};

// Every stop, in the order Tab visits them. Stops hidden or disabled at the time are passed
// over (the sidebar's rail and its expanded form show different controls under the same names).
[[nodiscard]] std::span<const FocusStop> focusOrder();
[[nodiscard]] QStringList focusOrderNames();

// Where a walk with Tab leaves the table: the index into `walked` (the stops' names, in the
// order they took the focus) of the first name that is no stop, that comes back after another
// stop, or that stands before a stop already passed. None when the walk follows the table.
[[nodiscard]] std::optional<qsizetype> focusOrderBreak(const QStringList& walked);

// Whether a control draws its focus ring: only when the keyboard put the focus there (Tab,
// Shift+Tab or a shortcut such as Ctrl+F), never after a click, where the ring would only be
// noise.
[[nodiscard]] bool showsFocusRing(bool activeFocus, Qt::FocusReason reason);

}  // namespace window

// The table above for QML.
class FocusOrder : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  Q_PROPERTY(QStringList names READ names CONSTANT)

 public:
  explicit FocusOrder(QObject* parent = nullptr) : QObject(parent) {}

  [[nodiscard]] static QStringList names() { return window::focusOrderNames(); }
  // -1 when the walk follows the table.
  Q_INVOKABLE static int breakAt(const QStringList& walked) {
    return static_cast<int>(window::focusOrderBreak(walked).value_or(-1));
  }
  // `reason` is a Qt.FocusReason, as a control's or text field's focusReason gives it.
  Q_INVOKABLE static bool showsRing(bool activeFocus, int reason) {
    return window::showsFocusRing(activeFocus, static_cast<Qt::FocusReason>(reason));
  }
  // Whether the keyboard put the focus on `item`: a control or text field that shows its ring
  // now. Items that keep no focus reason (plain items) never count.
  Q_INVOKABLE static bool keyboardOn(QQuickItem* item);
};

}  // namespace velloray::app
