"""The private unpack folder and the unpacked files against other programs of
the user under Wine: a program of the user can neither change nor delete an
unpacked file while the run goes on, the log says how the folder was made,
private folders of earlier runs that nobody holds are removed at start
(never through a link), and a temporary folder so deep that the unpacked
programs would lie beyond MAX_PATH gives way to the Windows temporary
folder."""
from __future__ import annotations

import os
import shutil
import unittest

from setup_case import PROBE_LOG, SetupCase
from setup_files import build_msi

SETUP_LOG = r"C:\ProgramData\Veltrane\Quorvix\setup.log"
TAMPER_LOG = r"C:\probe\tamper.txt"


class PrivateFolderTest(SetupCase):

    def read_log(self) -> str:
        return self.prefix.host_path(SETUP_LOG).read_text(encoding="utf-8", errors="replace")

    def test_unpacked_files_cannot_be_changed_while_the_run_goes_on(self):
        (self.folder / "data.bin").write_bytes(b"data of the package")
        items = [
            {"source": self.probe("first.exe"), "kind": "run", "order": 0,
             "parameters": "tamper=second.exe tamper=data.bin"},
            {"source": self.probe("second.exe"), "kind": "run", "order": 1, "parameters": "exit=0"},
            {"source": "data.bin", "kind": "none"},
        ]
        result = self.run_setup(self.build(items), "/LOG")
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.texts, ["Done text"])
        self.assertEqual([name for name, _ in self.probe_runs()], ["first.exe", "second.exe"])
        tampered = self.prefix.host_path(TAMPER_LOG).read_text(encoding="utf-8").split()
        self.assertEqual(tampered, ["second.exe", "write=0", "delete=0", "data.bin", "write=0", "delete=0"])
        log = self.read_log()
        self.assertRegex(log, r'Private folder "C:\\.*\\QvxSetup-[0-9A-F]{16}\\" made')

    def test_folders_of_earlier_runs_are_removed_when_nobody_holds_them(self):
        temp = self.prefix.user_temp
        stale = temp / "QvxSetup-0123456789ABCDEF"
        stale.mkdir()
        (stale / "Quorvix.msi").write_bytes(b"left by a killed run" * 1000)
        (stale / "tool.exe").write_bytes(b"left by a killed run")
        # A link with the setup's naming, to a folder that must stay whole.
        kept = self.prefix.drive_c / "kept"
        kept.mkdir()
        (kept / "important.txt").write_text("not the setup's")
        os.symlink(kept, temp / "QvxSetup-1111111111111111")
        other = temp / "QvxSetup-other"
        other.mkdir()
        (other / "file.txt").write_text("another program's")

        result = self.run_setup(self.build([{"source": self.probe(), "kind": "run"}]), "/LOG", "/QUIET",
                                orderly=False)
        self.assertEqual(result.exit_code, 0)
        self.assertFalse(stale.exists())
        self.assertEqual((kept / "important.txt").read_text(), "not the setup's")
        self.assertTrue((other / "file.txt").exists())
        self.assertEqual(sorted(p.name for p in temp.iterdir()), ["QvxSetup-1111111111111111", "QvxSetup-other"])
        self.assertIn("Removed 1 private folder left behind by earlier runs", self.read_log())

    def test_a_temporary_folder_too_deep_for_programs_gives_way_to_the_windows_one(self):
        if not shutil.which("wixl"):
            self.skipTest("missing: wixl")
        parts, temp = [], ""
        while len(temp) < 231:
            parts.append(f"Temporary files of a redirected profile {len(parts)}")
            temp = "C:\\users\\Public\\" + "\\".join(parts)
        temp = temp[:231].rstrip(" \\")
        self.prefix.host_path(temp).mkdir(parents=True)
        self.prefix.seed_registry("HKCU", "Environment", {"TEMP": temp, "TMP": temp})
        self.prefix.user_temp = self.prefix.host_path(temp)
        windows_temp = self.prefix.host_path(r"C:\windows\temp")
        before = set(windows_temp.iterdir())
        items = [
            {"source": self.probe(), "kind": "run", "parameters": "item", "abort_on_failure": True},
            {"source": build_msi(self.folder), "kind": "msi", "parameters": "/qn", "abort_on_failure": True},
        ]
        result = self.run_setup(self.build(items), "/LOG")
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.texts, ["Done text"])
        lines = self.prefix.host_path(PROBE_LOG).read_text(encoding="utf-8").splitlines()
        self.assertEqual(len(lines), 1)
        self.assertRegex(lines[0], r'(?i)^"C:\\windows\\temp\\QvxSetup-[0-9A-F]{16}\\probe\.exe" item$')
        self.assertTrue(self.prefix.host_path(r"C:\Program Files\Veltrane\Quorvix\quorvix.txt").exists())
        self.assertIn("characters long, too long for the package's programs: the private folder is made in the "
                      "Windows temporary folder", self.read_log())
        self.assertEqual(set(windows_temp.iterdir()), before)

if __name__ == "__main__":
    unittest.main()
