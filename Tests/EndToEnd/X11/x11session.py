"""A real X11 session for end-to-end runs of the built app: Xvfb on a free display, a private
D-Bus session with the accessibility bus (so AT-SPI can find the app's controls), and the app
itself with its own temporary HOME, XDG folders and agent socket, so that nothing touches the
user's files. The pointer is moved with xdotool.

    with X11Session() as session:
        app = session.start_app(VELLORAY, ["--sample"], agent_access=True)
        ...
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time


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
