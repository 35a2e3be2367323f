// What a key pressed on the canvas means: the pure mapping from a key, its modifiers and the
// canvas's state to one action, which CanvasKeyboard carries out. Kept apart from the objects so
// the whole table of keys can be tested without a view.
#pragma once

namespace velloray::app {

// Where a focus or a lifted item goes.
enum class KeyStep {
  left,          // one earlier in reading order
  right,         // one later in reading order
  up,            // one row up
  down,          // one row down
  first,         // the first of the page (Home)
  last,          // the last of the page (End)
  nextPage,      // the next page
  previousPage,  // the previous page
};

struct KeyAction {
  enum class Kind {
    none,        // not a canvas key: it goes on to the window
    focus,       // the focus moves by `step`
    extend,      // the focus moves by `step` and the selection takes in both ends
    toggle,      // the focused item joins or leaves the selection
    selectAll,   // every item beside the focused one in its page (or Dock, Shelf, folder)
    lift,        // the focused item (or the selection holding it) is picked up
    moveLifted,  // what is lifted moves by `step`
    drop,        // what is lifted is put down where it would land
    cancel,      // what is lifted goes back
    open,        // the focused folder opens
    rename,      // the focused folder opens with its name to edit
    menu,        // the focused item's context menu
  };
  Kind kind = Kind::none;
  KeyStep step = KeyStep::left;  // for focus, extend and moveLifted

  friend bool operator==(const KeyAction&, const KeyAction&) = default;
};

// What the canvas is doing when the key arrives.
struct KeyState {
  bool lifted = false;         // items are lifted and move with the keys
  bool focusOnFolder = false;  // the focused item is a folder
};

// `key` and `modifiers` are Qt's (Qt::Key, Qt::KeyboardModifiers); the keypad flag is ignored,
// so the keypad's arrows work as the others do.
[[nodiscard]] KeyAction keyAction(int key, int modifiers, KeyState state);

}  // namespace velloray::app
