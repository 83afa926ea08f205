"""setupkit.exe, the builder's Windows build, under Wine: the setup files it
writes are byte for byte those of the Linux setupkit, and its refusals read
the same (up to Windows' line ends and path spelling)."""
from __future__ import annotations

import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import setup_files
from wine import builds, host
from wine.prefix import Prefix


def _windows_setupkit() -> Path | None:
    value = os.environ.get("SETUP_E2E_SETUPKIT_WIN")
    return Path(value) if value and Path(value).is_file() else None


def _same_spelling(text: str) -> str:
    """Windows' line ends and Z:\\ paths spelled as on Linux."""
    return re.sub(r"Z:(?=\\)", "", text.replace("\r\n", "\n")).replace("\\", "/")


def _without_times(text: str) -> str:
    """The build summary with its time taken left out (it varies by run)."""
    return re.sub(r"^Time: .*$", "Time: -", text, flags=re.M)


class WindowsSetupkitTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls) -> None:
        missing = host.missing_tools() + builds.missing_inputs()
        if not _windows_setupkit():
            missing.append("setupkit.exe (SETUP_E2E_SETUPKIT_WIN)")
        if missing:
            raise unittest.SkipTest("missing: " + ", ".join(missing))

    def setUp(self) -> None:
        self.folder = Path(tempfile.mkdtemp(prefix="qe-kit-"))
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.prefix = Prefix()
        self.addCleanup(self.prefix.close)
        # setupkit.exe with the x64 stub beside it, as the Windows build leaves them.
        self.tools = self.folder / "tools"
        self.tools.mkdir()
        shutil.copyfile(_windows_setupkit(), self.tools / "setupkit.exe")
        shutil.copyfile(builds.setup_exe("x64"), self.tools / "setup-x64.exe")

    def windows_kit(self, *args: str) -> subprocess.CompletedProcess:
        command = [host.wine_loader(), str(self.tools / "setupkit.exe"), *args]
        return subprocess.run(command, env=self.prefix.env("-all"), capture_output=True, timeout=300,
                              stdin=subprocess.DEVNULL)

    def linux_kit(self, *args: str) -> subprocess.CompletedProcess:
        return subprocess.run([str(builds.setupkit()), *args], capture_output=True, timeout=300)

    def manifest(self, name: str, package: dict, items: list[dict]) -> Path:
        folder = self.folder / name
        folder.mkdir()
        (folder / "files").mkdir()
        (folder / "files" / "Lisez-moi \u00e9t\u00e9.txt").write_text("caf\u00e9\r\n" * 500, encoding="utf-8")
        # A program's headers (setupkit checks them for "run" items), then a pattern.
        tool = bytearray(bytes(range(256)) * 300)
        tool[0:2] = b"MZ"
        tool[0x3C:0x40] = (0x80).to_bytes(4, "little")
        tool[0x80:0x86] = b"PE\0\0" + (0x14C).to_bytes(2, "little")
        (folder / "files" / "tool.exe").write_bytes(bytes(tool))
        return builds.write_manifest(folder, package, items)

    def test_setup_files_are_byte_for_byte_those_of_the_linux_builder(self):
        items = [
            {"source": "files/tool.exe", "kind": "run", "parameters": "/S /D=\"C:\\Program Files\\Q\"",
             "caption": "Outil \u00ab\u00a0Qu\u00e9bec\u00a0\u00bb \u2013 \u20ac5", "optional": True},
            {"source": "files/Lisez-moi \u00e9t\u00e9.txt", "kind": "copy", "parameters": "[APPDATAFOLDER]\\Q",
             "order": 0},
        ]
        for pack_mode in ("bzip2", "stored", "auto"):
            with self.subTest(pack_mode=pack_mode):
                package = {"pack_mode": pack_mode, "title": "Quorvix \u00e9dition", "version": "2.0.5"}
                if pack_mode == "auto":
                    # One build with the setup file's own icon and version information.
                    package.update(icon="product.ico", version_info={"company": "Veltrane",
                                                                     "description": "Quorvix \u00e9dition"})
                manifest = self.manifest(f"m-{pack_mode}", package, items)
                if pack_mode == "auto":
                    setup_files.draw_icon(manifest.parent)
                linux = manifest.parent / "linux.exe"
                built = self.linux_kit("build", str(manifest), "-o", str(linux), "--arch", "x64",
                                       "--stub", str(builds.setup_exe("x64")))
                self.assertEqual(built.returncode, 0, built.stderr)
                # Without --stub the Windows build takes setup-x64.exe from beside itself.
                windows = manifest.parent / "windows.exe"
                result = self.windows_kit("build", self.prefix.windows_path(manifest), "-o",
                                          self.prefix.windows_path(windows), "--arch", "x64")
                self.assertEqual(result.returncode, 0, result.stderr)
                # The same summary, but for the time taken and the file written.
                self.assertEqual(_without_times(_same_spelling(result.stdout.decode())),
                                 _without_times(built.stdout.decode().replace(str(linux), str(windows))))
                self.assertEqual(windows.read_bytes(), linux.read_bytes())

                verified = self.windows_kit("verify", self.prefix.windows_path(windows))
                self.assertEqual(verified.returncode, 0, verified.stderr)
                self.assertEqual(_same_spelling(verified.stdout.decode()),
                                 self.linux_kit("verify", str(windows)).stdout.decode())

    def test_refusals_read_the_same(self):
        good = {"source": "files/tool.exe", "kind": "run"}
        cases = {
            "caption too long": [dict(good, caption="\u00e9" * 256)],
            "character outside Windows-1252": [dict(good, caption="\u65e5\u672c")],
            "bad kind": [dict(good, kind="script")],
            "missing source": [dict(good, source="files/absent.exe")],
            "unknown key": [dict(good, colour="blue")],
            "duplicate name": [good, dict(good, source="files/Lisez-moi \u00e9t\u00e9.txt", name="TOOL.EXE")],
            "no items": [],
        }
        for index, (label, items) in enumerate(cases.items()):
            with self.subTest(label):
                manifest = self.manifest(f"r{index}", {"title": "Quorvix"}, items)
                out = manifest.parent / "out.exe"
                linux = self.linux_kit("build", str(manifest), "-o", str(out), "--stub",
                                       str(builds.setup_exe("x64")))
                windows = self.windows_kit("build", self.prefix.windows_path(manifest), "-o",
                                           self.prefix.windows_path(out), "--stub",
                                           self.prefix.windows_path(builds.setup_exe("x64")))
                self.assertEqual(linux.returncode, 1, linux.stderr)
                self.assertEqual(windows.returncode, linux.returncode)
                self.assertEqual(_same_spelling(windows.stderr.decode("utf-8")), linux.stderr.decode("utf-8"))
                self.assertFalse(out.exists())
        # A usage error too.
        self.assertEqual(self.windows_kit("build").returncode, self.linux_kit("build").returncode)


if __name__ == "__main__":
    unittest.main()
