"""Prints, as JSON, the app's accessible object that has the keyboard focus: {"name": NAME,
"role": ROLE, "description": DESCRIPTION}, or {} while none has. Run inside the session's environment (it talks to that
session's accessibility bus)."""

import json
import sys

import pyatspi


def main(app_name):
    # Focus scopes on the way to the focused control say they are focused too (the canvas
    # around its focused item): the deepest, found last going down, is the one.
    found = {}
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app_name.lower() not in (app.name or "").lower():
            continue
        stack = [app]
        while stack:
            node = stack.pop()
            try:
                states = node.getState()
                if states.contains(pyatspi.STATE_FOCUSED) and states.contains(
                        pyatspi.STATE_SHOWING):
                    found = {"name": node.name, "role": node.getRoleName(),
                             "description": node.description}
                stack.extend(child for child in node if child is not None)
            except Exception:  # objects come and go while the app draws
                continue
    print(json.dumps(found))


if __name__ == "__main__":
    main(sys.argv[1])
