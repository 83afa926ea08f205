"""The setup's own windows under Wine, worked with the mouse and keys on the
virtual screen: the welcome screen, the Install Options dialog, the
optional downloads dialog and the unpack progress window. Every window is
photographed; the screenshots are checked to be the window's size and not
blank, and kept in SETUP_E2E_SCREENSHOTS (the build folder's
e2e-screenshots when run by CTest)."""
from __future__ import annotations

import os
import re
import tempfile
import time
import unittest
from pathlib import Path

import setup_files
from setup_case import SetupCase
from wine import builds, screen

TITLE = "Quorvix Test"
SETTINGS_KEY = r"Software\Veltrane\Quorvix\Settings"
INSTALL_DIR = "C:\\Quorvix\\"
PLUGIN_LOG = r"C:\plugin\log.txt"
LAV_VALUES = {"Default_AudioFilter": "LAV Audio Decoder", "Default_VideoMpegFilter": "LAV Video Decoder",
              "Default_VideoH264Filter": "LAV Video Decoder", "Default_VideoH265Filter": "LAV Video Decoder"}


def screenshot_folder() -> Path:
    folder = os.environ.get("SETUP_E2E_SCREENSHOTS")
    if folder:
        return Path(folder)
    return Path(tempfile.gettempdir()) / "quorvix-e2e-screenshots"


class WindowCase(SetupCase):
    """A setup case that works the program's windows."""

    @classmethod
    def setUpClass(cls) -> None:
        super().setUpClass()
        missing = screen.missing_tools()
        if missing:
            raise unittest.SkipTest("missing: " + ", ".join(missing))

    @property
    def display(self):
        return self.prefix.screen

    def shoot(self, window: str, name: str, width: int, height: int) -> Path:
        """Photographs the window once it has painted itself and checks the
        picture."""
        return screen.screenshot_painted(self.display, window, screenshot_folder() / f"{name}.png", width, height)

    def shoot_when_painted(self, window: str, name: str, width: int, height: int) -> None:
        """Photographs a window that may be mapped a moment before its first paint."""
        for _ in range(20):
            try:
                self.shoot(window, name, width, height)
                return
            except AssertionError:
                if not screen.is_visible(self.display, window):
                    raise
                time.sleep(0.1)
        self.shoot(window, name, width, height)

    def still_shown_after(self, window: str, seconds: float) -> bool:
        time.sleep(seconds)
        return screen.is_visible(self.display, window)


