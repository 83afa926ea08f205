"""The demo's walk through the sample setup's windows, as a user would
press through them: the welcome screen's Install button, one optional part
unticked in Install Options, one download ticked, and Enter on each message
box, with a screenshot of every window. Used by the demo (demo.py) and the
DLL search test (tests/e2e/test_dll_search.py).

With keys=True the walk uses the keyboard alone, as a person without a
mouse does: no click, and no window is focused by the walk; the keys go to
whatever window has the focus, so each window must take it when it opens.
"""
from __future__ import annotations

import time
from pathlib import Path

from demo import sample_package, welcome_picture
from wine import screen
from wine.builds import CONFIRM_ZONE
from wine.host import HarnessError
from wine.prefix import Prefix

# The download row the walk ticks.
DOWNLOAD_ROW = 1
DOWNLOAD_ROWS = ("LAVFilters", "tsMuxeR", "MKVToolnix", "FreeSat/Freeview(UK)")
# Client areas of the two dialogs as designed (pixels).
OPTIONS_CLIENT_WIDTH = 243
DOWNLOAD_CLIENT = (436, 252)
SETTLE = 0.6   # seconds a new window gets to paint itself before its screenshot


class Walk:
    """Presses through the setup's windows while it runs (on the interaction
    thread of Prefix.run) and keeps a screenshot of each; the closing message
    box is met through Prefix.run's box callback (on its reader thread)."""

    def __init__(self, prefix: Prefix, folder: Path, keys: bool = False) -> None:
        self.screen = prefix.screen
        self.keys = keys
        self.folder = folder
        self.process = None
        self.shots: list[tuple[Path, screen.Geometry]] = []
        self.steps: list[str] = []

    def __call__(self, process) -> None:
        """The walk through the windows, given the setup's process."""
        self.process = process
        self.welcome()
        self.options()
        self.downloads()

    def _shoot(self, window: str, name: str) -> screen.Geometry:
        time.sleep(SETTLE)
        path = self.folder / name
        place = screen.geometry(self.screen, window)
        try:
            screen.screenshot_painted(self.screen, window, path, place.width, place.height)
        except AssertionError:
            pass   # check() reports the picture
        self.shots.append((path, place))
        return place

    def _type(self, *keys: str) -> None:
        """Types keys into the focused window, as a keyboard does."""
        time.sleep(0.2)
        self.screen.xdotool("key", "--delay", "80", *keys)

    def _wait(self, title: str, accept=None) -> str:
        return screen.find_window(self.screen, title, timeout=120, process=self.process, accept=accept)

    def welcome(self) -> None:
        size = (welcome_picture.WIDTH, welcome_picture.HEIGHT)
        # The borderless welcome screen is the picture's size; a box of the
        # same title (an error) is not.
        window = self._wait(sample_package.PACKAGE["title"],
                            accept=lambda _, place: (place.width, place.height) == size)
        self._shoot(window, "1-welcome.png")
        if self.keys:
            self._type("Return")
            self.steps.append("welcome screen: pressed Enter")
            if not screen.wait_gone(self.screen, window):
                raise HarnessError("the welcome screen stayed after Enter")
            return
        x0, y0, x1, y1 = CONFIRM_ZONE
        screen.click_at(self.screen, window, (x0 + x1) // 2, (y0 + y1) // 2)
        self.steps.append("welcome screen: clicked Install (the confirm zone)")
        if not screen.wait_gone(self.screen, window):
            raise HarnessError("the welcome screen stayed after a click on Install")

    def options(self) -> None:
        window = self._wait(sample_package.PACKAGE["options_caption"])
        if self.keys:
            # OK has the focus; Tab goes round to the first box, again to the second.
            time.sleep(SETTLE)
            self._type("Tab", "Tab", "space")
            self.steps.append(f"install options: unticked \"{sample_package.OPTION_CAPTIONS[1]}\" (Tab, Tab, Space)")
            self._shoot(window, "2-install-options.png")
            self._type("Return")
            self.steps.append("install options: pressed OK (Enter)")
            if not screen.wait_gone(self.screen, window):
                raise HarnessError("the Install Options dialog stayed after Enter")
            return
        place = screen.geometry(self.screen, window)
        # Wine draws the frame: equal borders left, right and below, the caption above.
        border = max(0, (place.width - OPTIONS_CLIENT_WIDTH) // 2)
        caption = border + 19
        # The second box: left 10, top 48, 220 x 20 in the client area.
        screen.click_at(self.screen, window, border + 10 + 60, caption + 48 + 10)
        self.steps.append(f"install options: unticked \"{sample_package.OPTION_CAPTIONS[1]}\"")
        place = self._shoot(window, "2-install-options.png")
        # OK: left 86, 63 x 21, 23 pixels above the client area's bottom edge.
        screen.click_at(self.screen, window, border + 86 + 31, place.height - border - 23 + 10)
        self.steps.append("install options: pressed OK")
        if not screen.wait_gone(self.screen, window):
            raise HarnessError("the Install Options dialog stayed after OK")

    def downloads(self) -> None:
        window = self._wait("Download")
        place = self._shoot(window, "3-downloads.png")
        if self.keys:
            # The list has the focus on its first row: Down moves to the row, Space ticks it.
            self._type(*["Down"] * DOWNLOAD_ROW, "space")
        else:
            self._click_row(window, place)
        self.steps.append(f"downloads: ticked \"{DOWNLOAD_ROWS[DOWNLOAD_ROW]}\"")
        self._shoot(window, "4-downloads-ticked.png")
        # Button1 is the default button once a row is ticked.
        if self.keys:
            self._type("Return")
        else:
            screen.send_keys(self.screen, window, "Return")
        self.steps.append("downloads: pressed Download (Enter)")
        if not screen.wait_gone(self.screen, window):
            raise HarnessError("the download dialog stayed after Enter")

    def _click_row(self, window: str, place: screen.Geometry) -> None:
        border = max(0, (place.width - DOWNLOAD_CLIENT[0]) // 2)
        top = place.height - border - DOWNLOAD_CLIENT[1]
        # The row's text (list at left 11, top 80, rows 15 high) makes it the
        # current row; Space ticks it.
        screen.click_at(self.screen, window, border + 11 + 80, top + 80 + 2 + 15 * DOWNLOAD_ROW + 7)
        screen.send_keys(self.screen, window, "space")

    def on_box(self, text: str) -> list[str]:
        """Harness callback for every message box: a screenshot, then Enter."""
        number = sum(1 for path, _ in self.shots if "message" in path.name) + 1
        name = "5-closing-message.png" if text == sample_package.PACKAGE["done_text"] else f"9-message-{number}.png"
        try:
            window = screen.find_window(self.screen, "Info", timeout=20)
            self._shoot(window, name)
        except HarnessError as error:
            self.steps.append(f"no screenshot of the box {text!r}: {error}")
        self.steps.append(f"message box {text!r}: pressed Enter")
        return ["Return"]
