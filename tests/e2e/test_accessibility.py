"""What a screen reader and a keyboard-only user meet in the setup's windows
under Wine. a11y_probe.exe (see wine.accessibility) asks each window for its
accessible object while the setup runs and walks its children; its reports
are kept as a11y-<window>.txt beside the screenshots (SETUP_E2E_SCREENSHOTS).

- The welcome screen, a picture with two drawn buttons, answers with its own
  object: a dialog named after the product with two push buttons on the
  button zones, at 96 and 144 dots per inch; the Install button's default
  action goes on with the run, the Cancel button's ends it.
- Install Options, the unpack progress window, the downloads dialog and the
  closing message box, all worked with keys alone: where the focus stands
  when each opens, the order Tab takes, the names, and the bar's value.

Wine's oleacc describes windows that do not answer themselves with its
standard client object: role client, the window text as name, and focus,
focusable and unavailable as states. It knows no check box or list states,
so those are checked through the keys here and on the fake in the unit
tests."""
from __future__ import annotations

import time
import unittest
from pathlib import Path

import setup_files
from test_windows import INSTALL_DIR, SETTINGS_KEY, TITLE, WindowCase, screenshot_folder
from wine import accessibility, builds, screen
from wine.accessibility import (ROLE_DIALOG, ROLE_PROGRESSBAR, ROLE_PUSHBUTTON, STATE_DEFAULT, STATE_FOCUSABLE,
                                STATE_FOCUSED, Report)

FONTS_KEY = r"System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts"


def keep(report: Report, name: str) -> None:
    """Writes a probe report beside the screenshots."""
    folder = screenshot_folder()
    folder.mkdir(parents=True, exist_ok=True)
    (folder / f"a11y-{name}.txt").write_text(report.text + "\n", encoding="utf-8")


class AccessibilityCase(WindowCase):

    @classmethod
    def setUpClass(cls) -> None:
        super().setUpClass()
        if accessibility.probe_exe() is None:
            raise unittest.SkipTest("missing: a11y_probe.exe (SETUP_E2E_A11Y_PROBE)")

    def set_density(self, dpi: int) -> None:
        self.prefix.seed_registry("HKCU", r"Control Panel\Desktop", {"LogPixels": dpi})
        self.prefix.seed_registry("HKLM", FONTS_KEY, {"LogPixels": dpi})



