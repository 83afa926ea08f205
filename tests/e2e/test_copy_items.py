"""Copy items under Wine: target folders with placeholders, replacing and
keeping existing files, folders created with their parents, and "/" in a
target folder taken as "\\" (by the builder, and by the setup before any
check of a target)."""
from __future__ import annotations

import json
import re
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
                                  and "temp" not in (part.lower() for part in p.parts)], [])
                log = self.prefix.host_path(r"C:\ProgramData\Veltrane\Quorvix\setup.log").read_text(encoding="utf-8")
                self.assertIn('"stray.txt", kind 3 (copy): not copied, the target folder "%AppData%\\Quorvix\\"', log)
                self.assertIn('"rooted.txt", kind 4 (copy, keep an existing file): not copied, the target folder '
                              '"\\QuorvixStray\\"', log)
                self.assertEqual("failed, the installation stops" in log, abort)

    def test_forward_slashes_in_a_target_are_backslashes(self):
        # Two targets written with "/" (one mixed, one ending in "/"): the
        # builder stores "\\". Two more are forged into the package with "/"
        # as another builder could leave them: the setup turns them before
        # it checks them, so one installs like the others and the one rooted
        # with "/" is refused as a rooted target, its file written nowhere.
        for name in ("shared.txt", "roaming.txt", "forged.txt", "stray.txt"):
            (self.folder / name).write_text(f"new {name}")
        items = [
            {"source": "shared.txt", "kind": "copy", "parameters": "[COMMONAPPDATAFOLDER]/Veltrane/Quorvix"},
            {"source": "roaming.txt", "kind": "copy-keep", "parameters": "[APPDATAFOLDER]/Veltrane\\Test/Deep/"},
            {"source": "forged.txt", "kind": "copy", "parameters": r"[COMMONAPPDATAFOLDER]\Veltrane\Forged"},
            {"source": "stray.txt", "kind": "copy-keep", "parameters": r"[COMMONAPPDATAFOLDER]\Stray"},
            {"source": self.probe(), "kind": "run", "parameters": "after"},
        ]
        setup = self.build(items)
        self.assertEqual(self.item_parameters(setup)[:2],
                         [r"[COMMONAPPDATAFOLDER]\Veltrane\Quorvix", "[APPDATAFOLDER]\\Veltrane\\Test\\Deep\\"])
        setup_files.resettle(setup, parameters="2:[COMMONAPPDATAFOLDER]/Veltrane/Forged/")
        setup_files.resettle(setup, parameters="3:/QuorvixStray")
        self.assertEqual(self.item_parameters(setup)[2:4],
                         ["[COMMONAPPDATAFOLDER]/Veltrane/Forged/", "/QuorvixStray"])

        result = self.run_setup(setup, "/LOG")
        self.assertEqual((result.exit_code, result.texts), (0, ["Done text"]))
        self.assertEqual(self.probe_runs(), [("probe.exe", "after")])
        profile = "C:\\users\\" + self.prefix.user_folder.name
        installed = {
            "shared.txt": r"C:\ProgramData\Veltrane\Quorvix\shared.txt",
            "roaming.txt": profile + r"\AppData\Roaming\Veltrane\Test\Deep\roaming.txt",
            "forged.txt": r"C:\ProgramData\Veltrane\Forged\forged.txt",
        }
        log = self.prefix.host_path(r"C:\ProgramData\Veltrane\Quorvix\setup.log").read_text(encoding="utf-8")
        for name, path in installed.items():
            self.assertEqual(self.prefix.host_path(path).read_text(), f"new {name}")
            self.assertRegex(log, re.escape(f'"{name}", kind ') + r"\d \([^)]*\): copied to "
                             + re.escape(f'"{path}"'))
        self.assertNotRegex(log, r'copied to "[^"]*/')
        self.assertIn('"stray.txt", kind 4 (copy, keep an existing file): not copied, the target folder '
                      '"\\QuorvixStray\\"', log)
        self.assertFalse(Path("/QuorvixStray").exists())
        self.assertEqual(list(self.prefix.drive_c.rglob("stray.txt")), [])

    def item_parameters(self, setup: Path) -> list[str]:
        """The items' parameters as the setup file stores them."""
        inspected = subprocess.run([str(builds.setupkit()), "inspect", "--json", str(setup)],
                                   capture_output=True, text=True)
        return [item["parameters"] for item in json.loads(inspected.stdout)["result"]["items"]]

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
