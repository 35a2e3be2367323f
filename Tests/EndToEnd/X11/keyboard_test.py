"""End to end in a real X11 server, with the keyboard alone (xdotool key) on the sample: Tab
reaches Arrange, Return opens the chips with the keyboard on the first of them, Return there
arranges by colour; Tab goes on through the toolbar to "Apply to iPhone", and Return opens the
apply panel.

    keyboard_test.py VELLORAY VELLORAY_MCP
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11session import X11Session, X11SessionError, failed, wait_until  # noqa: E402

# The toolbar's button as the window words it: "Apply to " and the device ("iPhone" for the
# sample).
APPLY = "Apply to iPhone"
# The apply panel's main button on the sample.
APPLY_ON_SAMPLE = "Apply to sample"


def main(program, tool):
    with X11Session() as session:
        app = session.start_app(program, ["--sample"], agent_access=True)
        try:
            window = session.wait_for_window("Velloray")
            before = wait_until(lambda: (lambda v: v if v and v.get("pages") else None)(
                session.agent_layout(tool)), 90, "the sample's layout")
            session.wait_for_boxes(["Arrange", APPLY])
            # The keyboard goes to the window; no click, so no control is focused yet.
            session.xdotool("windowfocus", "--sync", window)

            passed = session.tab_to("Arrange")
            print("ok: Tab reached Arrange by %s" % " → ".join(passed))
            session.xdotool("key", "Return")
            wait_until(lambda: session.focused() == "By color", 30,
                       "the keyboard on the first chip after Return on Arrange")
            session.xdotool("key", "Return")
            wait_until(lambda: (lambda v: v if v and v != before else None)(
                session.agent_layout(tool)), 30, "the draft arranged by colour")
            print("ok: Return on Arrange, then on By color, arranged the sample")

            passed = session.tab_to(APPLY)
            print("ok: Tab reached %s by %s" % (APPLY, " → ".join(passed)))
            if session.boxes([APPLY_ON_SAMPLE]):
                raise X11SessionError("the apply panel is open before Return")
            session.xdotool("key", "Return")
            session.wait_for_boxes([APPLY_ON_SAMPLE], timeout=30)
            print("ok: Return on %s opened the apply panel" % APPLY)
            return 0
        except X11SessionError as error:
            return failed(error, app)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
