"""The demo: builds the sample setup file (sample_package.py), runs it under
Wine on a virtual screen from the welcome screen to the closing message,
pressing through every window as a user would (the welcome screen's Install
button, one optional part unticked, one download ticked), saves a
screenshot of every window, and prints what was installed: files, registry
values, the command lines of the programs the setup started, exit code and
time. It checks what it prints against what the sample should install and
ends with status 1 when something differs. Started by run-demo.sh, which
finds the builds.

    demo.py [--docs] [--keys]
        --docs  also copies the screenshots to docs/screenshots
        --keys  presses through every window with the keyboard alone (no
                click, no window focused by the demo)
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

from demo import sample_package, welcome_picture
from demo.walk import Walk
from wine import builds, host, screen
from wine.host import HarnessError
from wine.prefix import Prefix, RunResult
from wine.trace import once_more_when_display_lost

REPO = Path(__file__).resolve().parents[2]

DOCS_SCREENSHOTS = REPO / "docs" / "screenshots"
INSTALL_FOLDER = r"C:\Program Files\Veltrane\Quorvix" + "\\"
DATA_FOLDER = r"C:\ProgramData\Veltrane\Quorvix"
PROBE_LOG = r"C:\probe\log.txt"
SETTINGS_KEY = r"Software\Veltrane\Quorvix\Settings"
SPLITTER_KEY = r"Software\HaaliMkx"
SPLITTER_SERVER_KEY = r"Software\Classes\CLSID\{55DA30FC-F16B-49FC-BAA5-AE59FC65F82D}\InprocServer32"
# The tool line the plug-in tool gets for the download row the walk ticks.
DOWNLOAD_LINE = "tsmuxerc.kvf tsMuxeR"


def files_of(prefix: Prefix) -> dict[str, int]:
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


def run_demo(out: Path, keys: bool = False) -> tuple[list[str], list[Path]]:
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
    subprocess.run([str(builds.setupkit()), "inspect", str(setup)], check=True)
    problems = welcome_picture.misplaced_buttons(setup.parent / sample_package.PACKAGE["picture"])
    print("\npreparing a Wine prefix ...")
    prefix = Prefix()

    def attempt() -> RunResult:
        nonlocal walk, started
        shutil.rmtree(shots_folder, ignore_errors=True)
        shots_folder.mkdir(parents=True)
        walk = Walk(prefix, shots_folder, keys=keys)
        print(f"running {setup.name} under Wine, {host.arch()} (display {prefix.screen.display}) ...")
        sys.stdout.flush()
        started = time.monotonic()
        return prefix.run(setup, answers=walk.on_box, interact=walk, timeout=600)

    def renew() -> None:
        nonlocal prefix, before
        prefix.close()
        prefix = Prefix()
        before = files_of(prefix)

    with contextlib.ExitStack() as stack:
        stack.callback(lambda: prefix.close())
        before = files_of(prefix)
        walk = None
        try:
            result = once_more_when_display_lost(attempt, renew, "demo")
        except (HarnessError, AssertionError) as error:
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
        product = machine.spelled_values(builds.PRODUCT_KEY)
        settings = user.spelled_values(SETTINGS_KEY)
        show_values("HKLM\\" + builds.PRODUCT_KEY, product)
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


def check(result: RunResult, installed: dict[str, int], product: dict, settings: dict,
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
        except (AssertionError, HarnessError) as error:
            problems.append(str(error))
    return problems


def main(arguments: list[str]) -> int:
    docs = "--docs" in arguments
    missing = host.missing_tools() + builds.missing_inputs() + screen.missing_tools()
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
    problems, shots = run_demo(out, keys="--keys" in arguments)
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
