"""The demo: builds the sample setup file (sample_package.py), runs it under
Wine on a virtual screen from the welcome screen to the closing message,
pressing through every window as a user would (the welcome screen's Install
button, one optional part unticked, one download ticked), saves a
screenshot of every window, and prints what was installed: files, registry
values, the command lines of the programs the setup started, exit code and
time. It checks what it prints against what the sample should install and
ends with status 1 when something differs. Started by run-demo.sh, which
finds the builds.

    demo.py [--docs]    --docs also copies the screenshots to docs/screenshots
"""
from __future__ import annotations

import contextlib
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "e2e"))

import sample_package  # noqa: E402
import screen  # noqa: E402
import setup_files  # noqa: E402
import wine_harness  # noqa: E402
import welcome_picture  # noqa: E402

DOCS_SCREENSHOTS = REPO / "docs" / "screenshots"
INSTALL_FOLDER = r"C:\Program Files\Veltrane\Quorvix" + "\\"
DATA_FOLDER = r"C:\ProgramData\Veltrane\Quorvix"
PROBE_LOG = r"C:\probe\log.txt"
SETTINGS_KEY = r"Software\Veltrane\Quorvix\Settings"
SPLITTER_KEY = r"Software\HaaliMkx"
SPLITTER_SERVER_KEY = r"Software\Classes\CLSID\{55DA30FC-F16B-49FC-BAA5-AE59FC65F82D}\InprocServer32"
# The download row the demo ticks, and the tool line it hands to the plug-in tool.
DOWNLOAD_ROW = 1
DOWNLOAD_LINE = "tsmuxerc.kvf tsMuxeR"
DOWNLOAD_ROWS = ("LAVFilters", "tsMuxeR", "MKVToolnix", "FreeSat/Freeview(UK)")
# Client areas of the two dialogs as designed (pixels).
OPTIONS_CLIENT_WIDTH = 243
DOWNLOAD_CLIENT = (436, 252)
SETTLE = 0.6   # seconds a new window gets to paint itself before its screenshot