class WelcomeObjectTest(AccessibilityCase):

    def build_with_picture(self) -> Path:
        picture = setup_files.welcome_picture(self.folder)
        return self.build([{"source": self.probe(), "kind": "run"}], picture=picture, version="2.0.5")

    def check_welcome(self, report: Report, where: screen.Geometry) -> None:
        self.assertEqual(report.keyboard_focus and report.keyboard_focus["where"], "self",
                         "the welcome screen has no keyboard focus when it appears\n" + report.text)
        root = report.object
        self.assertEqual((root.role, root.name, root.get("children")), (ROLE_DIALOG, TITLE, "2"), report.text)
        self.assertEqual(root.location, (where.x, where.y, 400, 269))
        self.assertEqual(root.get("focus"), "1", "the focus is not on the Install button")
        self.assertEqual([c.kind for c in report.children], ["child 1", "child 2"])
        # Wine runs with an English interface here; German and French names are the unit tests'.
        expected = [("Install", "Enter", (68, 237)), ("Cancel", "Esc", (201, 237))]
        for child, (name, key, (x, y)) in zip(report.children, expected):
            with self.subTest(child=name):
                self.assertEqual(child.role, ROLE_PUSHBUTTON)
                self.assertEqual(child.name, name)
                self.assertEqual(child.get("action"), "Press")
                self.assertEqual(child.get("shortcut"), key)
                self.assertEqual(child.location, (where.x + x, where.y + y, 120, 24))
                self.assertEqual(child.get("hit"), child.kind.split()[1])
                self.assertTrue(child.state & STATE_FOCUSABLE)
        install, cancel = report.children
        self.assertEqual(install.state & (STATE_FOCUSED | STATE_DEFAULT), STATE_FOCUSED | STATE_DEFAULT)
        self.assertEqual(cancel.state & (STATE_FOCUSED | STATE_DEFAULT), 0)

    def test_welcome_object_at_96_and_144_dpi_and_install_through_its_default_action(self):
        setup = self.build_with_picture()
        for dpi in (96, 144):
            with self.subTest(dpi=dpi):
                self.renew_prefix()
                self.set_density(dpi)
                seen = {}

                def interact(process):
                    window = screen.find_window(self.display, TITLE, process=process)
                    self.shoot_when_painted(window, f"a11y-welcome-{dpi}", 400, 269)
                    seen["where"] = screen.geometry(self.display, window)
                    seen["report"] = accessibility.probe(self.prefix, TITLE)
                    keep(seen["report"], f"welcome-{dpi}")
                    seen["pressed"] = accessibility.probe(self.prefix, TITLE, press=1).pressed

                result = self.run_setup(setup, interact=interact)
                self.check_welcome(seen["report"], seen["where"])
                self.assertEqual(seen["pressed"], "0x0")
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(self.probe_runs(), [("probe.exe", "")])
                self.assertEqual(result.texts, ["Done text"])

    def test_the_cancel_buttons_default_action_ends_the_run_with_nothing_installed(self):
        seen = {}

        def interact(process):
            screen.find_window(self.display, TITLE, process=process)
            seen["pressed"] = accessibility.probe(self.prefix, TITLE, press=2).pressed

        result = self.run_setup(self.build_with_picture(), interact=interact)
        self.assertEqual(seen["pressed"], "0x0")
        self.assertEqual((result.exit_code, result.texts, self.probe_runs()), (0, [], []))


