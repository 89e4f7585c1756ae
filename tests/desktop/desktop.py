"""A desktop for the program under test: an X server (Xvfb) on a free display,
a window manager (openbox), a session D-Bus and the accessibility bus
(at-spi2-core), each started here and stopped by its process id.

The program's windows are read through the accessibility tree (pyatspi) and
driven with real key and mouse events through the X server (xdotool). Waits
poll for a condition; the hang guard only keeps a broken run from hanging
and takes a screenshot before it fails.
"""

import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import time

# A guard against hangs, never a timing assertion.
HANG_GUARD_SECONDS = float(os.environ.get("QUORVEL_DESKTOP_HANG_GUARD", "300"))
POLL_SECONDS = 0.05


class DesktopError(AssertionError):
    pass


class Gone(DesktopError):
    """Raised by a condition when what it waits on can no longer come (the
    program ended): the wait stops at once."""


def log(*parts):
    print("[desktop]", *parts, flush=True)


def _children_of(pid):
    """Every process whose parent chain leads to pid (by /proc)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read().decode("latin-1")
            # The command name may hold spaces and parentheses: the fields
            # after the last ')' are fixed.
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        except (OSError, ValueError):
            continue
        parents.setdefault(ppid, []).append(int(entry))
    out, todo = [], [pid]
    while todo:
        for child in parents.get(todo.pop(), []):
            out.append(child)
            todo.append(child)
    return out


def _alive(pid):
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read().decode("latin-1")
        return stat[stat.rindex(")") + 2] != "Z"
    except OSError:
        return False


def _become_subreaper():
    import ctypes
    PR_SET_CHILD_SUBREAPER = 36
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        log("could not become a subreaper: errno", ctypes.get_errno())


def _reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def stop_pids(pids, grace=10.0):
    """SIGTERM to each pid, then SIGKILL to those still there after grace."""
    pids = [p for p in pids if p and _alive(p)]
    for p in pids:
        try:
            os.kill(p, signal.SIGTERM)
        except ProcessLookupError:
            pass
    end = time.monotonic() + grace
    while time.monotonic() < end and any(_alive(p) for p in pids):
        time.sleep(POLL_SECONDS)
    for p in pids:
        if _alive(p):
            try:
                os.kill(p, signal.SIGKILL)
            except ProcessLookupError:
                pass


class Desktop:
    """The X server, window manager and buses of one test run."""

    def __init__(self, work_dir, size=(1366, 768), failure_dir=None):
        self.work_dir = work_dir
        self.size = size
        self.failure_dir = failure_dir or work_dir
        self.display = None
        self.env = None
        self._procs = []  # (name, Popen), in starting order
        self._shots = 0

    # -- starting and stopping -------------------------------------------

    def _start(self, name, argv, env, **kwargs):
        log_path = os.path.join(self.work_dir, f"{name}.log")
        out = open(log_path, "ab")
        p = subprocess.Popen(argv, env=env, stdout=kwargs.pop("stdout", out), stderr=out, stdin=subprocess.DEVNULL,
                             **kwargs)
        out.close()
        self._procs.append((name, p))
        log(f"{name} started, pid {p.pid}")
        return p

    def start(self):
        # Processes whose parent ends (the accessibility registry, a copy of
        # the program that starts itself again) become children of this
        # one, so that they are found, stopped and reaped here.
        _become_subreaper()
        os.makedirs(self.work_dir, exist_ok=True)
        runtime = os.path.join(self.work_dir, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        os.chmod(runtime, 0o700)
        config = os.path.join(self.work_dir, "config")
        os.makedirs(config, exist_ok=True)
        base = {k: v for k, v in os.environ.items()
                if not k.startswith(("QT_", "DBUS_", "AT_SPI", "XDG_", "WAYLAND", "DISPLAY", "XAUTHORITY"))}
        base.update(HOME=self.work_dir, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=config,
                    XDG_DATA_HOME=os.path.join(self.work_dir, "data"), XDG_CACHE_HOME=os.path.join(self.work_dir, "cache"),
                    TMPDIR=runtime, LANG=os.environ.get("LANG", "C.UTF-8"))

        # Xvfb picks a free display itself and writes its number once it
        # accepts clients.
        read_fd, write_fd = os.pipe()
        w, h = self.size
        self._start("xvfb", ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{w}x{h}x24", "-nolisten", "tcp",
                             "-noreset"], base, pass_fds=(write_fd,))
        os.close(write_fd)
        number = b""
        end = time.monotonic() + HANG_GUARD_SECONDS
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_fd], [], [], max(0.0, end - time.monotonic()))
            chunk = os.read(read_fd, 16) if ready else b""
            if not chunk:
                raise DesktopError("Xvfb did not give its display number (see xvfb.log)")
            number += chunk
        os.close(read_fd)
        self.display = ":" + number.decode().strip()
        base["DISPLAY"] = self.display
        log("display", self.display)

        # The session bus, its address on our standard output.
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                f"--address=unix:dir={runtime}"], env=base, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self._procs.append(("dbus", bus))
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise DesktopError("the session bus did not start")
        base["DBUS_SESSION_BUS_ADDRESS"] = address
        log(f"dbus started, pid {bus.pid}: {address}")

        # The accessibility bus launcher owns org.a11y.Bus on the session
        # bus and starts the accessibility bus at once.
        launcher = "/usr/libexec/at-spi-bus-launcher"
        self._start("at-spi", [launcher, "--launch-immediately"], base)

        # The window manager; it runs the startup command once it manages
        # the screen.
        ready = os.path.join(self.work_dir, "wm-ready")
        if os.path.exists(ready):
            os.remove(ready)
        self._start("openbox", ["openbox", "--sm-disable", "--startup", f"/usr/bin/touch {ready}"], base)
        self.env = base
        self.wait_until("the window manager", lambda: os.path.exists(ready) and self._wm_answers(), screenshot=False)
        self.wait_until("the accessibility bus", self._a11y_bus_up, screenshot=False)
        for key in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"):
            os.environ[key] = base[key]
        return self

    def _wm_answers(self):
        # The window manager's properties on the root window (EWMH): a
        # window mapped before them would not be maximised by it.
        r = subprocess.run(["xdotool", "get_num_desktops"], env=self.env, capture_output=True, text=True)
        return r.returncode == 0 and r.stdout.strip().isdigit() and int(r.stdout) > 0

    def _a11y_bus_up(self):
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                            "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True, text=True)
        return r.returncode == 0 and "unix:" in r.stdout

    def add_process(self, name, popen):
        self._procs.append((name, popen))

    def stop(self):
        # The last started goes first; each one's children (the accessibility
        # bus and registry, activated services) with it.
        for name, p in reversed(self._procs):
            if p.poll() is None:
                # The process first, so that it can end and reap its own
                # children; then whatever of them is left.
                children = _children_of(p.pid)
                stop_pids([p.pid])
                stop_pids(children)
                log(f"{name} stopped, pid {p.pid}")
            try:
                p.wait(timeout=HANG_GUARD_SECONDS)
            except subprocess.TimeoutExpired:
                pass
            if getattr(p, "stdout", None):
                p.stdout.close()
        self._procs = []
        # What was started through them and outlived them.
        stop_pids(_children_of(os.getpid()))
        _reap()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # -- waiting -----------------------------------------------------------

    def wait_until(self, what, condition, screenshot=True, guard=None):
        """Polls condition until it gives a true value and returns it."""
        end = time.monotonic() + (guard or HANG_GUARD_SECONDS)
        last_error = None
        while True:
            try:
                value = condition()
                if value:
                    return value
            except Gone:
                raise
            except Exception as e:  # the tree changes under our feet
                last_error = e
            if time.monotonic() > end:
                shot = self.screenshot("hang") if screenshot and self.display else None
                extra = f" (last error: {last_error!r})" if last_error else ""
                where = f"; screenshot {shot}" if shot else ""
                raise DesktopError(f"waited in vain for {what}{extra}{where}")
            time.sleep(POLL_SECONDS)

    # -- input through the X server ----------------------------------------

    def xdotool(self, *args):
        r = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True)
        if r.returncode != 0:
            raise DesktopError(f"xdotool {' '.join(map(str, args))}: {r.stderr.strip()}")
        return r.stdout.strip()

    def type_text(self, text, delay_ms=40):
        """Types as a fast typist does: about 25 characters a second."""
        self.xdotool("type", "--delay", delay_ms, text)

    def key(self, *keys):
        self.xdotool("key", "--delay", 30, *keys)

    def click_at(self, x, y, button=1, double=False):
        self.xdotool("mousemove", "--sync", int(x), int(y))
        if double:
            self.xdotool("click", "--repeat", 2, "--delay", 80, button)
        else:
            self.xdotool("click", button)

    # -- screenshots ---------------------------------------------------------

    def screenshot(self, name, folder=None):
        from PIL import ImageGrab
        folder = folder or self.failure_dir
        os.makedirs(folder, exist_ok=True)
        self._shots += 1
        safe = re.sub(r"[^A-Za-z0-9_.-]+", "-", name)
        path = os.path.join(folder, f"{self._shots:02d}-{safe}.png")
        try:
            ImageGrab.grab(xdisplay=self.display).save(path)
        except Exception as e:  # a screenshot must not hide the failure
            log("screenshot failed:", e)
            return None
        log("screenshot", path)
        return path


def free_work_dir(parent, prefix):
    os.makedirs(parent, exist_ok=True)
    return tempfile.mkdtemp(prefix=prefix, dir=parent)


if __name__ == "__main__":
    # A quick look: starts the desktop, prints the display and waits for
    # Enter, so that a program can be started on it by hand.
    d = Desktop(free_work_dir("/tmp", "desktop-"))
    with d:
        print("DISPLAY=" + d.display, "DBUS_SESSION_BUS_ADDRESS=" + d.env["DBUS_SESSION_BUS_ADDRESS"])
        sys.stdin.readline()
