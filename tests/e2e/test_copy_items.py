"""Copy items under Wine: target folders with placeholders, replacing and
keeping existing files, folders created with their parents."""
from __future__ import annotations

import subprocess
import unittest
from pathlib import Path

import setup_files
from setup_case import SetupCase
from wine import builds

SHARED = r"C:\ProgramData\Veltrane\Test"


class CopyItemTest(SetupCase):

    def test_copies_into_placeholder_folders_replacing_or_keeping(self):
        for name in ("replace.txt", "keep.txt", "fresh.txt"):
            (self.folder / name).write_text(f"new {name}")
        existing = self.prefix.host_path(SHARED)
        existing.mkdir(parents=True)
        (existing / "replace.txt").write_text("old replace.txt")
        (existing / "keep.txt").write_text("old keep.txt")
        items = [
            {"source": "replace.txt", "kind": "copy", "parameters": r"[COMMONAPPDATAFOLDER]\Veltrane\Test"},
            {"source": "keep.txt", "kind": "copy-keep", "parameters": "[commonappdatafolder]\\Veltrane\\Test\\"},
            {"source": "fresh.txt", "kind": "copy-keep", "parameters": r"[APPDATAFOLDER]\Veltrane\Test\Deep"},
            {"source": self.probe(), "kind": "run", "parameters": "after"},
        ]
        result = self.run_setup(self.build(items))
        self.assertEqual(result.exit_code, 0)
        self.assertEqual((existing / "replace.txt").read_text(), "new replace.txt")
        self.assertEqual((existing / "keep.txt").read_text(), "old keep.txt")
        roaming = self.prefix.user_folder / "AppData" / "Roaming"
        self.assertEqual((roaming / "Veltrane" / "Test" / "Deep" / "fresh.txt").read_text(), "new fresh.txt")
        self.assertEqual(self.probe_runs(), [("probe.exe", "after")])
        self.assertEqual(result.texts, ["Done text"])

    def test_target_that_is_no_absolute_path_writes_nothing(self):
        # The builder refuses such targets, so the package is forged: one
        # target relative to the current folder, one to the current drive's
        # root. The setup writes neither; each item fails, logged, and only
        # the one with abort_on_failure stops the installation.
        (self.folder / "stray.txt").write_text("stray")
        for abort in (False, True):
            with self.subTest(abort_on_failure=abort):
                self.renew_prefix()
                items = [
                    {"source": "stray.txt", "kind": "copy", "parameters": r"[COMMONAPPDATAFOLDER]\Relative"},
                    {"source": "stray.txt", "name": "rooted.txt", "kind": "copy-keep",
                     "parameters": r"[COMMONAPPDATAFOLDER]\Rooted", "abort_on_failure": abort},
                    {"source": self.probe(), "kind": "run", "parameters": "after"},
                ]
                setup = self.build(items)
                setup_files.resettle(setup, parameters="0:%AppData%\\Quorvix")
                setup_files.resettle(setup, parameters="1:\\QuorvixStray")
                result = self.run_setup(setup, "/LOG")
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(result.texts, ["Fail text" if abort else "Done text"])
                self.assertEqual(self.probe_runs(), [] if abort else [("probe.exe", "after")])
                # Nothing beside the setup's current folder, on a drive's root or anywhere in drive C.
                self.assertEqual(list(self.prefix.work.glob("%AppData%*")), [])
                self.assertFalse(Path("/QuorvixStray").exists())
                self.assertEqual([p for p in self.prefix.drive_c.rglob("*") if p.name in ("stray.txt", "rooted.txt")
                                  and "Temp" not in p.parts], [])
                log = self.prefix.host_path(r"C:\ProgramData\Veltrane\Quorvix\setup.log").read_text(encoding="utf-8")
                self.assertIn('"stray.txt", kind 3 (copy): not copied, the target folder "%AppData%\\Quorvix\\"', log)
                self.assertIn('"rooted.txt", kind 4 (copy, keep an existing file): not copied, the target folder '
                              '"\\QuorvixStray\\"', log)
                self.assertEqual("failed, the installation stops" in log, abort)

    def test_shipped_example_installs_where_it_says(self):
        # tools/setupkit/examples/sample.toml, quiet: the optional items take
        # their default_checked (the README is copied, the settings are not).
        sample = Path(__file__).resolve().parents[2] / "tools" / "setupkit" / "examples" / "sample.toml"
        output = self.folder / "sample-setup.exe"
        built = subprocess.run([str(builds.setupkit()), "build", str(sample), "-o", str(output), "--stub",
                                str(builds.setup_exe()), "--warnings-as-errors", "--quiet"],
                               capture_output=True, text=True)
        self.assertEqual(built.returncode, 0, built.stderr)
        result = self.run_setup(output, "/QUIET")
        self.assertEqual(result.exit_code, 0)
        installed = self.prefix.drive_c / "Program Files" / "Veltrane" / "Quorvix" / "Liesmich.txt"
        self.assertEqual(installed.read_bytes(), (sample.parent / "files" / "readme.txt").read_bytes())
        self.assertFalse((self.prefix.user_folder / "AppData" / "Roaming" / "Veltrane" / "Quorvix").exists())
        self.assertEqual(list(self.prefix.work.glob("%*")), [])


if __name__ == "__main__":
    unittest.main()
