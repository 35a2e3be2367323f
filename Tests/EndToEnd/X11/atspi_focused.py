"""Prints, as JSON, the app's accessible object that has the keyboard focus: {"name": NAME,
"role": ROLE}, or {} while none has. Run inside the session's environment (it talks to that
session's accessibility bus)."""

import json
import sys

import pyatspi


def main(app_name):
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
                    print(json.dumps({"name": node.name, "role": node.getRoleName()}))
                    return
                stack.extend(child for child in node if child is not None)
            except Exception:  # objects come and go while the app draws
                continue
    print("{}")


if __name__ == "__main__":
    main(sys.argv[1])
