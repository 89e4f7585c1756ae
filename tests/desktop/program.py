"""The program under test and the reference server, as a clerk's desktop runs
them: a demo installation folder made by scripts/make-demo-folder.sh, the
reference server on a free port, the real program on the test's display."""

import os
import re
import shutil
import subprocess

import a11y
from desktop import DesktopError, log, stop_pids


class ReferenceServer:
    def __init__(self, desktop, build, status_step_seconds):
        self.desktop = desktop
        self.build = build
        self.status_step_seconds = status_step_seconds
        self.url = None
        self.proc = None

    def start(self):
        work = self.desktop.work_dir
        env = dict(self.desktop.env, QT_QPA_PLATFORM="offscreen")
        out = open(os.path.join(work, "devserver.log"), "wb")
        self.proc = subprocess.Popen(
            [os.path.join(self.build, "tools", "devserver", "quorvel-devserver"), "--port", "0", "--scale", "small",
             "--status-step-seconds", str(self.status_step_seconds), "--update-key-file",
             os.path.join(work, "devserver-update.key")], env=env, stdout=subprocess.PIPE, stderr=out,
            stdin=subprocess.DEVNULL)
        out.close()
        self.desktop.add_process("devserver", self.proc)
        line = self.proc.stdout.readline().decode().strip()
        m = re.match(r"listening (http://127\.0\.0\.1:(\d+))", line)
        if not m:
            raise DesktopError(f"the reference server did not start: {line!r} (see devserver.log)")
        self.url = m.group(1)
        self.port = int(m.group(2))
        # The rest of its standard output (demo log-ins) is not needed; the
        # pipe is drained so the server never blocks on it.
        import threading
        threading.Thread(target=self.proc.stdout.read, daemon=True).start()
        log("reference server at", self.url)
        return self


def make_folder(source, build, folder, port):
    """A new demo installation: company file, empty database of the demo
    user, Config.ini pointing at the reference server."""
    if os.path.exists(folder):
        shutil.rmtree(folder)
    subprocess.run(["bash", os.path.join(source, "scripts", "make-demo-folder.sh"), build, folder, "", str(port)],
                   check=True)


def point_folder(source, build, folder, port):
    """Points an existing installation folder at the server's port."""
    subprocess.run(["bash", os.path.join(source, "scripts", "make-demo-folder.sh"), build, folder, "", str(port)],
                   check=True)


class Program:
    """One run of the program on a folder; follows the copy that the program
    starts itself again with."""

    def __init__(self, desktop, build, folder, extra_env=None):
        self.desktop = desktop
        self.exe = os.path.realpath(os.path.join(build, "quorvel"))
        self.folder = os.path.realpath(folder)
        env = dict(desktop.env)
        env.update(QUORVEL_HOME=self.folder, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_ACCESSIBILITY="1", QTWEBENGINE_DISABLE_SANDBOX="1",
                   QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --disable-background-networking "
                                              "--disable-component-update --disable-sync --no-first-run",
                   QT_XCB_NO_XI2="0")
        env.pop("QUORVEL_AUTO_DIALOGS", None)
        if extra_env:
            env.update(extra_env)
        self.env = env
        self.proc = None
        self.pid = None

    def start(self):
        out = open(os.path.join(self.desktop.work_dir, "program.log"), "ab")
        self.proc = subprocess.Popen([self.exe], env=self.env, cwd=self.folder, stdout=out, stderr=out,
                                     stdin=subprocess.DEVNULL)
        out.close()
        self.desktop.add_process("quorvel", self.proc)
        self.pid = self.proc.pid
        log("program started, pid", self.pid)
        return self

    def copies(self):
        """The pids of every copy of the program running on this folder."""
        out = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if os.path.realpath(f"/proc/{entry}/exe") != self.exe:
                    continue
                with open(f"/proc/{entry}/environ", "rb") as f:
                    env = f.read().split(b"\0")
                with open(f"/proc/{entry}/stat", "rb") as f:
                    stat = f.read().decode("latin-1")
                if stat[stat.rindex(")") + 2] == "Z":
                    continue
            except OSError:
                continue
            if ("QUORVEL_HOME=" + self.folder).encode() in env:
                out.append(int(entry))
        return out

    def running(self):
        return self.pid in self.copies()

    def follow_restart(self):
        """Waits for the first copy to end and another to take its place;
        returns the first copy's exit code."""
        first = self.proc
        code = self.desktop.wait_until("the program to end for its restart", lambda: first.poll() is not None and True)
        code = first.returncode
        new = self.desktop.wait_until("the restarted copy of the program",
                                      lambda: [p for p in self.copies() if p != first.pid])
        self.pid = new[0]
        log("program restarted itself: pid", self.pid, "(first copy ended with", code, ")")
        return code

    def app(self):
        """The program's accessible application (found by process id)."""
        desktop = a11y.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == self.pid:
                    return app
            except Exception:
                continue
        return None

    def stop_all(self):
        stop_pids(self.copies())


def isql(database, sql):
    """Runs one query on a closed database through the embedded engine and
    returns its rows as lists of stripped texts."""
    script = "SET HEADING OFF;\nSET LIST OFF;\n" + sql.rstrip().rstrip(";") + ";\nEXIT;\n"
    r = subprocess.run(["isql-fb", "-q", "-ch", "UTF8", "-user", "SYSDBA", database], input=script,
                       capture_output=True, text=True)
    if r.returncode != 0 or "Statement failed" in r.stderr or r.stderr.strip():
        raise DesktopError(f"isql failed on {sql!r}: {r.stderr.strip()}")
    rows = []
    for line in r.stdout.splitlines():
        if not line.strip() or set(line.strip()) <= {"="}:
            continue
        rows.append(line.split())
    return rows
