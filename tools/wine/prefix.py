"""Wine prefixes and running Windows programs in them.

One template prefix per Wine version and architecture is prepared once
(wineboot, no window manager stalls, shell folders of its own) and kept in
the cache folder; every Prefix is a fresh copy of it. Prefix.run starts a
program, reads its stderr as it comes: every message box that Wine traces
is recorded and dismissed with xdotool, with a scripted answer for Yes/No
questions; it ends the program when it stalls past its time, and after the
run ends the prefix's wineserver, so the registry files on disk are current
and can be read. The exit code is the one Linux sees: the Windows code
modulo 256.
"""
from __future__ import annotations

import contextlib
import dataclasses
import fcntl
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from pathlib import Path

from wine import registry, screen, trace
from wine.host import HarnessError, arch, cache_root, time_scale, wine_loader, wine_version, wineserver
from wine.registry import RegistryFile
from wine.screen import VirtualScreen
from wine.trace import MessageBox

DLL_OVERRIDES = "mscoree,mshtml=;winedbg.exe=d;winemenubuilder.exe=d"
RUN_DEBUG = "-all,err+all,+msgbox"
# Folders that wineboot links to the real home folder.
_SHELL_FOLDERS = ("Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos", "Templates")
# Wine's own program files: identical in every prefix and never written by a
# test, so prefix copies hard-link them instead of copying 600 MB each time.
_SHARED_SUFFIXES = (".dll", ".exe", ".drv", ".sys", ".ocx", ".acm", ".cpl", ".ax", ".tlb", ".ds", ".com")


def _wine_env(prefix: Path, tmpdir: Path, display: str, debug: str) -> dict[str, str]:
    env = dict(os.environ)
    for name in ("WINEARCH", "WINELOADER", "WINESERVER", "WINEDLLPATH"):
        env.pop(name, None)
    env.update(WINEPREFIX=str(prefix), TMPDIR=str(tmpdir), DISPLAY=display, WINEDEBUG=debug,
               WINEDLLOVERRIDES=DLL_OVERRIDES, LC_ALL="C.UTF-8")
    if arch() == "x86":
        env["WINEARCH"] = "win32"
    return env


def _short_workdir(tag: str) -> Path:
    """A new folder with a short path: Wine's server socket lives under the
    TMPDIR inside it, and socket paths are limited in length."""
    base = os.environ.get("SETUP_E2E_WORKDIR", "/tmp")
    folder = Path(tempfile.mkdtemp(prefix=tag, dir=base))
    if len(str(folder / "t")) > 40:
        raise HarnessError(f"work folder path too long for Wine's server socket: {folder}")
    return folder


def _kill_prefix_processes(prefix: Path) -> None:
    """Ends every process whose environment names this prefix, by pid."""
    needle = b"WINEPREFIX=" + str(prefix).encode() + b"\0"
    me = os.getpid()
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == me:
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                environ = f.read() + b"\0"
        except OSError:
            continue
        if needle in environ or environ.startswith(needle):
            with contextlib.suppress(OSError):
                os.kill(int(entry), signal.SIGKILL)


