"""The virtual screen and the windows on it: one Xvfb server per process
(VirtualScreen), finding a window by its title, its geometry, clicks at
window-relative points, keys sent to a window, dismissing a message box,
PNG screenshots of a window and a check that a screenshot shows something.

There is no window manager on that screen: a window's geometry is its outer
rectangle as Wine draws it (for a borderless window, its client area),
clicks go to screen coordinates, and keys reach the window that has the
input focus.

Needs Xvfb, xdotool and ImageMagick (import, identify); standard library
otherwise.
"""
from __future__ import annotations

import atexit
import contextlib
import ctypes
import dataclasses
import os
import re
import shutil
import signal
import subprocess
import time
from pathlib import Path

from wine.host import HarnessError, time_scale


def _end_with_parent() -> None:
    """In a child before exec: have the kernel end it when the test process
    dies, so a killed test run leaves no Xvfb behind."""
    with contextlib.suppress(OSError, AttributeError):
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class VirtualScreen:
    """One Xvfb server on a free display number, ended when the process ends."""

    _instance: "VirtualScreen | None" = None

    def __init__(self) -> None:
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True, preexec_fn=_end_with_parent)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip().isdigit():
            self.process.kill()
            raise HarnessError("Xvfb did not report a display number")
        self.display = ":" + number.decode().strip()
        atexit.register(self.stop)

    @classmethod
    def shared(cls) -> "VirtualScreen":
        """The process's one screen, started on first use."""
        if cls._instance is None:
            cls._instance = VirtualScreen()
        return cls._instance

    def stop(self) -> None:
        """Ends the Xvfb server."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()

    def xdotool(self, *args: str) -> subprocess.CompletedProcess:
        """Runs xdotool against this screen."""
        return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20,
                              env=dict(os.environ, DISPLAY=self.display))


@dataclasses.dataclass(frozen=True)
class Geometry:
    """A window's place and size on the screen, in pixels."""
    x: int
    y: int
    width: int
    height: int


def missing_tools() -> list[str]:
    """Host tools the screen helpers need that are not installed."""
    return [tool for tool in ("xdotool", "import", "identify") if not shutil.which(tool)]


def _title_pattern(title: str) -> str:
    return "^" + re.escape(title) + "$"


def windows_titled(screen: VirtualScreen, title: str) -> list[str]:
    """Ids of the visible windows whose title is exactly `title`."""
    found = screen.xdotool("search", "--onlyvisible", "--name", _title_pattern(title))
    return found.stdout.split()


def window_title(screen: VirtualScreen, window: str) -> str:
    """The title of a window."""
    return screen.xdotool("getwindowname", window).stdout.rstrip("\n")


def find_window(screen: VirtualScreen, title: str, timeout: float = 30.0, process=None,
                accept=None) -> str:
    """Waits until a visible window titled exactly `title` is shown and
    returns its id. `accept`, when given, is asked with the window's id and
    geometry and picks among windows of the same title. Raises HarnessError
    after `timeout` seconds (longer under emulation, see time_scale) or when
    `process` (a Popen) ends first."""
    deadline = time.monotonic() + timeout * time_scale()
    while True:
        for window in windows_titled(screen, title):
            if accept is None:
                return window
            try:
                if accept(window, geometry(screen, window)):
                    return window
            except HarnessError:
                continue   # the window went while it was looked at
        if process is not None and process.poll() is not None:
            raise HarnessError(f"the program ended before a window titled {title!r} appeared")
        if time.monotonic() > deadline:
            raise HarnessError(f"no window titled {title!r} appeared within {timeout} s")
        time.sleep(0.1)


def wait_gone(screen: VirtualScreen, window: str, timeout: float = 30.0) -> bool:
    """Waits until the window is no longer visible; False after `timeout`
    (longer under emulation)."""
    deadline = time.monotonic() + timeout * time_scale()
    while time.monotonic() < deadline:
        if not is_visible(screen, window):
            return True
        time.sleep(0.1)
    return False


def is_visible(screen: VirtualScreen, window: str) -> bool:
    """Whether the window exists and is shown."""
    found = screen.xdotool("search", "--onlyvisible", "--name", "")
    return window in found.stdout.split()