class WelcomeScreenTest(WindowCase):

    def build_with_picture(self) -> Path:
        picture = setup_files.welcome_picture(self.folder)
        return self.build([{"source": self.probe(), "kind": "run"}], picture=picture, version="2.0.5")

    def test_escape_ends_the_run_with_nothing_installed_and_no_message(self):
        seen = {}

        def interact(process):
            window = screen.find_window(self.display, TITLE, process=process)
            seen["geometry"] = screen.geometry(self.display, window)
            self.shoot(window, "welcome-screen", 400, 269)
            screen.send_keys(self.display, window, "Escape")

        result = self.run_setup(self.build_with_picture(), interact=interact)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.texts, [])
        self.assertEqual(self.probe_runs(), [])
        # The window is the picture's size, centred on the 1024 x 768 screen.
        self.assertEqual(seen["geometry"], screen.Geometry((1024 - 400) // 2, (768 - 269) // 2, 400, 269))

    def test_enter_goes_on_when_released(self):
        def interact(process):
            window = screen.find_window(self.display, TITLE, process=process)
            screen.key_down(self.display, window, "Return")
            self.assertTrue(self.still_shown_after(window, 1.0), "the window ended before Enter was released")
            screen.key_up(self.display, "Return")

        result = self.run_setup(self.build_with_picture(), interact=interact)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(self.probe_runs(), [("probe.exe", "")])
        self.assertEqual(result.texts, ["Done text"])

    def test_the_picture_drags_the_window_a_click_between_the_zones_does_nothing_one_on_confirm_goes_on(self):
        moved = {}

        def interact(process):
            window = screen.find_window(self.display, TITLE, process=process)
            before = screen.geometry(self.display, window)
            screen.drag(self.display, window, 200, 100, 40, 30)
            moved["by"] = (screen.geometry(self.display, window).x - before.x,
                           screen.geometry(self.display, window).y - before.y)
            screen.click_at(self.display, window, 194, 250)   # between the zones
            screen.click_at(self.display, window, 100, 150)   # the drag area
            self.assertTrue(self.still_shown_after(window, 1.0), "a click outside the zones ended the window")
            screen.click_at(self.display, window, 68, 237)    # the confirm zone's corner

        result = self.run_setup(self.build_with_picture(), interact=interact)
        self.assertEqual(moved["by"], (40, 30))
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(self.probe_runs(), [("probe.exe", "")])
        self.assertEqual(result.texts, ["Done text"])

    def test_a_click_on_cancel_ends_the_run(self):
        def interact(process):
            window = screen.find_window(self.display, TITLE, process=process)
            screen.click_at(self.display, window, 320, 260)

        result = self.run_setup(self.build_with_picture(), interact=interact)
        self.assertEqual((result.exit_code, result.texts, self.probe_runs()), (0, [], []))


class InstallOptionsTest(WindowCase):

    def build_with_two_options(self) -> Path:
        items = [
            {"source": self.probe("first.exe"), "kind": "run", "optional": True, "default_checked": True,
             "caption": "Install the first extra"},
            {"source": self.probe("second.exe"), "kind": "run", "optional": True, "default_checked": True,
             "caption": "Install the second extra"},
        ]
        return self.build(items, options_caption="Options", options_heading="Extras")

    def test_only_the_ticked_item_runs(self):
        def interact(process):
            window = screen.find_window(self.display, "Options", process=process)
            where = screen.geometry(self.display, window)
            # The outer height is 18 x boxes + 100, frame included.
            self.assertEqual(where.height, 18 * 2 + 100)
            self.shoot(window, "install-options", where.width, where.height)
            # OK has the focus; Tab goes round to the first box.
            screen.send_keys(self.display, window, "Tab", "space")
            self.shoot(window, "install-options-first-unticked", where.width, where.height)
            screen.send_keys(self.display, window, "Return")

        result = self.run_setup(self.build_with_two_options(), interact=interact)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(self.probe_runs(), [("second.exe", "")])
        self.assertEqual(result.texts, ["Done text"])

    def test_escape_does_nothing_and_the_close_button_ends_with_the_failure_text(self):
        def interact(process):
            window = screen.find_window(self.display, "Options", process=process)
            screen.send_keys(self.display, window, "Escape")
            self.assertTrue(self.still_shown_after(window, 1.0), "Escape ended the dialog")
            screen.send_keys(self.display, window, "alt+F4")

        result = self.run_setup(self.build_with_two_options(), interact=interact)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.texts, ["Fail text"])
        self.assertEqual(self.probe_runs(), [])


class DownloadDialogTest(WindowCase):

    def prepare(self, language: str | None) -> Path:
        """An installation whose folder holds the probe as SetupPlugins.exe
        (logging to PLUGIN_LOG), the user's language recorded, and a setup
        file with one program item."""
        folder = self.prefix.host_path(INSTALL_DIR)
        folder.mkdir(parents=True, exist_ok=True)
        builds.copy_probe(folder, "SetupPlugins.exe")
        # The application's data folder; the setup makes only its Download folder.
        self.prefix.host_path(r"C:\ProgramData").joinpath("Veltrane", "Quorvix").mkdir(parents=True, exist_ok=True)
        self.prefix.seed_registry("HKLM", builds.PRODUCT_KEY, {"InstallDir": INSTALL_DIR})
        if language is not None:
            self.prefix.seed_registry("HKCU", SETTINGS_KEY, {"Language": language})
        return self.build([{"source": self.probe(), "kind": "run"}])

    def plugin_runs(self) -> list[str]:
        log = self.prefix.host_path(r"C:\probe\log.txt")
        lines = log.read_text(encoding="utf-8").splitlines() if log.exists() else []
        return [line for line in lines if "SetupPlugins.exe" in line]

    def test_two_ticked_rows_run_the_plugin_tool_in_row_order_and_write_the_settings(self):
        def interact(process):
            window = screen.find_window(self.display, "Download", process=process)
            where = screen.geometry(self.display, window)
            self.shoot(window, "downloads-eng", where.width, where.height)
            # Enter does nothing while no row is ticked.
            screen.send_keys(self.display, window, "Return")
            self.assertTrue(self.still_shown_after(window, 0.5), "Enter pressed a disabled Download button")
            # The list has the focus on row 0: tick it and the next row.
            screen.send_keys(self.display, window, "space", "Down", "space")
            time.sleep(0.3)
            self.shoot(window, "downloads-eng-two-ticked", where.width, where.height)
            screen.send_keys(self.display, window, "Return")

        result = self.run_setup(self.prepare("ENG"), interact=interact)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.texts, ["Done text"])
        tool = '"C:\\Quorvix\\SetupPlugins.exe" '
        self.assertEqual(self.plugin_runs(), [tool + "lavfiltersc.kvf LAVFilters", tool + "tsmuxerc.kvf tsMuxeR"])
        settings = self.prefix.user_registry().spelled_values(SETTINGS_KEY)
        self.assertEqual(settings.get("TSMuxer_Path"), "C:\\Quorvix\\tsmuxer\\tsMuxeR.exe")
        for name, value in LAV_VALUES.items():
            self.assertEqual(settings.get(name), value, name)
        self.assertTrue(self.prefix.host_path(r"C:\ProgramData\Veltrane\Quorvix\Download").is_dir())

    def test_french_dialog_reads_skip_on_its_second_button(self):
        created = re.compile(r'L"Skip"')

        def interact(process):
            window = screen.find_window(self.display, "T\u00e9l\u00e9charger", process=process)
            where = screen.geometry(self.display, window)
            self.shoot(window, "downloads-fre", where.width, where.height)
            screen.send_keys(self.display, window, "Escape")
            self.assertTrue(self.still_shown_after(window, 0.5), "Escape ended the dialog")
            screen.send_keys(self.display, window, "alt+F4")

        result = self.prefix.run(self.prepare("FRE"), interact=interact, debug="-all,err+all,+msgbox,+win")
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(self.plugin_runs(), [])
        buttons = [line for line in result.stderr.splitlines() if "CreateWindowEx" in line and 'L"BUTTON"' in line.upper()]
        self.assertTrue(any(created.search(line) for line in buttons), "\n".join(buttons))
        self.assertTrue(any('L"T\\00e9l\\00e9charger"' in line for line in buttons), "\n".join(buttons))

    def test_no_dialog_for_another_language_or_none(self):
        for language in ("ger", None):
            with self.subTest(language=language):
                if language is None:
                    self.renew_prefix()
                seen = []

                def interact(process):
                    while process.poll() is None:
                        if screen.windows_titled(self.display, "Download"):
                            seen.append(True)
                            return
                        time.sleep(0.1)

                result = self.run_setup(self.prepare(language), interact=interact, timeout=60)
                self.assertEqual(seen, [])
                self.assertEqual(result.texts, ["Done text"])
                self.assertEqual(self.plugin_runs(), [])


