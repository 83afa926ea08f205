"""The workspace a build leaves: no temporary part after a stop by any
signal, parts of dead builds removed by the next build, a missing output
folder created."""
import os
import signal
import subprocess
import time
import unittest

from setupkit_run import SETUPKIT, CommandTest


class StoppedBuilds(CommandTest):
    def setUp(self):
        super().setUp()
        # Enough data that compressing it takes a while on any machine.
        (self.folder.path / "big.bin").write_bytes(os.urandom(48 * 1024 * 1024))
        self.folder.write("big.toml", '[package]\ntitle = "T"\n[[item]]\nsource = "big.bin"\nkind = "none"\n'
                                      '[[item]]\nsource = "a.txt"\nkind = "none"\n')
        (self.folder.path / "out").mkdir()
        (self.folder.path / "out/setup.exe").write_bytes(b"earlier build")

    def start_and_stop(self, sig: int) -> subprocess.Popen:
        """Starts a build into out/setup.exe and sends `sig` once it has parts on disk."""
        build = subprocess.Popen([SETUPKIT, "build", "big.toml", "-o", "out/setup.exe", "--stub", "stub.exe", "--quiet"],
                                 cwd=self.folder.path, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 120
        while not self.folder.temporaries("out"):
            self.assertIsNone(build.poll(), "the build ended before it wrote a part")
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.02)
        build.send_signal(sig)
        build.wait(timeout=120)
        return build

    def test_each_stop_signal_leaves_no_part_and_the_earlier_output(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                build = self.start_and_stop(sig)
                self.assertEqual(build.returncode, -sig, "ends by the signal itself")
                self.assertEqual(self.folder.temporaries("out"), [])
                self.assertEqual((self.folder.path / "out/setup.exe").read_bytes(), b"earlier build")

    def test_parts_of_a_killed_build_go_with_the_next_build(self):
        build = self.start_and_stop(signal.SIGKILL)
        self.assertEqual(build.returncode, -signal.SIGKILL)
        left = self.folder.temporaries("out")
        self.assertTrue(left, "kill -9 leaves the parts behind")
        # A part of a living process (this test) is not touched; a file that
        # only looks alike neither.
        living = self.folder.path / f"out/.setup.exe.setupkit-{os.getpid()}-part0-0.tmp"
        living.write_bytes(b"x")
        other = self.folder.path / "out/.other.exe.setupkit-1-part0-0.tmp"
        other.write_bytes(b"x")
        run = self.folder.run("build", "ok.toml", "-o", "out/setup.exe", "--stub", "stub.exe", "--quiet")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(self.folder.temporaries("out"), sorted([living.name, other.name]))


class OutputFolder(CommandTest):
    def test_a_missing_folder_is_made_and_a_failed_build_leaves_none(self):
        run = self.folder.run("build", "ok.toml", "-o", "new/deeper/setup.exe", "--stub", "stub.exe", "--quiet")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertTrue((self.folder.path / "new/deeper/setup.exe").is_file())
        run = self.folder.run("build", "ok.toml", "-o", "fresh/setup.exe", "--stub", "missing-stub.exe")
        self.assertEqual(run.returncode, 1)
        self.assertFalse((self.folder.path / "fresh").exists())


if __name__ == "__main__":
    unittest.main()
