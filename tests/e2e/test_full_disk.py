"""A disk that fills under Wine: a small file system of its own (a tmpfs
with a size limit) under the Windows temporary folder, where the run (with
administrator rights, as every run under Wine) makes its private folder,
or under a copy item's target folder. The run ends with one message
naming the file and the system's reason, the private temporary folder is
gone, no later item runs, quiet mode ends with 1603 and the setup's log
says where it stopped; a target file that existed keeps its contents.
Skipped where no file system can be mounted."""
from __future__ import annotations

import os
import re
import subprocess
import time
import unittest
from pathlib import Path

from setup_case import PRIVATE_FOLDER, SetupCase
from test_windows import screenshot_folder
from wine import screen

LOG = r"C:\ProgramData\Veltrane\Quorvix\setup.log"
FULL = r"C:\Full"
NOTE = 'Fail text\r\rThe setup could not write the file "'


def linux_status(code: int) -> int:
    """The exit status Linux reports for a Windows exit code."""
    return code % 256


class FullDiskTest(SetupCase):

    def mount_small_disk(self, folder: Path, size: str = "1m") -> None:
        """Mounts a tmpfs of `size` on `folder` until the test ends."""
        folder.mkdir(parents=True, exist_ok=True)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(folder)],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest(f"cannot mount a small file system here: {mounted.stderr.strip() or mounted.returncode}")

        def unmount() -> None:
            self.prefix.stop()
            if subprocess.run(["umount", str(folder)], capture_output=True).returncode != 0:
                subprocess.run(["umount", "-l", str(folder)], capture_output=True)

        self.addCleanup(unmount)

    def random_file(self, name: str, size: int) -> str:
        with open(self.folder / name, "wb") as f:
            f.write(os.urandom(size))
        return name

    def photograph(self, name: str, shots: list):
        """An answer for run(): photographs the message box (kept as
        <name>.png among the screenshots), checks the picture and presses
        Return. The picture's path, or what went wrong, goes into `shots`."""
        def answer(text: str) -> list[str]:
            try:
                window = screen.find_window(self.prefix.screen, "Info", timeout=30)
                where = screen.geometry(self.prefix.screen, window)
                time.sleep(0.5)  # its first paint
                path = screen.screenshot(self.prefix.screen, window, screenshot_folder() / f"{name}.png")
                screen.check_screenshot(path, where.width, where.height)
                shots.append(path)
            except Exception as error:  # reported by the test, not on the reader thread
                shots.append(error)
            return ["Return"]
        return answer

    def run_twice(self, setup: Path, name: str):
        """Runs the setup with the log switch, photographing its message,
        then once more quiet; both runs must end the same way. Returns the
        first run, the log of each and the quiet run's exit status."""
        shots: list = []
        shown = self.run_setup(setup, "/LOG", answers=self.photograph(name, shots))
        self.assertEqual(len(shots), 1, shots)
        self.assertIsInstance(shots[0], Path, shots)
        log = self.prefix.host_path(LOG).read_text(encoding="utf-8")
        quiet = self.run_setup(setup, "/LOG", "/QUIET")
        self.assertEqual(quiet.texts, [])
        return shown, log, self.prefix.host_path(LOG).read_text(encoding="utf-8"), quiet.exit_code

    def test_full_while_unpacking(self):
        self.mount_small_disk(self.windows_temp())
        items = [{"source": self.probe(), "kind": "run", "parameters": "first"},
                 {"source": self.random_file("big.bin", 2 << 20), "kind": "none"},
                 {"source": self.probe("later.exe"), "kind": "run", "parameters": "later"}]
        shown, log, quiet_log, quiet_status = self.run_twice(self.build(items), "full-disk-unpacking")

        self.assertEqual(shown.exit_code, 0)
        self.assertEqual(len(shown.texts), 1, shown.texts)
        m = re.fullmatch(re.escape(NOTE) + PRIVATE_FOLDER + r"\\big\.bin\": (.+)", shown.texts[0])
        self.assertIsNotNone(m, shown.texts[0])
        reason = m.group(1)
        self.assertEqual(self.probe_runs(), [])
        for text in (log, quiet_log):
            self.assertRegex(text, "Unpacking stopped, the disk is full: Cannot write file \"" + PRIVATE_FOLDER)
            self.assertIn(f'\\big.bin": {reason} (error 112)', text)
            self.assertNotIn("Item 1", text)
            self.assertIn("Unpacked files deleted", text)
        self.assertIn("Result: installation failed; exit code 0", log)
        self.assertIn("Result: installation failed; exit code 1603", quiet_log)
        self.assertEqual(quiet_status, linux_status(1603))
        self.assertEqual(list(self.windows_temp().iterdir()), [])
        self.assertEqual(list(self.prefix.user_temp.iterdir()), [])

    def test_full_while_copying_keeps_the_old_target(self):
        full = self.prefix.host_path(FULL)
        self.mount_small_disk(full)
        old = os.urandom(300 << 10)
        (full / "codec.dll").write_bytes(old)
        # The new file is larger than the whole disk: even a copy that first
        # empties the old file runs out of room.
        items = [{"source": self.random_file("codec.dll", 3 << 19), "kind": "copy", "parameters": FULL},
                 {"source": self.probe(), "kind": "run", "parameters": "after"}]
        shown, log, quiet_log, quiet_status = self.run_twice(self.build(items), "full-disk-copying")

        self.assertEqual(shown.exit_code, 0)
        self.assertEqual(len(shown.texts), 1, shown.texts)
        self.assertRegex(shown.texts[0], "^" + re.escape(NOTE + FULL + '\\codec.dll": ') + ".+$")
        self.assertEqual([p.name for p in full.iterdir()], ["codec.dll"])
        self.assertEqual((full / "codec.dll").read_bytes(), old)
        self.assertEqual(self.probe_runs(), [])
        for text in (log, quiet_log):
            self.assertIn('Item 1 "codec.dll", kind 3 (copy): copy failed, the installation stops: Cannot copy file "',
                          text)
            self.assertRegex(text, re.escape(f' to "{FULL}\\codec.dll.~') + r"[0-9A-F]{16}\.tmp\": .+ \(error 112\)")
            self.assertNotIn("Item 2", text)
        self.assertEqual(quiet_status, linux_status(1603))


if __name__ == "__main__":
    unittest.main()
