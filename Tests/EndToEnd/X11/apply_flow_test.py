"""End to end in a real X11 server against the simulated device: the app reads the simulated
iPhone; with the pointer (xdotool) the person opens Arrange, picks "A to Z", applies, confirms
"Back up & apply" and sees the done stage; the app's backups list (through the tool) and the
folder on disk hold one backup more, and the device holds the arranged layout.

    apply_flow_test.py VELLORAY VELLORAY_MCP VELLORAY_DEVICESIM
"""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11session import X11Session, X11SessionError, failed, page_names, wait_until  # noqa: E402

DONE_TITLE = "Done. Everything is where you put it."


def backups(session):
    folder = os.path.join(session.env["XDG_DATA_HOME"], "Velloray", "backups")
    found = []
    for root, _, files in os.walk(folder):
        found.extend(os.path.join(root, name) for name in files if not name.startswith("."))
    return found


def listed_backups(session, tool):
    result = subprocess.run([tool, "backups"], env=session.env, capture_output=True, text=True,
                            timeout=30)
    if result.returncode != 0:
        return None
    listed = json.loads(result.stdout)
    return listed.get("backups", []) if isinstance(listed, dict) else listed


def main(program, tool, simulator):
    with X11Session() as session:
        device = subprocess.Popen(
            [simulator, "--socket", session.env["VELLORAY_USBMUXD_SOCKET"]], env=session.env,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        session.track(device)
        app = session.start_app(program, [], agent_access=True)
        try:
            session.wait_for_window("Velloray")
            before = wait_until(lambda: (lambda v: v if v and v.get("pages") else None)(
                session.agent_layout(tool)), 90, "the device's layout")
            if backups(session) or listed_backups(session, tool):
                raise X11SessionError("a backup exists before anything was applied")

            session.click(session.wait_for_boxes(["Arrange"])["Arrange"])
            session.click(session.wait_for_boxes(["A to Z"])["A to Z"])
            arranged = wait_until(lambda: (lambda v: v if v and v != before else None)(
                session.agent_layout(tool)), 30, "the arranged draft")

            session.click(session.wait_for_boxes(["Apply to iPhone"])["Apply to iPhone"])
            session.click(session.wait_for_boxes(["Back up & apply"])["Back up & apply"])
            # Backing up, writing, settling and reading back take a few seconds.
            session.wait_for_boxes([DONE_TITLE], timeout=120)
            count = len(backups(session))
            if count != 1:
                raise X11SessionError("%d backup files after one apply" % count)
            listed = wait_until(lambda: listed_backups(session, tool), 30, "the backups list")
            if len(listed) != 1:
                raise X11SessionError("%d backups listed after one apply" % len(listed))
            after = wait_until(lambda: session.agent_layout(tool), 30, "the layout read back")
            for index in range(len(arranged.get("pages", []))):
                if page_names(after, index) != page_names(arranged, index):
                    raise X11SessionError("page %d differs from the arranged draft" % (index + 1))
            session.click(session.wait_for_boxes(["Done"])["Done"])
            print("ok: arranged A to Z, applied, read back; 1 backup listed")
            return 0
        except X11SessionError as error:
            return failed(error, app, device)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3]))