class KeyboardWindowsTest(AccessibilityCase):
    """One run through every window with keys alone, each window probed as it opens."""

    def prepare(self) -> Path:
        folder = self.prefix.host_path(INSTALL_DIR)
        folder.mkdir(parents=True, exist_ok=True)
        builds.copy_probe(folder, "SetupPlugins.exe")
        self.prefix.host_path(r"C:\ProgramData").joinpath("Veltrane", "Quorvix").mkdir(parents=True, exist_ok=True)
        self.prefix.seed_registry("HKLM", builds.PRODUCT_KEY, {"InstallDir": INSTALL_DIR})
        self.prefix.seed_registry("HKCU", SETTINGS_KEY, {"Language": "ENG"})
        picture = setup_files.welcome_picture(self.folder)
        items = [{"source": name, "kind": "none"} for name in setup_files.slow_payload(self.folder)]
        items += [{"source": self.probe("first.exe"), "kind": "run", "optional": True, "default_checked": True,
                   "caption": "Install the first extra"},
                  {"source": self.probe("second.exe"), "kind": "run", "optional": True, "default_checked": False,
                   "caption": "Install the second extra"}]
        return self.build(items, picture=picture, version="2.0.5", options_caption="Options",
                          options_heading="Extras")

    def logged_runs(self) -> list[str]:
        """The command lines the probes recorded: the items' and the plug-in tool's."""
        log = self.prefix.host_path(r"C:\probe\log.txt")
        return log.read_text(encoding="utf-8").splitlines() if log.exists() else []

    def test_every_window_with_keys_alone(self):
        setup = self.prepare()
        reports: dict[str, Report] = {}

        def look(title: str, name: str) -> Report:
            report = accessibility.probe(self.prefix, title)
            keep(report, name)
            reports[name] = report
            return report

        def interact(process):
            welcome = screen.find_window(self.display, TITLE, process=process)
            look(TITLE, "keys-1-welcome")
            # No click and no focusing by the test: the window took the focus itself.
            self.screen_key("Return")
            screen.wait_gone(self.display, welcome)

            options = screen.find_window(self.display, "Options", process=process)
            look("Options", "keys-2-install-options")
            where = screen.geometry(self.display, options)
            # OK has the focus; Tab goes round to the first box, Space unticks
            # it, Tab and Space tick the second, Enter presses OK.
            self.screen_key("Tab", "space", "Tab", "space")
            self.shoot_when_painted(options, "a11y-keys-2-install-options", where.width, where.height)
            self.screen_key("Return")

            look_for_progress = screen.find_window(self.display, TITLE, process=process, timeout=120)
            look(TITLE, "keys-3-unpack-progress")
            screen.wait_gone(self.display, look_for_progress, 120)

            downloads = screen.find_window(self.display, "Download", process=process, timeout=120)
            look("Download", "keys-4-downloads")
            where = screen.geometry(self.display, downloads)
            # Tab reaches the description; Escape there does nothing, as
            # anywhere in this dialog. Shift+Tab goes back to the list.
            self.screen_key("Tab", "Escape")
            self.assertTrue(self.still_shown_after(downloads, 0.5), "Escape in the description ended the dialog")
            self.screen_key("shift+Tab")
            # The list has the focus on its first row: Space ticks it, Enter downloads.
            self.screen_key("space")
            time.sleep(0.3)
            self.shoot_when_painted(downloads, "a11y-keys-4-downloads", where.width, where.height)
            self.screen_key("Return")

        def answer(text: str) -> list[str]:
            look("Info", "keys-5-closing-message")
            return ["Return"]

        result = self.run_setup(setup, interact=interact, answers=answer, timeout=400,
                                confine=setup_files.ONE_PROCESSOR)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.texts, ["Done text"])
        runs = self.logged_runs()
        self.assertEqual([line.rsplit("\\", 1)[-1] for line in runs if "SetupPlugins.exe" not in line],
                         ['second.exe" '])
        self.assertEqual([line for line in runs if "SetupPlugins.exe" in line],
                         ['"C:\\Quorvix\\SetupPlugins.exe" lavfiltersc.kvf LAVFilters'])

        # Where the focus stands as each window opens, and the order Tab takes.
        options = reports["keys-2-install-options"]
        self.assertEqual(options.keyboard_focus["text"], "OK", options.text)
        self.assertEqual([c["text"] for c in options.tab_order()],
                         ["Install the first extra", "Install the second extra", "OK"])
        names = [c.get("client-name") for c in options.children]
        self.assertIn("Install the first extra", names)
        self.assertIn("OK", names)

        progress = reports["keys-3-unpack-progress"]
        self.assertEqual((progress.object.role, progress.object.name), (ROLE_DIALOG, TITLE), progress.text)
        bar = progress.children[1]
        self.assertEqual(bar.role, ROLE_PROGRESSBAR)
        self.assertRegex(bar.get("value") or "", r"^\d{1,3}%$")
        self.assertRegex(bar.name or "", r"^slow\d\.bin$")

        downloads = reports["keys-4-downloads"]
        self.assertEqual(downloads.keyboard_focus["class"], "SysListView32", downloads.text)
        by_class = {c.get("class"): c for c in downloads.children}
        self.assertEqual(by_class["SysListView32"].get("client-name"), "Download additional software from the Internet")
        self.assertTrue((by_class["Edit"].get("client-value") or "").startswith("The LAV Filters project"))
        self.assertEqual([(c["class"], c["text"] if c["class"] == "Button" else "") for c in downloads.tab_order()],
                         [("SysListView32", ""), ("Edit", ""), ("Button", "Skip"), ("Button", "Download")])

        box = reports["keys-5-closing-message"]
        self.assertEqual(box.keyboard_focus["text"], "OK", box.text)

    def screen_key(self, *keys: str) -> None:
        """Types keys into whatever window has the focus, as a keyboard does."""
        self.display.xdotool("key", "--delay", "80", *keys)
        time.sleep(0.2)


if __name__ == "__main__":
    unittest.main()
