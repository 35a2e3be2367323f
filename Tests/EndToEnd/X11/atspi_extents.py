"""Prints, as JSON, the screen rectangles of the app's accessible objects with the given names:
{"name": [x, y, width, height], ...}; names not found are left out. A name written as
"ROLE:NAME" ("menu item:Page 2") matches only objects of that role. Run inside the session's
environment (it talks to that session's accessibility bus)."""

import json
import sys

import pyatspi


def main(app_name, names):
    wanted = set(names)
    found = {}
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app_name.lower() not in (app.name or "").lower():
            continue
        stack = [app]
        while stack:
            node = stack.pop()
            try:
                name = node.name
                with_role = "%s:%s" % (node.getRoleName(), name)
                if with_role in wanted and with_role not in found:
                    name = with_role
                if name in wanted and name not in found:
                    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    if box.width > 0 and box.height > 0:
                        found[name] = [box.x, box.y, box.width, box.height]
                stack.extend(child for child in node if child is not None)
            except Exception:  # objects come and go while the app draws
                continue
    print(json.dumps(found))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
