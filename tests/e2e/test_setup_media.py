"""The setup file as the setup reads it under Wine: a setup file cut short
under a running setup (as when its network share or USB stick goes away;
Linux would report a mapped read of it as a bus error, which Wine turns
into an in-page error) ends the run as a damaged setup file, with 1620 in
quiet mode, a log line saying what failed and nothing left in the temporary
folders; and, with SETUP_E2E_LARGE=1, a stored package close to the format's
2 GiB limit installs (run on the i686 build under the emulated 32-bit Wine,
whose address space the file no longer has to fit into)."""
from __future__ import annotations

import os
import time
import unittest

from setup_case import SetupCase
from wine import host

LOG = r"C:\ProgramData\Veltrane\Quorvix\setup.log"


def linux_status(code: int) -> int:
    """The exit status Linux reports for a Windows exit code."""
    return code % 256


class SetupMediaTest(SetupCase):

    def random_file(self, name: str, size: int) -> str:
        """A file of `size` random bytes in the work folder, written a piece at a time."""
        piece = 64 << 20
        with open(self.folder / name, "wb") as f:
            for done in range(0, size, piece):
                f.write(os.urandom(min(piece, size - done)))
        return name

    def test_a_setup_file_cut_short_while_unpacking_is_a_damaged_file(self):
        items = [{"source": self.probe(), "kind": "run", "parameters": "first"},
                 {"source": self.random_file("big.bin", 400 << 20), "kind": "none"}]
        setup = self.build(items, pack_mode="stored")
        (self.folder / "big.bin").unlink()
        temp = self.windows_temp()   # where the private folder is made (the run is elevated)
        before = set(temp.iterdir())

        def cut_once_unpacking(process) -> None:
            # As soon as the private folder appears, the file behind its
            # first megabyte goes away.
            deadline = time.monotonic() + 120
            while not any(p.name.startswith("QvxSetup-") for p in temp.iterdir()):
                if process.poll() is not None or time.monotonic() > deadline:
                    raise AssertionError("unpacking never started")
                time.sleep(0.002)
            os.truncate(setup, 1 << 20)

        result = self.run_setup(setup, "/QUIET", "/LOG", interact=cut_once_unpacking)
        self.assertEqual(result.exit_code, linux_status(1620))
        self.assertEqual(result.texts, [])
        self.assertNotIn("Unhandled", result.stderr)
        log = self.prefix.host_path(LOG).read_text(encoding="utf-8")
        self.assertRegex(log, r"Unpacking stopped, the setup file could not be read: Cannot read file \".*"
                              r"setup-test\.exe\" at offset \d+: .* \(error 38\)")
        self.assertIn("Unpacked files deleted", log)
        self.assertNotIn("Item 1", log)
        self.assertIn("Result: no usable package; exit code 1620", log)
        self.assertEqual(self.probe_runs(), [])
        self.assertEqual(set(temp.iterdir()), before)

    @unittest.skipUnless(os.environ.get("SETUP_E2E_LARGE") == "1", "set SETUP_E2E_LARGE=1 (writes about 4 GB)")
    def test_a_stored_package_near_the_limit_installs(self):
        target = r"C:\Large"
        size = 1900 << 20
        items = [{"source": self.random_file("large.bin", size), "kind": "copy", "parameters": target},
                 {"source": self.probe(), "kind": "run", "parameters": "after"}]
        setup = self.build(items, pack_mode="stored")
        (self.folder / "large.bin").unlink()
        self.prefix.host_path(target).mkdir(parents=True, exist_ok=True)
        started = time.monotonic()
        result = self.run_setup(setup, "/QUIET", "/LOG", timeout=3600)
        seconds = time.monotonic() - started
        print(f"\n{host.arch()}: setup file of {setup.stat().st_size} bytes installed in {seconds:.0f} s", flush=True)
        log = self.prefix.host_path(LOG).read_text(encoding="utf-8")
        self.assertEqual(result.exit_code, 0, log)
        self.assertEqual(self.prefix.host_path(target + r"\large.bin").stat().st_size, size)
        self.assertEqual(self.probe_runs(), [("probe.exe", "after")])


if __name__ == "__main__":
    unittest.main()
