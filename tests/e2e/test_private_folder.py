"""The private unpack folder and the unpacked files against other programs of
the user under Wine, where every run has administrator rights: the private
folder is made in the Windows temporary folder, which only administrators
can change, and never in the user's temporary folder, whatever that folder
is (a deep one included); the log says where and why, and the programs are
started from there. A program of the user can neither change nor delete an
unpacked file while the run goes on. Folders named like private folders,
in either temporary folder, are left alone: other users may make folders
in the Windows one, and the user's one is no longer the setup's.

What Wine cannot show, as it gives no run without administrator rights:
the private folder in the user's temporary folder, the removal of folders
of earlier runs there and the Windows temporary folder taken instead of a
user's one too deep for the programs; the unit tests cover those."""
from __future__ import annotations

import os
import re
import shutil
import unittest

from setup_case import PRIVATE_FOLDER, PROBE_LOG, WINDOWS_TEMP, SetupCase
from setup_files import build_msi

SETUP_LOG = r"C:\ProgramData\Veltrane\Quorvix\setup.log"
TAMPER_LOG = r"C:\probe\tamper.txt"


def deep_user_temp() -> str:
    """A user's temporary folder of 231 characters (a redirected profile),
    too deep for the programs of a package to start from."""
    parts, temp = [], ""
    while len(temp) < 231:
        parts.append(f"Temporary files of a redirected profile {len(parts)}")
        temp = "C:\\users\\Public\\" + "\\".join(parts)
    return temp[:231].rstrip(" \\")


class PrivateFolderTest(SetupCase):

    def read_log(self) -> str:
        return self.prefix.host_path(SETUP_LOG).read_text(encoding="utf-8", errors="replace")

    def use_user_temp(self, temp: str) -> None:
        """Makes `temp` (a C: path) the user's TEMP and TMP."""
        self.prefix.host_path(temp).mkdir(parents=True, exist_ok=True)
        self.prefix.seed_registry("HKCU", "Environment", {"TEMP": temp, "TMP": temp})
        self.prefix.user_temp = self.prefix.host_path(temp)

    def test_an_elevated_run_unpacks_into_the_windows_temporary_folder(self):
        # With the plain user's temporary folder, and with one so deep that
        # an unelevated run would have to leave it for the Windows one: the
        # reason logged is the administrator rights either way.
        if not shutil.which("wixl"):
            self.skipTest("missing: wixl")
        items = [
            {"source": self.probe(), "kind": "run", "parameters": "item", "abort_on_failure": True},
            {"source": build_msi(self.folder), "kind": "msi", "parameters": "/qn", "abort_on_failure": True},
        ]
        setup = self.build(items)
        for deep in (False, True):
            with self.subTest(deep_user_temp=deep):
                self.renew_prefix()
                if deep:
                    self.use_user_temp(deep_user_temp())
                user_temp = self.user_temp_windows()
                user_before = sorted(self.prefix.user_temp.rglob("*"))
                result = self.run_setup(setup, "/LOG")   # nothing left in either temporary folder
                self.assertEqual((result.exit_code, result.texts), (0, ["Done text"]))
                self.assertEqual(sorted(self.prefix.user_temp.rglob("*")), user_before)
                log = self.read_log()
                # Why and where, then the folder made for the Administrators.
                why = re.search(r"The run has administrator rights: the private folder is made in the Windows "
                                r"temporary folder \"(?P<windows>[^\"]*)\", which only administrators can change, "
                                r"not in the user's temporary folder \"(?P<user>[^\"]*)\", which the user's "
                                r"programs can", log)
                self.assertIsNotNone(why, log)
                self.assertEqual(why["windows"].lower(), WINDOWS_TEMP.lower() + "\\")
                self.assertEqual(why["user"].rstrip("\\").lower(), user_temp.lower())
                made = re.search(r'Private folder "(' + PRIVATE_FOLDER + r')\\" made for the Administrators only '
                                 r'\(the run has administrator rights\)', log)
                self.assertIsNotNone(made, log)
                self.assertLess(why.start(), made.start())
                folder = made[1]
                self.assertNotIn("too long for the package's programs", log)
                self.assertNotIn(user_temp.lower() + "\\qvxsetup-", log.lower())
                # The programs' command lines name that folder.
                self.assertEqual(self.prefix.host_path(PROBE_LOG).read_text(encoding="utf-8").splitlines(),
                                 [f'"{folder}\\probe.exe" item'])
                self.assertIn(f'Starting: msiexec /i "{folder}\\quorvix.msi" /L*V ', log)
                self.assertTrue(self.prefix.host_path(r"C:\Program Files\Veltrane\Quorvix\quorvix.txt").exists())
                self.assertFalse(self.prefix.host_path(folder).exists())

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
        self.assertRegex(self.read_log(), r'Private folder "' + PRIVATE_FOLDER + r'\\" made for the Administrators')

    def test_folders_named_like_private_ones_are_left_alone(self):
        # Folders a killed run could have left, in the user's temporary
        # folder (a stale one with files, a link with the setup's naming to
        # a folder that must stay whole, another program's) and in the
        # Windows one (where another user may have made it): an elevated
        # run removes none of them and looks into none.
        user_temp, windows_temp = self.prefix.user_temp, self.windows_temp()
        stale = user_temp / "QvxSetup-0123456789ABCDEF"
        stale.mkdir()
        (stale / "Quorvix.msi").write_bytes(b"left by a killed run" * 1000)
        (stale / "tool.exe").write_bytes(b"left by a killed run")
        kept = self.prefix.drive_c / "kept"
        kept.mkdir()
        (kept / "important.txt").write_text("not the setup's")
        os.symlink(kept, user_temp / "QvxSetup-1111111111111111")
        (user_temp / "QvxSetup-other").mkdir()
        (user_temp / "QvxSetup-other" / "file.txt").write_text("another program's")
        others = windows_temp / "QvxSetup-FEDCBA9876543210"
        others.mkdir(parents=True)
        (others / "tool.exe").write_bytes(b"another user's run")

        def snapshot() -> dict[str, bytes | str]:
            return {str(p): os.readlink(p) if p.is_symlink() else p.read_bytes() if p.is_file() else ""
                    for temp in (user_temp, windows_temp, kept) for p in temp.rglob("*")}

        before = snapshot()
        result = self.run_setup(self.build([{"source": self.probe(), "kind": "run"}]), "/LOG", "/QUIET")
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(self.probe_runs(), [("probe.exe", "")])
        self.assertEqual(snapshot(), before)
        self.assertEqual(sorted(p.name for p in user_temp.iterdir()),
                         ["QvxSetup-0123456789ABCDEF", "QvxSetup-1111111111111111", "QvxSetup-other"])
        log = self.read_log()
        self.assertNotIn("Removed", log)
        self.assertNotIn("QvxSetup-0123456789ABCDEF", log)
        self.assertNotIn("QvxSetup-FEDCBA9876543210", log)


if __name__ == "__main__":
    unittest.main()
