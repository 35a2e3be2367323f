"""Prints, as JSON, the app's accessible objects that say they hold the keyboard focus:
[{"name": ..., "description": ..., "role": ...}, ...]. Run inside the session's environment
(it talks to that session's accessibility bus)."""

import json
import sys

import pyatspi


def main(app_name):
    found = []
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app_name.lower() not in (app.name or "").lower():
            continue
        stack = [app]
        while stack:
            node = stack.pop()
            try:
                if node.getState().contains(pyatspi.STATE_FOCUSED):
                    found.append({"name": node.name, "description": node.description,
                                  "role": node.getRoleName()})
                stack.extend(child for child in node if child is not None)
            except Exception:  # objects come and go while the app draws
                continue
    print(json.dumps(found))


if __name__ == "__main__":
    main(sys.argv[1])