def geometry(screen: VirtualScreen, window: str) -> Geometry:
    """The window's place and size on the screen."""
    out = screen.xdotool("getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in out.stdout.split() if "=" in line)
    try:
        return Geometry(int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"]))
    except KeyError:
        raise HarnessError(f"no geometry for window {window}: {out.stderr.strip()}") from None


def move_mouse(screen: VirtualScreen, window: str, x: int, y: int) -> None:
    """Puts the mouse pointer at (x, y) relative to the window's top left corner."""
    where = geometry(screen, window)
    screen.xdotool("mousemove", "--sync", str(where.x + x), str(where.y + y))


def click_at(screen: VirtualScreen, window: str, x: int, y: int, button: int = 1) -> None:
    """Clicks at (x, y) relative to the window's top left corner."""
    move_mouse(screen, window, x, y)
    time.sleep(0.05)
    screen.xdotool("click", str(button))


def drag(screen: VirtualScreen, window: str, x: int, y: int, dx: int, dy: int, steps: int = 8) -> None:
    """Presses the left button at (x, y) relative to the window, moves the
    pointer by (dx, dy) in a few steps and releases it there."""
    move_mouse(screen, window, x, y)
    time.sleep(0.05)
    screen.xdotool("mousedown", "1")
    time.sleep(0.1)
    for step in range(1, steps + 1):
        screen.xdotool("mousemove_relative", "--sync", "--", str(dx * step // steps - dx * (step - 1) // steps),
                       str(dy * step // steps - dy * (step - 1) // steps))
        time.sleep(0.03)
    screen.xdotool("mouseup", "1")
    time.sleep(0.2)


def focus(screen: VirtualScreen, window: str) -> None:
    """Gives the window the input focus."""
    screen.xdotool("windowfocus", "--sync", window)
    time.sleep(0.05)


def send_keys(screen: VirtualScreen, window: str, *keys: str, delay_ms: int = 60) -> None:
    """Focuses the window and types the keys (xdotool key names such as
    "Return", "space", "Escape", "Tab", "Down", "alt+F4")."""
    focus(screen, window)
    screen.xdotool("key", "--delay", str(delay_ms), *keys)


def key_down(screen: VirtualScreen, window: str, key: str) -> None:
    """Focuses the window and presses a key without releasing it."""
    focus(screen, window)
    screen.xdotool("keydown", key)


def key_up(screen: VirtualScreen, key: str) -> None:
    """Releases a key pressed with key_down."""
    screen.xdotool("keyup", key)


def windows_of(screen: VirtualScreen, pid: int | None) -> list[str]:
    """Visible windows of a process (None: of any Wine process; the
    screen serves only this test process, so all of them are ours)."""
    found = screen.xdotool("search", "--onlyvisible", "--name", "")
    windows = []
    for wid in found.stdout.split():
        owner = screen.xdotool("getwindowpid", wid)
        if owner.returncode == 0 and (pid is None or owner.stdout.strip() == str(pid)):
            windows.append(wid)
    return windows


def dismiss_box(screen: VirtualScreen, process: subprocess.Popen, keys: list[str]) -> None:
    """Finds the message box of `process` on the screen, focuses it and
    sends `keys`; waits until the box has gone."""
    # A box of a program the setup started belongs to another process:
    # after a while any visible window is taken.
    started = time.monotonic()
    window = owner = None
    while window is None:
        if process.poll() is not None:
            return
        waited = time.monotonic() - started
        owner = process.pid if waited < 3 else None
        windows = windows_of(screen, owner)
        if windows:
            window = windows[-1]
            break
        if waited > 30 * time_scale():
            raise HarnessError("message box window did not appear")
        time.sleep(0.05)
    for attempt in range(5):
        screen.xdotool("windowfocus", "--sync", window)
        time.sleep(0.05)
        screen.xdotool("key", "--delay", "60", *keys)
        gone_by = time.monotonic() + 2
        while time.monotonic() < gone_by:
            if process.poll() is not None:
                return
            if window not in windows_of(screen, owner):
                return
            time.sleep(0.05)
    raise HarnessError("message box did not close")

def screenshot(screen: VirtualScreen, window: str, path: Path | str) -> Path:
    """Saves a PNG of the window's area of the screen at `path` (its folder
    is made)."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    where = geometry(screen, window)
    # The root window cut to the window's rectangle: without a window
    # manager this is exactly what the screen shows there.
    result = subprocess.run(
        ["import", "-display", screen.display, "-window", "root", "-crop",
         f"{where.width}x{where.height}+{where.x}+{where.y}", "+repage", str(path)],
        capture_output=True, text=True, timeout=60)
    if result.returncode != 0 or not path.is_file():
        raise HarnessError(f"screenshot of window {window} failed: {result.stderr.strip()}")
    return path


def screenshot_painted(screen: VirtualScreen, window: str, path: Path | str, width: int, height: int,
                       timeout: float = 15.0) -> Path:
    """Photographs the window (see screenshot) until the picture passes
    check_screenshot: a window is mapped a moment before its first paint,
    under emulation seconds before. Raises the last AssertionError after
    `timeout` seconds or once the window is gone."""
    deadline = time.monotonic() + timeout
    while True:
        screenshot(screen, window, path)
        try:
            check_screenshot(path, width, height)
            return Path(path)
        except AssertionError:
            if time.monotonic() > deadline or not is_visible(screen, window):
                raise
        time.sleep(0.2)


@dataclasses.dataclass(frozen=True)
class PictureFacts:
    """What a screenshot shows, in numbers."""
    width: int
    height: int
    colours: int          # distinct colours
    deviation: float      # standard deviation of the grey levels, 0..1


def picture_facts(path: Path | str) -> PictureFacts:
    """Size, number of colours and spread of grey levels of a picture file."""
    out = subprocess.run(["identify", "-format", "%w %h %k %[fx:standard_deviation]", str(path)],
                         capture_output=True, text=True, timeout=60)
    parts = out.stdout.split()
    if out.returncode != 0 or len(parts) != 4:
        raise HarnessError(f"cannot read picture {path}: {out.stderr.strip()}")
    return PictureFacts(int(parts[0]), int(parts[1]), int(parts[2]), float(parts[3]))


def check_screenshot(path: Path | str, width: int, height: int) -> PictureFacts:
    """Raises AssertionError unless the picture is width x height and not
    blank (more than one colour, with a visible spread of grey levels)."""
    facts = picture_facts(path)
    if (facts.width, facts.height) != (width, height):
        raise AssertionError(f"{path}: {facts.width} x {facts.height}, expected {width} x {height}")
    if facts.colours < 2 or facts.deviation < 0.01:
        raise AssertionError(f"{path}: blank ({facts.colours} colours, deviation {facts.deviation:.4f})")
    return facts
