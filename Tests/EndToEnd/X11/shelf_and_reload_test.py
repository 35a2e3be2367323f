"""End to end in a real X11 server, with the pointer and keys (xdotool):

On the sample: "Move to Shelf" from an icon's context menu puts it on the Shelf; the Shelf's
cell is dragged onto page 2; Delete sends it back; the Shelf's own context menu moves it with
"Move to Page" → "Page 2".

On the simulated iPhone: the App Library's rows show the device's icons once they have been
fetched (the colour on screen is the icon's, not the grey placeholder's); after the device's
layout is changed behind the app's back, Ctrl+R reads it again.

    shelf_and_reload_test.py VELLORAY VELLORAY_MCP VELLORAY_DEVICESIM
"""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11session import X11Session, X11SessionError, page_names, wait_until  # noqa: E402

ICON = "Snap"  # on the sample's page 1


def names_of(entries):
    return [entry.get("name") for entry in entries if isinstance(entry, dict)]


def wait_for_layout(session, tool, accept, what, timeout=30):
    return wait_until(lambda: (lambda v: v if v and accept(v) else None)(
        session.agent_layout(tool)), timeout, what)


def icon_point(box):
    """Where to press an item cell: on its picture, the top of the cell."""
    return (box[0] + box[2] / 2, box[1] + min(box[2], box[3]) * 0.4)


def on_the_sample(session, program, tool):
    app = session.start_app(program, ["--sample"], agent_access=True)
    try:
        session.wait_for_window("Velloray")
        boxes = session.wait_for_boxes([ICON, "Page 2"])
        wait_for_layout(session, tool, lambda v: ICON in page_names(v, 0), "the sample's layout")

        # The page's context menu: Move to Shelf.
        session.click(boxes[ICON], button=3)
        session.click(session.wait_for_boxes(["Move to Shelf"])["Move to Shelf"])
        wait_for_layout(session, tool, lambda v: ICON in names_of(v.get("shelf", [])),
                        ICON + " on the Shelf")
        print("ok: Move to Shelf parked %s on the Shelf" % ICON)

        # Out of the Shelf with the pointer, to the end of page 2.
        boxes = session.wait_for_boxes([ICON, "Page 2"])
        page2 = boxes["Page 2"]
        session.drag(icon_point(boxes[ICON]),
                     (page2[0] + page2[2] / 2, page2[1] + page2[3] * 0.93))
        moved = wait_for_layout(session, tool, lambda v: ICON in page_names(v, 1),
                                ICON + " dragged from the Shelf to page 2")
        if ICON in names_of(moved.get("shelf", [])):
            raise X11SessionError(ICON + " is still on the Shelf")
        print("ok: %s dragged out of the Shelf onto page 2" % ICON)

        # A click selects it; Delete sends the selection to the Shelf.
        session.click(session.wait_for_boxes([ICON])[ICON])
        session.xdotool("key", "Delete")
        wait_for_layout(session, tool, lambda v: ICON in names_of(v.get("shelf", [])),
                        ICON + " back on the Shelf after Delete")

        # The Shelf's own menu: Move to Page → Page 2.
        session.click(session.wait_for_boxes([ICON])[ICON], button=3)
        boxes = session.wait_for_boxes(["Move to Page"])
        if session.boxes(["Move to Shelf"]):
            raise X11SessionError("a Shelf item's menu offers Move to Shelf")
        session.click(boxes["Move to Page"])
        session.click(session.wait_for_boxes(["menu item:Page 2"])["menu item:Page 2"])
        wait_for_layout(session, tool, lambda v: ICON in page_names(v, 1)
                        and ICON not in names_of(v.get("shelf", [])),
                        ICON + " moved to page 2 from the Shelf's menu")
        print("ok: the Shelf's menu moved %s to page 2" % ICON)
    finally:
        app.terminate()
        app.wait(timeout=30)


def saturation(colour):
    return max(colour) - min(colour)


def on_the_simulated_iphone(session, program, tool, simulator):
    control = os.path.join(session.folder, "devicesim.ctl")
    device = subprocess.Popen(
        [simulator, "--socket", session.env["VELLORAY_USBMUXD_SOCKET"], "--control", control],
        env=session.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    session.track(device)
    app = session.start_app(program, [], agent_access=True)
    session.wait_for_window("Velloray")
    before = wait_for_layout(session, tool, lambda v: v.get("pages"), "the device's layout", 90)

    # The first App Library app's row: its icon, left in the row, is the device's picture.
    library = names_of(before.get("app_library", []))
    if not library:
        raise X11SessionError("the simulated iPhone has no App Library apps")
    row = session.wait_for_boxes([library[0]])[library[0]]
    icon = [row[0] + 10, row[1] + row[3] / 2 - 5, 10, 10]
    colour = wait_until(lambda: (lambda c: c if saturation(c) > 60 else None)(
        session.colour(icon)), 90, "the device's icon in the App Library row")
    print("ok: the App Library row of %s shows the device's icon (%s)" % (library[0], colour))

    # Behind the app's back the device's first page loses its first app; Ctrl+R reads it.
    listed = json.loads(subprocess.run(
        [simulator, "--control", control, "--send", "list"], env=session.env,
        capture_output=True, text=True, timeout=30, check=True).stdout.split(" ", 1)[1])
    udid = listed[0]["udid"] if isinstance(listed, list) else listed["devices"][0]["udid"]
    layout = json.loads(subprocess.run(
        [simulator, "--control", control, "--send", "layout " + udid], env=session.env,
        capture_output=True, text=True, timeout=30, check=True).stdout.split(" ", 1)[1])
    layout[1].pop(0)
    subprocess.run([simulator, "--control", control, "--send",
                    "set-layout %s %s" % (udid, json.dumps(layout))],
                   env=session.env, capture_output=True, text=True, timeout=30, check=True)
    # A click on the first page's background gives the window the keyboard (and selects nothing).
    page1 = session.wait_for_boxes(["Page 1"])["Page 1"]
    session.click([page1[0], page1[1] + page1[3] * 0.9, page1[2], page1[3] * 0.05])
    session.xdotool("key", "ctrl+r")
    count = len(page_names(before, 0))
    wait_for_layout(session, tool, lambda v: len(page_names(v, 0)) == count - 1,
                    "the layout read again after Ctrl+R", 90)
    print("ok: Ctrl+R read the changed layout (page 1 lost its first entry on the device)")
    app.terminate()
    app.wait(timeout=30)


def main(program, tool, simulator):
    with X11Session() as session:
        try:
            on_the_sample(session, program, tool)
            on_the_simulated_iphone(session, program, tool, simulator)
            return 0
        except (X11SessionError, subprocess.CalledProcessError) as error:
            print("FAIL: %s" % error, file=sys.stderr)
            return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3]))
