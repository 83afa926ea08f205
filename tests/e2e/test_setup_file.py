"""The setup file itself under Wine: a bare setup.exe, damaged and foreign
packages, a download cut short, forged file names that would leave the
temporary folder, an unpack failure; and that no bare setup.exe carries the
package marker."""
from __future__ import annotations

import unittest
from pathlib import Path

import setup_files
from setup_case import SetupCase
from wine import builds

DAMAGED = "The setup file is damaged or incomplete. Please download the setup again."


class BareSetupTest(unittest.TestCase):

    def test_no_bare_setup_exe_holds_the_package_marker(self):
        found = 0
        for arch in ("x64", "x86"):
            path = builds.setup_exe(arch)
            if path is None:
                continue
            found += 1
            with self.subTest(arch=arch):
                self.assertEqual(path.read_bytes().find(setup_files.MARKER), -1, str(path))
        if not found:
            self.skipTest("no setup.exe built")


class SetupFileTest(SetupCase):

    def probe_package(self) -> Path:
        return self.build([{"source": self.probe(), "kind": "run", "parameters": "ran"}])

    def test_bare_setup_exe_ends_silently(self):
        result = self.run_setup(builds.setup_exe("x64"))
        self.assertEqual((result.exit_code, result.texts), (0, []))

    def test_damaged_or_foreign_package_is_refused_with_one_message(self):
        stub_size = builds.setup_exe("x64").stat().st_size

        def packed_file_byte(path: Path) -> None:
            layout = setup_files.package_layout(path.read_bytes(), stub_size)
            setup_files.flip_byte(path, (layout["files_start"] + layout["container_start"]) // 2)

        def foreign_key(path: Path) -> None:
            setup_files.resettle(path, key="Another vendor's key 23", vector="0011223344556677")

        def foreign_trailer_mask(path: Path) -> None:
            setup_files.resettle(path, mask="12345678")

        for damage, message in ((packed_file_byte, "CRC32 error! File corrupted!"),
                                (foreign_key, "File decryption failed!"),
                                (foreign_trailer_mask, "CRC32 error! File corrupted!")):
            with self.subTest(damage=damage.__name__):
                setup = self.probe_package()
                damage(setup)
                result = self.run_setup(setup)
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(result.texts, [message])
                self.assertEqual(self.probe_runs(), [])

    def test_a_setup_file_cut_short_says_so(self):
        whole = self.probe_package().read_bytes()
        stub_size = builds.setup_exe("x64").stat().st_size
        middle = stub_size + (len(whole) - stub_size) // 2
        for size in (middle, len(whole) - 10, len(whole) - 1):
            with self.subTest(cut_to=size, of=len(whole)):
                cut = self.folder / f"cut-{size}.exe"
                cut.write_bytes(whole[:size])
                result = self.run_setup(cut)
                self.assertEqual((result.exit_code, result.texts), (0, [DAMAGED]))
                self.assertEqual(self.probe_runs(), [])
        result = self.run_setup(cut, "/QUIET", "/LOG")
        self.assertEqual((result.exit_code, result.texts), (1620 % 256, []))
        log = self.prefix.host_path(r"C:\ProgramData\Veltrane\Quorvix\setup.log").read_text(encoding="utf-8")
        self.assertIn("Package not loaded: unreadable or damaged (", log)
        self.assertIn("no package trailer lies in the last 6000 bytes", log)

    def test_file_names_that_leave_the_temporary_folder_are_refused(self):
        for name in ("..\\..\\escaped.exe", "C:\\escaped.exe", "CON.exe"):
            with self.subTest(name=name):
                setup = self.probe_package()
                setup_files.resettle(setup, rename=f"0:{name}")
                result = self.run_setup(setup)
                self.assertEqual((result.exit_code, result.texts), (0, [DAMAGED]))
                self.assertEqual(self.probe_runs(), [])
                drive = self.prefix.drive_c
                self.assertEqual(sorted(p.name for p in drive.rglob("escaped.exe")), [])

    def test_unpack_failure_ends_with_an_error_box_and_exit_code_1(self):
        # Windows refuses "?" in file names, so unpacking this file fails.
        (self.folder / "bad.txt").write_text("x")
        items = [
            {"source": "bad.txt", "name": "bad?.txt", "kind": "none"},
            {"source": self.probe(), "kind": "run", "parameters": "ran"},
        ]
        # Nothing of the run stays in the temporary folder (run_setup checks).
        result = self.run_setup(self.build(items))
        self.assertEqual(result.exit_code, 1)
        self.assertEqual(len(result.boxes), 1, result.texts)
        self.assertNotEqual(result.texts[0].strip(), "")
        self.assertEqual(self.probe_runs(), [])


if __name__ == "__main__":
    unittest.main()