class Walk:
    """Presses through the setup's windows while it runs (on the harness's
    interaction thread) and keeps a screenshot of each; the closing message
    box is met through the harness's box callback (on its reader thread)."""

    def __init__(self, prefix: wine_harness.Prefix, folder: Path) -> None:
        self.screen = prefix.screen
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

    def _wait(self, title: str, accept=None) -> str:
        return screen.find_window(self.screen, title, timeout=120, process=self.process, accept=accept)

    def welcome(self) -> None:
        size = (welcome_picture.WIDTH, welcome_picture.HEIGHT)
        # The borderless welcome screen is the picture's size; a box of the
        # same title (an error) is not.
        window = self._wait(sample_package.PACKAGE["title"],
                            accept=lambda _, place: (place.width, place.height) == size)
        self._shoot(window, "1-welcome.png")
        x0, y0, x1, y1 = setup_files.CONFIRM_ZONE
        screen.click_at(self.screen, window, (x0 + x1) // 2, (y0 + y1) // 2)
        self.steps.append("welcome screen: clicked Install (the confirm zone)")
        if not screen.wait_gone(self.screen, window):
            raise wine_harness.HarnessError("the welcome screen stayed after a click on Install")

    def options(self) -> None:
        window = self._wait(sample_package.PACKAGE["options_caption"])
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
            raise wine_harness.HarnessError("the Install Options dialog stayed after OK")

    def downloads(self) -> None:
        window = self._wait("Download")
        place = self._shoot(window, "3-downloads.png")
        border = max(0, (place.width - DOWNLOAD_CLIENT[0]) // 2)
        top = place.height - border - DOWNLOAD_CLIENT[1]
        # The row's text (list at left 11, top 80, rows 15 high) makes it the
        # current row; Space ticks it.
        screen.click_at(self.screen, window, border + 11 + 80, top + 80 + 2 + 15 * DOWNLOAD_ROW + 7)
        screen.send_keys(self.screen, window, "space")
        self.steps.append(f"downloads: ticked \"{DOWNLOAD_ROWS[DOWNLOAD_ROW]}\"")
        self._shoot(window, "4-downloads-ticked.png")
        # Button1 is the default button once a row is ticked.
        screen.send_keys(self.screen, window, "Return")
        self.steps.append("downloads: pressed Download (Enter)")
        if not screen.wait_gone(self.screen, window):
            raise wine_harness.HarnessError("the download dialog stayed after Enter")

    def on_box(self, text: str) -> list[str]:
        """Harness callback for every message box: a screenshot, then Enter."""
        number = sum(1 for path, _ in self.shots if "message" in path.name) + 1
        name = "5-closing-message.png" if text == sample_package.PACKAGE["done_text"] else f"9-message-{number}.png"
        try:
            window = screen.find_window(self.screen, "Info", timeout=20)
            self._shoot(window, name)
        except wine_harness.HarnessError as error:
            self.steps.append(f"no screenshot of the box {text!r}: {error}")
        self.steps.append(f"message box {text!r}: pressed Enter")
        return ["Return"]


def files_of(prefix: wine_harness.Prefix) -> dict[str, int]:
    """Every file of drive C outside the Windows folder, with its size."""
    found = {}
    for path in prefix.drive_c.rglob("*"):
        relative = path.relative_to(prefix.drive_c)
        if relative.parts[0].lower() == "windows" or not path.is_file():
            continue
        found["C:\\" + str(relative).replace("/", "\\")] = path.stat().st_size
    return found


def show_values(title: str, values: dict[str, object]) -> None:
    print(f"  {title}" + ("" if values else "  (none)"))
    for name, value in sorted(values.items(), key=lambda item: item[0].lower()):
        print(f"    {name or '(default)'} = {value!r}")


def run_demo(out: Path) -> tuple[list[str], list[Path]]:
    """Builds and runs the sample; prints the report; returns the problems
    found and the screenshots."""
    shots_folder = out / "screenshots"
    shutil.rmtree(shots_folder, ignore_errors=True)
    shots_folder.mkdir(parents=True)
    splitter = Path(os.environ["SETUP_DEMO_SPLITTER"])
    started = time.monotonic()
    setup = sample_package.build(out / "sample", splitter)
    print(f"setup file: {setup} ({setup.stat().st_size} bytes, sample made in {time.monotonic() - started:.1f} s)")
    sys.stdout.flush()
    subprocess.run([str(setup_files.setupkit()), "inspect", str(setup)], check=True)
    problems = welcome_picture.misplaced_buttons(setup.parent / sample_package.PACKAGE["picture"])
    print("\npreparing a Wine prefix ...")
    prefix = wine_harness.Prefix()

    def attempt() -> wine_harness.RunResult:
        nonlocal walk, started
        shutil.rmtree(shots_folder, ignore_errors=True)
        shots_folder.mkdir(parents=True)
        walk = Walk(prefix, shots_folder)
        print(f"running {setup.name} under Wine, {wine_harness.arch()} (display {prefix.screen.display}) ...")
        sys.stdout.flush()
        started = time.monotonic()
        return prefix.run(setup, answers=walk.on_box, interact=walk, timeout=600)

    def renew() -> None:
        nonlocal prefix, before
        prefix.close()
        prefix = wine_harness.Prefix()
        before = files_of(prefix)

    with contextlib.ExitStack() as stack:
        stack.callback(lambda: prefix.close())
        before = files_of(prefix)
        walk = None
        try:
            result = wine_harness.once_more_when_display_lost(attempt, renew, "demo")
        except (wine_harness.HarnessError, AssertionError) as error:
            result = None
            problems.append(f"the run failed: {error}")
        seconds = time.monotonic() - started
        print("\nwhat the demo did:")
        for step in walk.steps:
            print(f"  {step}")
        if result is None:
            return problems, [path for path, _ in walk.shots]

        print(f"\nexit code: {result.exit_code}")
        print(f"time: {seconds:.1f} s from start to end (the setup's own run {result.seconds:.1f} s, "
              "with the demo's pauses for screenshots)")
        installed = {name: size for name, size in files_of(prefix).items()
                     if name not in before and name.lower() != PROBE_LOG.lower()}
        print("files installed:")
        for name, size in sorted(installed.items()):
            print(f"  {name}  ({size} bytes)")
        machine, user = prefix.machine_registry(), prefix.user_registry()
        print("registry values:")
        product = machine.spelled_values(setup_files.PRODUCT_KEY)
        settings = user.spelled_values(SETTINGS_KEY)
        show_values("HKLM\\" + setup_files.PRODUCT_KEY, product)
        show_values("HKLM\\" + SPLITTER_KEY, machine.spelled_values(SPLITTER_KEY))
        show_values("HKLM\\" + SPLITTER_SERVER_KEY, machine.spelled_values(SPLITTER_SERVER_KEY))
        show_values("HKCU\\" + SETTINGS_KEY, settings)
        log = prefix.host_path(PROBE_LOG)
        lines = log.read_text(encoding="utf-8").splitlines() if log.exists() else []
        print("programs started by the setup (their recorded command lines):")
        for line in lines:
            print(f"  {line}")
        plugin_lines = [line for line in lines if re.match(r'^"[^"]*\\SetupPlugins\.exe" ', line, re.I)]
        print("the plug-in tool's command lines:")
        for line in plugin_lines or ["(none)"]:
            print(f"  {line}")
        print("message boxes:")
        for box in result.boxes or []:
            print(f"  [{box.answer}] {box.text!r}")

        problems += check(result, installed, product, settings, lines, plugin_lines, walk)
    return problems, [path for path, _ in walk.shots]


def check(result: wine_harness.RunResult, installed: dict[str, int], product: dict, settings: dict,
          lines: list[str], plugin_lines: list[str], walk: Walk) -> list[str]:
    """What the sample run must have done; one text per difference."""
    problems = []
    if result.exit_code != 0:
        problems.append(f"exit code {result.exit_code}")
    if result.texts != [sample_package.PACKAGE["done_text"]]:
        problems.append(f"message boxes {result.texts}")
    wanted_files = [INSTALL_FOLDER + name for name in [*sample_package.APPLICATION_FILES,
                                                       sample_package.PLUGIN_TOOL]]
    wanted_files += [DATA_FOLDER + r"\readme.txt", DATA_FOLDER + r"\Samples\playlists.m3u",
                     r"C:\Program Files\Haali\MatroskaSplitter\splitter.ax"]
    lowered = {name.lower() for name in installed}
    problems += [f"not installed: {name}" for name in wanted_files if name.lower() not in lowered]
    if any(re.search(r"\\filetypes\.exe\"", line, re.I) for line in lines):
        problems.append("the unticked optional item ran")
    if not any(re.search(r"\\helper\.exe\" /register-codecs$", line, re.I) for line in lines):
        problems.append("the helper program did not run")
    expected_plugin = f'"{INSTALL_FOLDER}{sample_package.PLUGIN_TOOL}" {DOWNLOAD_LINE}'
    if plugin_lines != [expected_plugin]:
        problems.append(f"plug-in tool lines {plugin_lines}, expected [{expected_plugin!r}]")
    wanted_values = {"InstallDir": INSTALL_FOLDER, "Language": sample_package.LANGUAGE, "Wine": 1,
                     "HaaliInstall_Dir": r"C:\Program Files\Haali\MatroskaSplitter"}
    for name, value in wanted_values.items():
        if product.get(name) != value:
            problems.append(f"product key value {name} = {product.get(name)!r}, expected {value!r}")
    if settings.get("TSMuxer_Path") != INSTALL_FOLDER + r"tsmuxer\tsMuxeR.exe":
        problems.append(f"TSMuxer_Path = {settings.get('TSMuxer_Path')!r}")
    names = {path.name: place for path, place in walk.shots}
    for name in ("1-welcome.png", "2-install-options.png", "3-downloads.png", "4-downloads-ticked.png",
                 "5-closing-message.png"):
        if name not in names:
            problems.append(f"no screenshot {name}")
            continue
        try:
            screen.check_screenshot(walk.folder / name, names[name].width, names[name].height)
        except (AssertionError, wine_harness.HarnessError) as error:
            problems.append(str(error))
    return problems


def main(arguments: list[str]) -> int:
    docs = "--docs" in arguments
    missing = wine_harness.missing_tools() + setup_files.missing_inputs() + screen.missing_tools()
    if not shutil.which("wixl"):
        missing.append("wixl")
    splitter = os.environ.get("SETUP_DEMO_SPLITTER")
    if not splitter or not Path(splitter).is_file():
        missing.append("matroskasplitter.exe (SETUP_DEMO_SPLITTER)")
    if missing:
        print("demo: missing " + ", ".join(missing), file=sys.stderr)
        return 1
    out = Path(os.environ.get("SETUP_DEMO_OUT") or Path.cwd() / "demo")
    out.mkdir(parents=True, exist_ok=True)
    started = time.monotonic()
    problems, shots = run_demo(out)
    print(f"\nscreenshots ({out / 'screenshots'}):")
    for path in shots:
        print(f"  {path.name}")
    if docs and not problems:
        shutil.rmtree(DOCS_SCREENSHOTS, ignore_errors=True)
        DOCS_SCREENSHOTS.mkdir(parents=True)
        for path in shots:
            # Without the dates ImageMagick writes, unchanged windows give unchanged files.
            subprocess.run(["convert", str(path), "-strip", f"png:{DOCS_SCREENSHOTS / path.name}"], check=True)
        print(f"copied to {DOCS_SCREENSHOTS}")
    elif not docs:
        print("(`./make.sh demo --docs` also copies them to docs/screenshots for the README)")
    print(f"demo time: {time.monotonic() - started:.1f} s")
    if problems:
        print("\nDEMO FAILED:", file=sys.stderr)
        for problem in problems:
            print(f"  {problem}", file=sys.stderr)
        return 1
    print("demo: every window passed, everything installed as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
