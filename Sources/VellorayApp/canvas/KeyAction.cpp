/*
 * Maps a key press to one action in two separate tables, chosen by whether items are lifted. Both
 * share the helpers that turn arrow and page keys into steps, and both compare modifiers for
 * equality, so an extra modifier makes a different combination. What matches no entry yields the
 * default action of kind none.
 */
#include "VellorayApp/canvas/KeyAction.h"

#include <Qt>
#include <optional>

namespace velloray::app {

namespace {

using Kind = KeyAction::Kind;

// Home and End count as arrows here, so Shift with them extends the selection as it does with the
// arrows.
std::optional<KeyStep> arrowStep(int key) {
  switch (key) {
    case Qt::Key_Left:
      return KeyStep::left;
    case Qt::Key_Right:
      return KeyStep::right;
    case Qt::Key_Up:
      return KeyStep::up;
    case Qt::Key_Down:
      return KeyStep::down;
    case Qt::Key_Home:
      return KeyStep::first;
    case Qt::Key_End:
      return KeyStep::last;
    default:
      return std::nullopt;
  }
}

std::optional<KeyStep> pageStep(int key) {
  switch (key) {
    case Qt::Key_PageDown:
      return KeyStep::nextPage;
    case Qt::Key_PageUp:
      return KeyStep::previousPage;
    default:
      return std::nullopt;
  }
}

// Shift+Left matches neither step test and ends at the modifier check below as none, so a lifted
// item stays where it is.
KeyAction liftedAction(int key, int modifiers) {
  if (const auto step = arrowStep(key); step && modifiers == Qt::NoModifier) {
    return {Kind::moveLifted, *step};
  }
  // Page Down with or without Control: while lifted there is nothing else for it to mean.
  if (const auto step = pageStep(key);
      step && (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier)) {
    return {Kind::moveLifted, *step};
  }
  if (modifiers != Qt::NoModifier) {
    return {};
  }
  switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return {Kind::drop};
    case Qt::Key_Escape:
      return {Kind::cancel};
    default:
      return {};
  }
}

}  // namespace

KeyAction keyAction(int key, int modifiers, KeyState state) {
  // The keypad flag has to go before the comparisons, or a keypad arrow would never equal
  // NoModifier or ShiftModifier.
  modifiers &= ~Qt::KeypadModifier;
  // The lifted table answers completely and nothing falls through to the keys below. That is why
  // Space drops here but lifts otherwise, and why Control+A does nothing during a lift.
  if (state.lifted) {
    return liftedAction(key, modifiers);
  }
  if (const auto step = arrowStep(key)) {
    if (modifiers == Qt::NoModifier) {
      return {Kind::focus, *step};
    }
    if (modifiers == Qt::ShiftModifier) {
      return {Kind::extend, *step};
    }
    // Other modifiers on an arrow, such as Control+Left, end here as none.
    return {};
  }
  if (const auto step = pageStep(key);
      step && (modifiers == Qt::ControlModifier || modifiers == Qt::NoModifier)) {
    return {Kind::focus, *step};
  }
  switch (key) {
    case Qt::Key_Space:
      if (modifiers == Qt::ControlModifier) {
        return {Kind::toggle};
      }
      return modifiers == Qt::NoModifier ? KeyAction{Kind::lift} : KeyAction{};
    case Qt::Key_A:
      return modifiers == Qt::ControlModifier ? KeyAction{Kind::selectAll} : KeyAction{};
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Without a focused folder the key stays unclaimed, so the result is none and not an open
      // that has no target.
      return modifiers == Qt::NoModifier && state.focusOnFolder ? KeyAction{Kind::open}
                                                                : KeyAction{};
    case Qt::Key_F2:
      return modifiers == Qt::NoModifier && state.focusOnFolder ? KeyAction{Kind::rename}
                                                                : KeyAction{};
    case Qt::Key_F10:
      return modifiers == Qt::ShiftModifier ? KeyAction{Kind::menu} : KeyAction{};
    case Qt::Key_Menu:
      return modifiers == Qt::NoModifier ? KeyAction{Kind::menu} : KeyAction{};
    default:
      return {};
  }
}

}  // namespace velloray::app