class UnpackProgressTest(WindowCase):

    def test_progress_window_shows_for_a_slow_unpack_and_is_gone_before_the_first_item(self):
        items = [{"source": name, "kind": "none"} for name in setup_files.slow_payload(self.folder)]
        title = "QuorvixProgress"
        # The probe ends with exit code 3 when a window of the title is shown
        # while it starts, and then stops the run with the failure text.
        items.append({"source": self.probe(), "kind": "run", "parameters": f"window={title}",
                      "abort_on_failure": True})
        setup = self.build(items, title=title)
        seen = {}

        def interact(process):
            window = screen.find_window(self.display, title, process=process, timeout=120)
            seen["after"] = time.monotonic() - started
            where = screen.geometry(self.display, window)
            seen["size"] = (where.width, where.height)
            # The window may be mapped a moment before its first paint: look
            # again while it stands.
            for _ in range(10):
                try:
                    self.shoot(window, "unpack-progress", where.width, where.height)
                    break
                except AssertionError:
                    if not screen.is_visible(self.display, window):
                        raise
                    time.sleep(0.1)
            else:
                self.shoot(window, "unpack-progress", where.width, where.height)
            self.assertTrue(screen.wait_gone(self.display, window, 120))

        started = time.monotonic()
        result = self.run_setup(setup, interact=interact, timeout=300, confine=setup_files.ONE_PROCESSOR)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.texts, ["Done text"])
        self.assertEqual(self.probe_runs(), [("probe.exe", f"window={title}")])
        self.assertGreater(seen["after"], 1.0)


if __name__ == "__main__":
    unittest.main()
