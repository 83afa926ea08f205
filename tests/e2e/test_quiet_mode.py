"""Quiet mode and the setup's own log under Wine: Windows Installer's
restart code counted as success (with and without the quiet switch), quiet
runs that show no box at all, the exit codes Wine can show (Linux sees the
code modulo 256), and the log's content. The administrator refusal (740)
cannot be shown here: under Wine the setup never makes the administrator
test; the unit tests cover it."""
from __future__ import annotations

import shutil
import unittest
from pathlib import Path

import setup_files
from setup_case import PRIVATE_FOLDER, SetupCase
from setup_files import DEFAULT_MSI_FOLDER, MSI_FILE_NAME, build_msi
from wine import builds

LOG_FOLDER = r"C:\ProgramData\Veltrane\Quorvix"


def linux_status(code: int) -> int:
    """The exit status Linux reports for a Windows exit code."""
    return code % 256


class QuietModeTest(SetupCase):

    def restart_msi_setup(self) -> Path:
        if not shutil.which("wixl"):
            self.skipTest("missing: wixl")
        return self.build([{"source": build_msi(self.folder, restart=True), "kind": "msi", "parameters": "/qn",
                            "abort_on_failure": True}])

    def assert_installed(self) -> None:
        self.assertTrue(self.prefix.host_path(DEFAULT_MSI_FOLDER + "\\" + MSI_FILE_NAME).is_file())
        self.assertEqual(self.product_values(), {"installdir": DEFAULT_MSI_FOLDER + "\\", "wine": 1})

    def test_restart_code_counts_as_installed(self):
        setup = self.restart_msi_setup()
        for switches, status, texts in (((), 0, ["Done text"]), (("/QUIET",), linux_status(3010), [])):
            with self.subTest(switches=switches):
                self.renew_prefix()
                result = self.run_setup(setup, *switches)
                self.assertEqual((result.exit_code, result.texts), (status, texts))
                self.assert_installed()

    def test_quiet_exit_codes_without_any_box(self):
        (self.folder / "bad.txt").write_text("x")
        # A program's headers and nothing else: setupkit takes it for a
        # program, Windows cannot start it.
        (self.folder / "broken.exe").write_bytes(b"MZ" + bytes(0x3A) + (0x80).to_bytes(4, "little") + bytes(0x40)
                                                 + b"PE\0\0" + (0x8664).to_bytes(2, "little"))
        probe = self.probe()
        cases = (
            ("installed", [{"source": probe, "kind": "run", "parameters": "exit=0"}], None, 0),
            ("item failed", [{"source": probe, "kind": "run", "parameters": "exit=7", "abort_on_failure": True}],
             None, linux_status(1603)),
            ("program cannot start", [{"source": "broken.exe", "name": "run.txt", "kind": "run",
                                       "abort_on_failure": True}], None, linux_status(1603)),
            ("damaged package", [{"source": probe, "kind": "run"}], "damage", linux_status(1620)),
            ("unpack error", [{"source": "bad.txt", "name": "bad?.txt", "kind": "none"}], None, 1),
        )
        stub_size = builds.setup_exe().stat().st_size
        for name, items, damage, status in cases:
            with self.subTest(case=name):
                self.renew_prefix()
                setup = self.build(items)
                if damage:
                    layout = setup_files.package_layout(setup.read_bytes(), stub_size)
                    setup_files.flip_byte(setup, (layout["files_start"] + layout["container_start"]) // 2)
                result = self.run_setup(setup, "/quiet", orderly=status != 1)
                self.assertEqual((result.exit_code, result.texts), (status, []))
        with self.subTest(case="no package"):
            result = self.run_setup(builds.setup_exe(), "/QUIET")
            self.assertEqual((result.exit_code, result.texts), (linux_status(1620), []))

    def test_quiet_log_run_writes_the_setup_log(self):
        setup = self.restart_msi_setup()
        result = self.run_setup(setup, "/QUIET", "/LOG")
        self.assertEqual((result.exit_code, result.texts), (linux_status(3010), []))
        self.assert_installed()
        self.assertTrue(self.prefix.host_path(LOG_FOLDER + r"\install.log").is_file())
        log = self.prefix.host_path(LOG_FOLDER + r"\setup.log").read_text(encoding="utf-8")
        lines = log.splitlines()
        self.assertRegex(lines[0], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  Setup started; switches: /LOG /QUIET$")
        for expected in ("Package loaded: version 0.0.0, 1 items, 1 files, without welcome picture",
                         "Item 1 \"quorvix.msi\", kind 2 (Windows Installer)",
                         "Ended with exit code 3010",
                         "installed, Windows Installer asks for a restart",
                         "Registry value written: HKEY_LOCAL_MACHINE\\Software\\Veltrane\\Quorvix \"Wine\" = 1",
                         "Message suppressed (quiet mode): \"Done text\"",
                         "Result: installed, a restart is needed; exit code 3010"):
            self.assertIn(expected, log)
        # A quiet run has administrator rights too: the package is unpacked into the Windows temporary folder.
        self.assertRegex(log, r"Starting: msiexec /i \"" + PRIVATE_FOLDER + r"\\quorvix\.msi\" /L\*V \"C:\\ProgramData"
                              r"\\Veltrane\\Quorvix\\install\.log\" /qn \(program \"[^\"]*msiexec\.exe\"\)")
        self.assertTrue(lines[-1].endswith("Result: installed, a restart is needed; exit code 3010"))

    def test_help_lists_the_switches_and_installs_nothing_and_foreign_switches_are_logged(self):
        setup = self.build([{"source": self.probe(), "kind": "run"}])
        for switches, boxes in ((["/?"], 1), (["/help", "/LOG"], 1), (["/QUIET", "/?"], 0)):
            with self.subTest(switches=switches):
                result = self.run_setup(setup, *switches)
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(len(result.texts), boxes)
                if boxes:
                    text = result.texts[0]
                    for switch in ("/NOADMIN", "/LOG", "/UPDATE", "/QUIET", "/? or /HELP"):
                        self.assertIn("\r" + switch + "\t", text)
                self.assertEqual(self.probe_runs(), [])
        log = self.prefix.host_path(LOG_FOLDER + r"\setup.log").read_text(encoding="utf-8")
        self.assertIn("Setup started; switches: /LOG /HELP", log)
        self.assertIn("Result: switches listed, nothing installed; exit code 0", log)

        # A deployment's foreign switches are ignored, and the log says so.
        result = self.run_setup(setup, "/S", "/VERYSILENT", "/log")
        self.assertEqual((result.exit_code, result.texts), (0, ["Done text"]))
        self.assertEqual(self.probe_runs(), [("probe.exe", "")])
        log = self.prefix.host_path(LOG_FOLDER + r"\setup.log").read_text(encoding="utf-8")
        self.assertIn("Setup started; switches: /LOG /S (ignored) /VERYSILENT (ignored)", log.splitlines()[0])


if __name__ == "__main__":
    unittest.main()
