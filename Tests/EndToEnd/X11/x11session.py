"""A real X11 session for end-to-end runs of the built app: Xvfb on a free display, a private
D-Bus session with the accessibility bus (so AT-SPI can find the app's controls), and the app
itself with its own temporary HOME, XDG folders and agent socket, so that nothing touches the
user's files. The pointer is moved with xdotool.

    with X11Session() as session:
        app = session.start_app(VELLORAY, ["--sample"], agent_access=True)
        ...
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

APP_NAME = "velloray"
# pyatspi is the system Python's package (python3-pyatspi), whichever python3 runs the tests.
ATSPI_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


class X11SessionError(RuntimeError):
    pass


def wait_until(condition, timeout, what):
    """Polls `condition` until it gives a true value (returned) or `timeout` seconds pass."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise X11SessionError("timed out waiting for " + what)
        time.sleep(0.05)


def failed(error, *processes, detail=None):
    """Reports a failed test on stderr: the error, `detail` when given, and the output of each of
    `processes` that has quit (which usually says why). Gives the exit status of a failed test."""
    print("FAIL: %s" % error, file=sys.stderr)
    if detail is not None:
        print(detail, file=sys.stderr)
    for process in processes:
        if process.poll() is not None:
            print(process.stdout.read(), file=sys.stderr)
    return 1


def page_names(view, index):
    """The names of the entries on page `index` of the tool's `layout` view."""
    pages = view.get("pages", [])
    if index >= len(pages):
        return []
    page = pages[index]
    items = page.get("items", page) if isinstance(page, dict) else page
    return [entry.get("name") for entry in items if isinstance(entry, dict)]


