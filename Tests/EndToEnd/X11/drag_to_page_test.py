"""End to end in a real X11 server: the app on the sample, an icon of page 1 dragged onto page 2
with the pointer (xdotool), and the tool's `layout` shows it on page 2.

    drag_to_page_test.py VELLORAY VELLORAY_MCP
"""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11session import X11Session, X11SessionError, wait_until  # noqa: E402

APP_NAME = "velloray"
# pyatspi is the system Python's package (python3-pyatspi), whichever python3 runs this test.
ATSPI_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
ICON = "Snap"


def extents(session, names):
    helper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_extents.py")
    result = subprocess.run([ATSPI_PYTHON, helper, APP_NAME] + names, env=session.env,
                            capture_output=True, text=True, timeout=60)
    try:
        return json.loads(result.stdout or "{}")
    except json.JSONDecodeError:
        return {}


def layout(session, tool):
    result = subprocess.run([tool, "layout"], env=session.env, capture_output=True, text=True,
                            timeout=30)
    if result.returncode != 0:
        return None
    return json.loads(result.stdout)


def page_names(view, index):
    pages = view.get("pages", [])
    if index >= len(pages):
        return []
    page = pages[index]
    items = page.get("items", page) if isinstance(page, dict) else page
    return [entry.get("name") for entry in items if isinstance(entry, dict)]


def main(program, tool):
    with X11Session() as session:
        app = session.start_app(program, ["--sample"], agent_access=True)
        try:
            session.wait_for_window("Velloray")
            wanted = [ICON, "Page 1", "Page 2"]
            boxes = wait_until(lambda: (lambda found: found if len(found) == 3 else None)(
                extents(session, wanted)), 90, "the accessible icon and pages")
            view = wait_until(lambda: layout(session, tool), 30, "the agent socket")
            if ICON not in page_names(view, 0):
                raise X11SessionError("the sample's first page has no " + ICON)
            icon = boxes[ICON]
            page2 = boxes["Page 2"]
            # From the icon's picture (the top of its cell) to the bottom of page 2, below its
            # last row: the end of that page.
            start = (icon[0] + icon[2] / 2, icon[1] + min(icon[2], icon[3]) * 0.4)
            end = (page2[0] + page2[2] / 2, page2[1] + page2[3] * 0.93)
            session.drag(start, end)
            moved = wait_until(
                lambda: (lambda v: v if v and ICON in page_names(v, 1) else None)(
                    layout(session, tool)), 30, ICON + " on page 2")
            if ICON in page_names(moved, 0):
                raise X11SessionError(ICON + " is still on page 1")
            print("ok: %s moved to page 2 (%s)" % (ICON, ", ".join(map(str, page_names(moved, 1)))))
            return 0
        except X11SessionError as error:
            print("FAIL: %s" % error, file=sys.stderr)
            if app.poll() is not None:
                print(app.stdout.read(), file=sys.stderr)
            return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
