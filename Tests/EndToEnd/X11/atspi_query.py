"""Answers questions about the app's accessible objects, as JSON. Run inside the session's
environment (it talks to that session's accessibility bus).

    atspi_query.py APP extents NAME...
        The screen rectangles of the objects with these names: {"name": [x, y, width, height],
        ...}; names not found are left out. A name written as "ROLE:NAME" ("menu item:Page 2")
        matches only objects of that role.
    atspi_query.py APP focused
        The object that has the keyboard focus: {"name": NAME, "role": ROLE, "description":
        DESCRIPTION}, or {} while none has.
"""

import json
import sys

import pyatspi


def nodes(app_name):
    """Every accessible object of the app, parents before their children."""
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app_name.lower() not in (app.name or "").lower():
            continue
        stack = [app]
        while stack:
            node = stack.pop()
            yield node
            try:
                stack.extend(child for child in node if child is not None)
            except Exception:  # objects come and go while the app draws
                continue


def extents(app_name, names):
    wanted = set(names)
    found = {}
    for node in nodes(app_name):
        try:
            name = node.name
            with_role = "%s:%s" % (node.getRoleName(), name)
            if with_role in wanted and with_role not in found:
                name = with_role
            if name in wanted and name not in found:
                box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                if box.width > 0 and box.height > 0:
                    found[name] = [box.x, box.y, box.width, box.height]
        except Exception:
            continue
    return found


def focused(app_name):
    # Focus scopes on the way to the focused control say they are focused too (the canvas
    # around its focused item): the deepest, found last going down, is the one.
    found = {}
    for node in nodes(app_name):
        try:
            states = node.getState()
            if states.contains(pyatspi.STATE_FOCUSED) and states.contains(pyatspi.STATE_SHOWING):
                found = {"name": node.name, "role": node.getRoleName(),
                         "description": node.description}
        except Exception:
            continue
    return found


if __name__ == "__main__":
    app_name, question = sys.argv[1], sys.argv[2]
    if question == "extents":
        print(json.dumps(extents(app_name, sys.argv[3:])))
    elif question == "focused":
        print(json.dumps(focused(app_name)))
    else:
        sys.exit("atspi_query.py: unknown question %r" % question)