class X11Session:
    def __init__(self, width=1600, height=1000, accessibility=True):
        self.width = width
        self.height = height
        self.accessibility = accessibility
        self.folder = None
        self.env = None
        self._processes = []

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="velloray-x11-")
        for sub in ("home", "data", "config", "runtime"):
            os.makedirs(os.path.join(self.folder, sub), mode=0o700)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.path.join(self.folder, "home"),
            "XDG_DATA_HOME": os.path.join(self.folder, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            "XDG_RUNTIME_DIR": os.path.join(self.folder, "runtime"),
            "VELLORAY_AGENT_SOCKET": os.path.join(self.folder, "agent.sock"),
            # No device: the socket path leads nowhere.
            "VELLORAY_USBMUXD_SOCKET": os.path.join(self.folder, "usbmuxd.sock"),
            "LANG": "C.UTF-8",
        }
        # Xvfb picks a free display and writes its number to the pipe.
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "%dx%dx24" % (self.width, self.height), "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=env)
        self._processes.append(xvfb)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            display = pipe.readline().strip()
        if not display:
            self.__exit__(None, None, None)
            raise X11SessionError("Xvfb did not start")
        env["DISPLAY"] = ":" + display
        if self.accessibility:
            bus = subprocess.run(
                ["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                env=env, capture_output=True, text=True, check=True)
            address, pid = bus.stdout.split()[:2]
            self._bus_pid = int(pid)
            env["DBUS_SESSION_BUS_ADDRESS"] = address
            env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
            env["NO_AT_BRIDGE"] = "0"
        self.env = env
        return self

    def __exit__(self, kind, value, trace):
        for process in reversed(self._processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if getattr(self, "_bus_pid", None):
            try:
                os.kill(self._bus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)
        return False

    def track(self, process):
        """Ends `process` with the session."""
        self._processes.append(process)

    def start_app(self, program, arguments, agent_access=False):
        """Starts the app in the session; with `agent_access` the agent socket is on."""
        if agent_access:
            settings = os.path.join(self.env["XDG_CONFIG_HOME"], "Velloray")
            os.makedirs(settings, exist_ok=True)
            with open(os.path.join(settings, "Velloray.conf"), "w") as conf:
                conf.write("[General]\nagentAccess=true\n")
        app = subprocess.Popen([program] + list(arguments), env=self.env,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self._processes.append(app)
        return app

    def xdotool(self, *arguments):
        result = subprocess.run(["xdotool"] + [str(a) for a in arguments], env=self.env,
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise X11SessionError("xdotool %s: %s" % (" ".join(map(str, arguments)),
                                                       result.stderr.strip()))
        return result.stdout.strip()

    def wait_for_window(self, name, timeout=60):
        """The id of the first visible window whose title contains `name`."""
        def find():
            result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                                    env=self.env, capture_output=True, text=True)
            ids = result.stdout.split()
            return ids[0] if ids else None
        return wait_until(find, timeout, "a window named " + name)

    def drag(self, start, end, steps=24):
        """Presses the left button at `start`, moves in steps to `end` and releases."""
        self.xdotool("mousemove", "--sync", int(start[0]), int(start[1]))
        self.xdotool("mousedown", 1)
        for step in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * step / steps
            y = start[1] + (end[1] - start[1]) * step / steps
            self.xdotool("mousemove", "--sync", int(x), int(y))
            time.sleep(0.02)  # pacing only, as a hand would; nothing waits on it
        self.xdotool("mouseup", 1)

    def boxes(self, names):
        """The screen rectangles [x, y, width, height] of the app's accessible objects with these
        names; names not shown (yet) are left out."""
        return self.ask_accessibility("extents", *names)

    def wait_for_boxes(self, names, timeout=90):
        """Waits until every one of `names` is shown, and gives their rectangles."""
        return wait_until(lambda: (lambda found: found if len(found) == len(names) else None)(
            self.boxes(names)), timeout, ", ".join(names))

    def focused(self):
        """The name of the app's control that has the keyboard focus, None while none has."""
        return self.focused_object().get("name")

    def focused_object(self):
        """The app's accessible object that has the keyboard focus, as {"name", "role",
        "description"}; {} while none has."""
        return self.ask_accessibility("focused")

    def ask_accessibility(self, question, *arguments):
        """The answer of atspi_query.py (run on the session's accessibility bus) to `question`;
        {} when it gave none that reads."""
        helper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_query.py")
        result = subprocess.run([ATSPI_PYTHON, helper, APP_NAME, question] + list(arguments),
                                env=self.env, capture_output=True, text=True, timeout=60)
        try:
            return json.loads(result.stdout or "{}")
        except json.JSONDecodeError:
            return {}

    def tab_to(self, name, limit=40):
        """Presses Tab until the control named `name` has the keyboard focus; gives the names
        the focus passed on the way."""
        passed = []
        for _ in range(limit):
            self.xdotool("key", "Tab")
            # The focus moves as the key is handled; the accessibility bus tells a moment later.
            now = wait_until(lambda: (lambda n: n if n and (not passed or n != passed[-1])
                                      else None)(self.focused()), 10,
                             "the focus to move on from %s" % (passed[-1] if passed else "start"))
            passed.append(now)
            if now == name:
                return passed
        raise X11SessionError("Tab never reached %s; it went %s" % (name, " → ".join(passed)))

    def colour(self, box):
        """The average colour [red, green, blue] of a rectangle of the screen."""
        helper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "screen_colour.py")
        result = subprocess.run([ATSPI_PYTHON, helper] + [str(int(v)) for v in box],
                                env=self.env, capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise X11SessionError("reading the screen: " + result.stderr.strip())
        return json.loads(result.stdout)

    def click(self, box, button=1):
        """A click (left unless `button` says otherwise) in the middle of an accessible object's
        rectangle."""
        self.xdotool("mousemove", "--sync", int(box[0] + box[2] / 2), int(box[1] + box[3] / 2))
        self.xdotool("click", button)

    def agent_layout(self, tool):
        """The app's layout as the agent tool reads it, None while the app does not answer."""
        result = subprocess.run([tool, "layout"], env=self.env, capture_output=True, text=True,
                                timeout=30)
        if result.returncode != 0:
            return None
        return json.loads(result.stdout)
