"""The builder given hostile trees and secrets: environment values never shown,
a dependency file that real GNU make and Ninja read back as written (or a
refused path, before make could run it), links out of a file set, folder names
that would lead a copy target elsewhere, and manifests that run commands."""
import json
import os
import shutil
import subprocess
import time
import unittest
from pathlib import Path

from setupkit_run import SETUPKIT, CommandTest

SECRET = "hunter2-S3CRET"


def codes(diagnostics: list) -> list:
    return [d["code"] for d in diagnostics]


class Secrets(CommandTest):
    def run_with_secret(self, *args: str) -> subprocess.CompletedProcess:
        env = dict(os.environ, PFX_PASSWORD=SECRET)
        return subprocess.run([SETUPKIT, *args], cwd=self.folder.path, capture_output=True, text=True, env=env,
                              timeout=300)

    def test_environment_values_appear_by_name_only(self):
        f = self.folder
        f.write("s.toml", '[defines]\nPASS = "${env:PFX_PASSWORD}"\n'
                          '[package]\ntitle = "T ${PASS}"\n[[item]]\nsource = "a.txt"\nkind = "none"\n')
        f.write("bad.toml", '[package]\ntitle = "T"\nversion = "${env:PFX_PASSWORD}"\n'
                            '[[item]]\nsource = "a.txt"\nkind = "none"\nparameters = "${PASS}"\n'
                            '[defines]\nPASS = "--password ${env:PFX_PASSWORD}"\n')
        f.write("sign.toml", '[package]\ntitle = "T"\n[build]\nsign = "false --password ${env:PFX_PASSWORD} {in}"\n'
                             '[[item]]\nsource = "a.txt"\nkind = "none"\n')
        for manifest, ok in (("s.toml", True), ("bad.toml", False), ("sign.toml", False)):
            for extra in ((), ("--json",)):
                run = self.run_with_secret("build", manifest, "-o", "x.exe", "--stub", "stub.exe", *extra)
                self.assertEqual(run.returncode == 0, ok, run.stderr)
                self.assertNotIn(SECRET, run.stdout + run.stderr, (manifest, extra))
                if ok and not extra:
                    self.assertIn("Defines:    PASS=${env:PFX_PASSWORD}, env:PFX_PASSWORD\n", run.stdout)
                if ok and extra:
                    self.assertEqual(json.loads(run.stdout)["result"]["defines"],
                                     ["PASS=${env:PFX_PASSWORD}", "env:PFX_PASSWORD"])
                if manifest == "bad.toml" and extra:
                    messages = " ".join(d["message"] for d in json.loads(run.stdout)["errors"])
                    self.assertIn('version "${env:PFX_PASSWORD}" is not', messages)


