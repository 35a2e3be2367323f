"""End to end in a real X11 server: the app on the sample, an icon of page 1 dragged onto page 2
and an App Library row dragged onto page 3 with the pointer (xdotool); the tool's `layout` shows
each where it was dropped. Then a click opens a folder's popover and Escape closes it.

    drag_to_page_test.py VELLORAY VELLORAY_MCP
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11session import X11Session, X11SessionError, failed, page_names, wait_until  # noqa: E402

ICON = "Snap"
LIBRARY_APP = "Find"  # in the sample's App Library only
FOLDER = "Trips"  # on the sample's page 3, holding Scan, Files and Voice
IN_FOLDER = "Scan"


def main(program, tool):
    with X11Session() as session:
        app = session.start_app(program, ["--sample"], agent_access=True)
        try:
            session.wait_for_window("Velloray")
            boxes = session.wait_for_boxes([ICON, "Page 1", "Page 2"])
            view = wait_until(lambda: session.agent_layout(tool), 30, "the agent socket")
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
                    session.agent_layout(tool)), 30, ICON + " on page 2")
            if ICON in page_names(moved, 0):
                raise X11SessionError(ICON + " is still on page 1")
            print("ok: %s moved to page 2 (%s)" % (ICON, ", ".join(map(str, page_names(moved, 1)))))

            # The library's rows drop through the same handlers as the canvas's items.
            boxes = session.wait_for_boxes([LIBRARY_APP, "Page 3"])
            row = boxes[LIBRARY_APP]
            page3 = boxes["Page 3"]
            start = (row[0] + row[2] / 2, row[1] + row[3] / 2)
            end = (page3[0] + page3[2] / 2, page3[1] + page3[3] * 0.93)
            session.drag(start, end)
            placed = wait_until(
                lambda: (lambda v: v if v and LIBRARY_APP in page_names(v, 2) else None)(
                    session.agent_layout(tool)), 30, LIBRARY_APP + " on page 3")
            print("ok: %s came from the App Library to page 3 (%s)"
                  % (LIBRARY_APP, ", ".join(map(str, page_names(placed, 2)))))

            # The window's Escape reaches an open popover, whichever item has the focus.
            folder = session.wait_for_boxes([FOLDER])[FOLDER]
            session.click([folder[0], folder[1], folder[2], min(folder[2], folder[3]) * 0.8])
            session.wait_for_boxes([IN_FOLDER], timeout=30)
            session.xdotool("key", "Escape")
            wait_until(lambda: not session.boxes([IN_FOLDER]), 30, "the popover closed by Escape")
            print("ok: Escape closed the folder's popover")
            return 0
        except X11SessionError as error:
            return failed(error, app)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
