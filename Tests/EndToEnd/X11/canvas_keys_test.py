"""End to end in a real X11 server, with real keys (xdotool): on the sample, a click on an app
of page 1 gives it the keyboard; Space, Right, Right, Space carries it two places later; Space,
Page Down, Space carries it onto page 2; the tool's `layout` shows each move, and the
accessibility tree shows the moved app as the focused object, saying where it stands.

    canvas_keys_test.py VELLORAY VELLORAY_MCP
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11session import X11Session, X11SessionError, failed, page_names, wait_until  # noqa: E402

ICON = "Snap"  # on the sample's page 1, with apps after it


def wait_for_layout(session, tool, accept, what):
    return wait_until(lambda: (lambda v: v if v and accept(v) else None)(
        session.agent_layout(tool)), 30, what)


def main(program, tool):
    with X11Session() as session:
        app = session.start_app(program, ["--sample"], agent_access=True)
        try:
            session.wait_for_window("Velloray")
            icon = session.wait_for_boxes([ICON])[ICON]
            view = wait_until(lambda: session.agent_layout(tool), 30, "the agent socket")
            before = page_names(view, 0)
            if ICON not in before or before.index(ICON) + 2 >= len(before):
                raise X11SessionError("the sample's first page has no %s with two after it" % ICON)
            place = before.index(ICON)

            # On its picture, the top of its cell.
            session.click([icon[0], icon[1], icon[2], min(icon[2], icon[3]) * 0.8])
            wait_until(lambda: session.focused() == ICON, 30,
                       ICON + " holding the focus after the click")
            session.xdotool("key", "--delay", "80", "space", "Right", "Right", "space")
            moved = wait_for_layout(
                session, tool,
                lambda v: ICON in page_names(v, 0) and page_names(v, 0).index(ICON) == place + 2,
                "%s two places later" % ICON)
            print("ok: Space, Right, Right, Space moved %s from place %d to %d (%s)"
                  % (ICON, place + 1, place + 3, ", ".join(map(str, page_names(moved, 0)))))

            session.xdotool("key", "--delay", "80", "space", "Next", "space")
            moved = wait_for_layout(session, tool, lambda v: ICON in page_names(v, 1),
                                    ICON + " on page 2")
            if ICON in page_names(moved, 0):
                raise X11SessionError(ICON + " is still on page 1")
            print("ok: Space, Page Down, Space moved %s to page 2 (%s)"
                  % (ICON, ", ".join(map(str, page_names(moved, 1)))))

            # The moved app keeps the focus, and says where it is now.
            entry = wait_until(
                lambda: (lambda e: e if e.get("name") == ICON
                         and e.get("description", "").startswith("Page 2,") else None)(
                    session.focused_object()),
                30, ICON + " focused on page 2 in the accessibility tree")
            print("ok: the accessibility tree shows %s focused: %s"
                  % (ICON, entry["description"]))
            return 0
        except X11SessionError as error:
            return failed(error, app, detail="focused: %s" % session.focused_object())


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