class Depfile(CommandTest):
    """The dependency file read by the real make and Ninja."""

    def setUp(self):
        super().setUp()
        for tool in ("make", "ninja"):
            if not shutil.which(tool):
                self.skipTest(f"{tool} is not installed")
        self.root = self.folder.path.resolve()
        (self.root / "tree/my folder").mkdir(parents=True)
        (self.root / "tree/my folder/in a folder with blanks.txt").write_text("c")
        (self.root / "tree/odd ~+@,!{}(%) name.txt").write_text("o")
        self.folder.write("set.toml", '[package]\ntitle = "T"\n[[item]]\nsource = "tree"\nkind = "none"\n')
        self.command = f"{SETUPKIT} build {self.root}/set.toml -o $out --stub {self.root}/stub.exe --quiet --depfile"

    def make(self) -> str:
        (self.root / "Makefile").write_text(
            f"{self.root}/m.exe:\n\t{self.command.replace('$out', '$@')} {self.root}/m.d\n-include m.d\n")
        return subprocess.run(["make", "-C", str(self.root)], capture_output=True, text=True, timeout=300)

    def ninja(self) -> str:
        (self.root / "build.ninja").write_text(
            f"rule setup\n  command = {self.command} $out.d\n  depfile = $out.d\n  deps = gcc\n"
            f"build n.exe: setup\n")
        return subprocess.run(["ninja", "-C", str(self.root)], capture_output=True, text=True, timeout=300)

    def test_make_and_ninja_rebuild_on_a_change_and_only_then(self):
        for build, built in ((self.make, "set.toml -o"), (self.ninja, "[1/1]")):
            first = build()
            self.assertEqual(first.returncode, 0, first.stdout + first.stderr)
            again = build()
            self.assertEqual(again.returncode, 0, again.stdout + again.stderr)
            self.assertNotIn(built, again.stdout, f"{build.__name__} rebuilt without a change")
            for changed in ("tree/my folder/in a folder with blanks.txt", "tree/odd ~+@,!{}(%) name.txt", "stub.exe"):
                time.sleep(0.02)
                os.utime(self.root / changed, None)
                self.assertIn(built, build().stdout, f"{build.__name__} missed a change of {changed}")

    def test_a_path_make_would_run_is_refused_before_building(self):
        (self.root / "tree/z;touch${IFS}PWNED").write_text("payload")
        first = self.make()
        self.assertNotEqual(first.returncode, 0)
        self.assertIn("depfile: the path ", first.stderr)
        self.assertIn("z;touch${IFS}PWNED holds ';'", first.stderr)
        self.assertFalse((self.root / "m.exe").exists())
        self.assertFalse((self.root / "m.d").exists())
        self.make()
        self.assertFalse((self.root / "PWNED").exists())
        doc = self.outcome("build", "set.toml", "-o", "j.exe", "--stub", "stub.exe", "--depfile", "j.d")
        self.assertEqual(codes(doc["errors"]), ["depfile-path"])

    def test_names_make_ninja_or_cmake_would_misread_are_refused(self):
        # A folder "d:" made Ninja rebuild every time and the Makefile
        # generator fail for good; '#' and '$' are misread by CMake's DEPFILE.
        for name in ("d:/x.txt", "a#1.txt", "cost$HOME.txt", "Copy (2)/x.txt"):
            with self.subTest(name=name):
                path = self.root / "tree" / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text("x")
                doc = self.outcome("build", "set.toml", "-o", "j.exe", "--stub", "stub.exe", "--depfile", "j.d")
                self.assertEqual(codes(doc["errors"]), ["depfile-path"], doc)
                self.assertIn(str(self.root / "tree" / name.split("/")[0]), doc["errors"][0]["message"])
                self.assertFalse((self.root / "j.exe").exists())
                path.unlink()
                if path.parent != self.root / "tree":
                    path.parent.rmdir()


class TreesAndCommands(CommandTest):
    def test_a_link_out_of_the_set_is_refused(self):
        f = self.folder
        (f.path / "payload").mkdir()
        (f.path / "secret").mkdir()
        (f.path / "secret/id_rsa").write_text("KEY")
        (f.path / "payload/readme.txt").write_text("r")
        (f.path / "payload/leak.txt").symlink_to("../secret/id_rsa")
        f.write("p.toml", '[package]\ntitle = "T"\n[[item]]\nsource = "payload/"\nkind = "none"\n')
        doc = self.outcome("build", "p.toml", "-o", "p.exe", "--stub", "stub.exe")
        self.assertEqual(codes(doc["errors"]), ["manifest-file-set"])
        self.assertIn("leak.txt points outside the file set's folder", doc["errors"][0]["message"])
        self.assertFalse((f.path / "p.exe").exists())

    def test_a_folder_name_cannot_lead_a_copy_target_elsewhere(self):
        f = self.folder
        evil = "x\\..\\..\\..\\..\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"
        (f.path / "payload" / evil).mkdir(parents=True)
        (f.path / "payload" / evil / "run.cmd").write_text("@echo pwned")
        f.write("p.toml", '[package]\ntitle = "T"\n[[item]]\nsource = "payload/"\nkind = "copy"\n'
                          'parameters = "[APPDATAFOLDER]\\\\Quorvix\\\\{dir}"\n')
        doc = self.outcome("build", "p.toml", "-o", "p.exe", "--stub", "stub.exe")
        self.assertFalse(doc["ok"])
        self.assertIn(f'{{dir}} would hold the folder "{evil}"', doc["errors"][0]["message"])

    def test_no_manifest_commands_refuses_a_manifest_signer(self):
        f = self.folder
        f.write("s.toml", '[package]\ntitle = "T"\n[build]\nsign = "sh -c \'touch RAN\'"\n'
                          '[[item]]\nsource = "a.txt"\nkind = "none"\n')
        doc = self.outcome("build", "s.toml", "-o", "s.exe", "--stub", "stub.exe", "--no-manifest-commands")
        self.assertEqual(codes(doc["errors"]), ["manifest-command"])
        self.assertFalse((f.path / "RAN").exists())
        self.assertFalse((f.path / "s.exe").exists())
        doc = self.outcome("build", "s.toml", "-o", "s.exe", "--stub", "stub.exe", "--no-manifest-commands",
                           "--no-sign")
        self.assertTrue(doc["ok"], doc)
        self.assertFalse((f.path / "RAN").exists())


if __name__ == "__main__":
    unittest.main()
