"""Windows on the virtual screen: find a top-level window by its title, its
geometry, clicks and keys at window-relative places, and PNG screenshots
(ImageMagick's import), with a check that a picture is not blank.

Geometry is the X window's: for a window with a caption it includes the
frame that Wine draws itself; a borderless window's geometry is its client
area."""
from __future__ import annotations

import dataclasses
import re
import shutil
import subprocess
import time
from pathlib import Path

import wine_harness


@dataclasses.dataclass(frozen=True)
class Geometry:
    """A window's place and size on the screen, in pixels."""
    x: int
    y: int
    width: int
    height: int


def missing_tools() -> list[str]:
    """Host tools the helpers need that are not installed."""
    return [tool for tool in ("import", "convert") if not shutil.which(tool)]


def find_window(screen: wine_harness.VirtualScreen, title: str, timeout: float = 60.0,
                alive=None) -> str:
    """The id of a visible window whose title is exactly `title`; waits up
    to `timeout` seconds. `alive`, when given, is asked while waiting; the
    wait ends early with an error when it answers False."""
    pattern = "^" + re.escape(title) + "$"
    deadline = time.monotonic() + timeout
    while True:
        found = screen.xdotool("search", "--onlyvisible", "--name", pattern).stdout.split()
        if found:
            return found[-1]
        if alive is not None and not alive():
            raise wine_harness.HarnessError(f"the program ended before a window {title!r} appeared")
        if time.monotonic() > deadline:
            raise wine_harness.HarnessError(f"no window {title!r} within {timeout} s")
        time.sleep(0.1)


def window_gone(screen: wine_harness.VirtualScreen, window: str, timeout: float = 30.0) -> bool:
    """Waits until the window is no longer visible; False after `timeout`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if window not in screen.xdotool("search", "--onlyvisible", "--name", "").stdout.split():
            return True
        time.sleep(0.1)
    return False


def geometry(screen: wine_harness.VirtualScreen, window: str) -> Geometry:
    """The window's place and size on the screen."""
    out = screen.xdotool("getwindowgeometry", "--shell", window)
    fields = dict(line.split("=", 1) for line in out.stdout.split() if "=" in line)
    try:
        return Geometry(int(fields["X"]), int(fields["Y"]), int(fields["WIDTH"]), int(fields["HEIGHT"]))
    except KeyError:
        raise wine_harness.HarnessError(f"no geometry for window {window}: {out.stderr.strip()}") from None


def click(screen: wine_harness.VirtualScreen, window: str, x: int, y: int) -> None:
    """Moves the mouse to (x, y) relative to the window's top left corner
    and clicks the left button."""
    place = geometry(screen, window)
    screen.xdotool("mousemove", "--sync", str(place.x + x), str(place.y + y))
    time.sleep(0.1)
    screen.xdotool("click", "1")


def press(screen: wine_harness.VirtualScreen, window: str, *keys: str) -> None:
    """Focuses the window and sends the keys (xdotool names: Return, space,
    Down, Escape, ...)."""
    screen.xdotool("windowfocus", "--sync", window)
    time.sleep(0.05)
    screen.xdotool("key", "--delay", "60", *keys)


def screenshot(screen: wine_harness.VirtualScreen, window: str, path: Path) -> Geometry:
    """Saves the window as it shows on the screen as a PNG file; returns
    the geometry it was cut by."""
    place = geometry(screen, window)
    path.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run(["import", "-display", screen.display, "-window", "root",
                    "-crop", f"{place.width}x{place.height}+{place.x}+{place.y}", "+repage",
                    f"png:{path}"], check=True, capture_output=True, timeout=60)
    return place


def picture_size(path: Path) -> tuple[int, int]:
    """Width and height of a picture file."""
    out = subprocess.run(["identify", "-format", "%w %h", str(path)], check=True, capture_output=True,
                         text=True, timeout=60).stdout.split()
    return int(out[0]), int(out[1])


def colour_count(path: Path) -> int:
    """How many different colours a picture holds; 1 means blank."""
    out = subprocess.run(["convert", str(path), "-format", "%k", "info:"], check=True, capture_output=True,
                         text=True, timeout=60)
    return int(out.stdout.strip())
