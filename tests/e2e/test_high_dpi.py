"""The setup's windows on denser screens under Wine: at 96, 120, 144 and 192
dots per inch (Wine's LogPixels), one run through every window: the welcome
screen keeps the picture's size, the Install Options, progress and download
windows grow with the screen. Each window is photographed as
dpi-<dpi>-<n>-<window>.png in SETUP_E2E_SCREENSHOTS."""
from __future__ import annotations

import os
import unittest
from pathlib import Path

import setup_files
from test_windows import INSTALL_DIR, SETTINGS_KEY, TITLE, WindowCase
from wine import builds, screen

DPIS = (96, 120, 144, 192)
FONTS_KEY = r"System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts"


def scaled(value: int, dpi: int) -> int:
    """value x dpi / 96, rounded to the nearest pixel, as the setup scales."""
    return (value * dpi + 48) // 96


class HighDpiTest(WindowCase):

    def build_all_windows(self) -> Path:
        """A setup file that shows every window: a welcome picture, two
        optional items, a payload that unpacks for well over a second."""
        picture = setup_files.welcome_picture(self.folder)
        items = [{"source": name, "kind": "none"} for name in setup_files.slow_payload(self.folder)]
        items += [{"source": self.probe("first.exe"), "kind": "run", "optional": True, "default_checked": True,
                  "caption": "Install the first extra"},
                 {"source": self.probe("second.exe"), "kind": "run", "optional": True, "default_checked": False,
                  "caption": "Install the second extra"}]
        return self.build(items, picture=picture, version="2.0.5", options_caption="Options",
                          options_heading="Extras")

    def prepare_prefix(self, dpi: int) -> None:
        """A fresh prefix whose screen has `dpi` pixels per inch, with an
        installed application, so that the download dialog appears."""
        self.renew_prefix()
        self.prefix.seed_registry("HKCU", r"Control Panel\Desktop", {"LogPixels": dpi})
        self.prefix.seed_registry("HKLM", FONTS_KEY, {"LogPixels": dpi})
        folder = self.prefix.host_path(INSTALL_DIR)
        folder.mkdir(parents=True, exist_ok=True)
        builds.copy_probe(folder, "SetupPlugins.exe")
        self.prefix.host_path(r"C:\ProgramData").joinpath("Veltrane", "Quorvix").mkdir(parents=True, exist_ok=True)
        self.prefix.seed_registry("HKLM", builds.PRODUCT_KEY, {"InstallDir": INSTALL_DIR})
        self.prefix.seed_registry("HKCU", SETTINGS_KEY, {"Language": "ENG"})


    def test_every_window_at_every_density(self):
        setup = self.build_all_windows()
        sizes = {}
        for dpi in DPIS:
            with self.subTest(dpi=dpi):
                self.prepare_prefix(dpi)
                seen = {}

                def interact(process):
                    tag = f"dpi-{dpi:03d}"
                    welcome = screen.find_window(self.display, TITLE, process=process)
                    seen["welcome"] = screen.geometry(self.display, welcome)
                    self.shoot_when_painted(welcome, f"{tag}-1-welcome", 400, 269)
                    screen.send_keys(self.display, welcome, "Return")
                    screen.wait_gone(self.display, welcome)

                    options = screen.find_window(self.display, "Options", process=process)
                    where = screen.geometry(self.display, options)
                    seen["options"] = where
                    self.shoot_when_painted(options, f"{tag}-2-install-options", where.width, where.height)
                    screen.send_keys(self.display, options, "Return")

                    progress = screen.find_window(self.display, TITLE, process=process, timeout=120)
                    where = screen.geometry(self.display, progress)
                    seen["progress"] = where
                    self.shoot_when_painted(progress, f"{tag}-3-unpack-progress", where.width, where.height)
                    screen.wait_gone(self.display, progress, 120)

                    downloads = screen.find_window(self.display, "Download", process=process, timeout=120)
                    where = screen.geometry(self.display, downloads)
                    seen["downloads"] = where
                    self.shoot_when_painted(downloads, f"{tag}-4-downloads", where.width, where.height)
                    screen.send_keys(self.display, downloads, "alt+F4")

                result = self.run_setup(setup, interact=interact, timeout=400, confine=setup_files.ONE_PROCESSOR)
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(result.texts, ["Done text"])
                self.assertEqual(self.probe_runs(), [("first.exe", "")])
                sizes[dpi] = {name: (g.width, g.height) for name, g in seen.items()}
                print(f"{dpi} dpi: {sizes[dpi]}", flush=True)

                # The welcome screen is the picture, whatever the screen.
                self.assertEqual((seen["welcome"].width, seen["welcome"].height), (400, 269))
                # Install Options: the outer height 18 x boxes + 100, scaled.
                self.assertEqual(seen["options"].height, scaled(18 * 2 + 100, dpi))
                # The others: at least their client areas, scaled.
                self.assertGreaterEqual(seen["progress"].width, scaled(380, dpi))
                self.assertGreaterEqual(seen["progress"].height, scaled(76, dpi))
                self.assertGreaterEqual(seen["downloads"].width, scaled(436, dpi))
                self.assertGreaterEqual(seen["downloads"].height, scaled(252, dpi))

        # Every scaled window grows with the density.
        for window in ("options", "progress", "downloads"):
            widths = [sizes[dpi][window][0] for dpi in DPIS if dpi in sizes]
            self.assertEqual(widths, sorted(widths), window)


if __name__ == "__main__":
    unittest.main()