def _stop_wineserver(env: dict[str, str]) -> None:
    with contextlib.suppress(subprocess.TimeoutExpired):
        subprocess.run([wineserver(), "-k"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)
    # wineserver -k returns before the server has written the registry;
    # -w waits until it is gone.
    with contextlib.suppress(subprocess.TimeoutExpired):
        subprocess.run([wineserver(), "-w"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)
    _kill_prefix_processes(Path(env["WINEPREFIX"]))


def _build_template(target: Path, display: str) -> None:
    work = _short_workdir("qt-")
    prefix = work / "p"
    tmpdir = work / "t"
    tmpdir.mkdir()
    env = _wine_env(prefix, tmpdir, display, "-all")
    try:
        subprocess.run([wine_loader(), "wineboot", "--init"], env=env, check=True, timeout=900,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([wineserver(), "-w"], env=env, timeout=900)
        subprocess.run([wine_loader(), "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed",
                        "/d", "N", "/f"], env=env, check=True, timeout=600,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _stop_wineserver(env)
        users = prefix / "drive_c" / "users"
        for user in users.iterdir():
            for name in _SHELL_FOLDERS:
                folder = user / name
                if folder.is_symlink():
                    folder.unlink()
                folder.mkdir(exist_ok=True)
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.rmtree(target, ignore_errors=True)
        shutil.move(str(prefix), str(target))
    finally:
        _stop_wineserver(env)
        shutil.rmtree(work, ignore_errors=True)


def template_prefix() -> Path:
    """The ready template prefix, made on first use and then kept in the
    cache folder (one per Wine version and architecture)."""
    tag = re.sub(r"[^A-Za-z0-9.]+", "-", wine_version()).strip("-")
    if arch() == "x86":
        tag = "win32-" + tag
    root = cache_root()
    root.mkdir(parents=True, exist_ok=True)
    target = root / f"wine-template-{tag}"
    ready = target / ".e2e-ready"
    if ready.exists():
        return target
    with open(root / f"wine-template-{tag}.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not ready.exists():
            _build_template(target, VirtualScreen.shared().display)
            ready.touch()
    return target


def _copy_prefix(source: Path, target: Path) -> None:
    if os.environ.get("SETUP_E2E_FULL_COPY"):
        subprocess.run(["cp", "-a", str(source), str(target)], check=True)
        return
    windows = source / "drive_c" / "windows"

    def copy(src: str, dst: str) -> None:
        if src.lower().endswith(_SHARED_SUFFIXES) and Path(src).is_relative_to(windows):
            os.link(src, dst)
        else:
            shutil.copy2(src, dst)

    shutil.copytree(source, target, symlinks=True, copy_function=copy,
                    ignore=shutil.ignore_patterns(".e2e-ready"))


@dataclasses.dataclass
class RunResult:
    """What a run left behind."""
    exit_code: int
    boxes: list[MessageBox]
    stderr: str
    seconds: float

    @property
    def texts(self) -> list[str]:
        """The texts of the message boxes, in order."""
        return [box.text for box in self.boxes]


class Prefix:
    """A fresh Wine prefix copied from the template; remove it with close()
    (or use it as a context manager)."""

    def __init__(self) -> None:
        self.screen = VirtualScreen.shared()
        self.work = _short_workdir("qe-")
        self.path = self.work / "p"
        self.tmpdir = self.work / "t"
        self.tmpdir.mkdir()
        _copy_prefix(template_prefix(), self.path)
        self.drive_c = self.path / "drive_c"
        users = [u for u in (self.drive_c / "users").iterdir() if u.name.lower() != "public"]
        self.user_folder = users[0]
        self.user_temp = self.user_folder / "Temp"
        self.user_temp.mkdir(exist_ok=True)
        # Added to the environment of every Wine program in the prefix (such
        # as USER, which names the Windows user and the profile folder).
        self.environment: dict[str, str] = {}

    def __enter__(self) -> "Prefix":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def env(self, debug: str = RUN_DEBUG) -> dict[str, str]:
        """The environment for Wine programs in this prefix."""
        return {**_wine_env(self.path, self.tmpdir, self.screen.display, debug), **self.environment}

    def close(self) -> None:
        """Ends the prefix's processes and removes it."""
        self.stop()
        shutil.rmtree(self.work, ignore_errors=True)

    def stop(self) -> None:
        """Ends the prefix's wineserver (which saves the registry to disk)
        and any process left in the prefix."""
        _stop_wineserver(self.env("-all"))

    # -- paths ---------------------------------------------------------

    @staticmethod
    def windows_path(host_path: Path | str) -> str:
        """The Windows path of a host file (through drive Z:)."""
        return "Z:" + str(Path(host_path).resolve()).replace("/", "\\")

    def host_path(self, windows_path: str) -> Path:
        """The host path of a C: path inside the prefix, matched without
        regard to letter case where the parts exist."""
        text = windows_path.replace("/", "\\")
        if not text[:2].upper() == "C:":
            raise ValueError("only C: paths map into the prefix: " + windows_path)
        current = self.drive_c
        for part in [p for p in text[2:].split("\\") if p]:
            exact = current / part
            if not exact.exists() and current.is_dir():
                for entry in current.iterdir():
                    if entry.name.lower() == part.lower():
                        exact = entry
                        break
            current = exact
        return current

    # -- registry ------------------------------------------------------

    def machine_registry(self) -> RegistryFile:
        """The local machine hive as saved; call after a run (or stop())."""
        return RegistryFile(self.path / "system.reg")

    def user_registry(self) -> RegistryFile:
        """The current user's hive as saved; call after a run (or stop())."""
        return RegistryFile(self.path / "user.reg")

    def seed_registry(self, hive: str, key: str, values: dict[str, object]) -> None:
        """Adds a key with values before the next run: hive "HKLM" or "HKCU",
        key relative to the hive; str values become strings, int values
        32-bit integers. Written into the registry file while no wineserver
        runs."""
        self.stop()
        name = {"HKLM": "system.reg", "HKCU": "user.reg"}[hive.upper()]
        registry.append_key(self.path / name, key, values)

    # -- running -------------------------------------------------------

    def run(self, program: Path | str, args: list[str] | None = None, answers=None,
            timeout: float = 180.0, cwd: Path | None = None, confine: list[str] | None = None,
            overrides: str = "", interact=None, debug: str = RUN_DEBUG) -> RunResult:
        """Runs a Windows program (host path, or a name Wine finds) with
        `args`, dismisses its message boxes and waits for its end.

        `answers` picks the keys for each box: None presses Return on every
        box; a callable gets the box text and returns an xdotool key list
        such as ["Return"] or ["Tab", "Return"] (the second button).
        `confine` goes in front of the command (such as taskset -c 0, to run
        the program on one processor). `overrides` is added to
        WINEDLLOVERRIDES (e.g. "wininet=n,b").

        `interact`, when given, is called on a thread of its own with the
        started process (a Popen), to work the program's own windows (see
        wine.screen) while message boxes are still dismissed here. What it
        raises is raised again once the program has ended; the program is
        ended early when it raised. `debug` is the WINEDEBUG setting; it
        must keep +msgbox for the boxes to be seen (and err+all for a lost
        X connection to be told apart: DisplayLost is raised then)."""
        env = self.env(debug)
        timeout *= time_scale()
        if overrides:
            env["WINEDLLOVERRIDES"] += ";" + overrides
        command = [*(confine or []), wine_loader(), str(program), *(args or [])]
        started = time.monotonic()
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, cwd=str(cwd or self.work), start_new_session=True)
        boxes: list[MessageBox] = []
        lines: list[str] = []
        failure: list[str] = []

        def read_stderr() -> None:
            for raw in process.stderr:
                line = raw.decode("utf-8", errors="replace").rstrip("\n")
                lines.append(line)
                box = trace.message_box(line)
                if box is None:
                    continue
                keys = answers(box.text) if callable(answers) else ["Return"]
                box.answer = " ".join(keys)
                boxes.append(box)
                try:
                    screen.dismiss_box(self.screen, process, keys)
                except HarnessError as error:
                    failure.append(str(error))

        reader = threading.Thread(target=read_stderr, daemon=True)
        reader.start()
        interaction_error: list[BaseException] = []
        interaction = None
        if interact is not None:
            def work() -> None:
                try:
                    interact(process)
                except BaseException as error:  # handed to the test below
                    interaction_error.append(error)

            interaction = threading.Thread(target=work, daemon=True)
            interaction.start()
        deadline = started + timeout
        code = None
        while code is None and not failure and not interaction_error and time.monotonic() < deadline:
            with contextlib.suppress(subprocess.TimeoutExpired):
                code = process.wait(0.2)
        if code is None:
            # Stalled past its time, a box that would not close, or the
            # interaction failed: the program is ended.
            with contextlib.suppress(OSError):
                os.killpg(process.pid, signal.SIGKILL)
            self.stop()
            reader.join(10)
            process.stderr.close()
            trace.raise_when_display_lost(program, lines)
            if interaction_error:
                raise interaction_error[0]
            reason = "; ".join(failure) or f"did not end within {timeout} s"
            raise HarnessError(f"{program}: {reason}; boxes {[b.text for b in boxes]}; stderr:\n"
                               + "\n".join(lines[-40:]))
        reader.join(30)
        process.stderr.close()
        seconds = time.monotonic() - started
        if interaction is not None:
            interaction.join(30)
        self.stop()
        trace.raise_when_display_lost(program, lines)
        if failure:
            raise HarnessError("; ".join(failure) + "\nstderr:\n" + "\n".join(lines[-40:]))
        if interaction_error:
            raise interaction_error[0]
        return RunResult(code & 0xFF if code >= 0 else code, boxes, "\n".join(lines), seconds)
