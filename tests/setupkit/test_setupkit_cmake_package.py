"""The CMake package: `cmake --install` of this build into a prefix, then
the example project under tools/setupkit/examples/cmake configured against
it, built, and rebuilt only when a file the setup file is made of changes."""
import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from setupkit_run import SOURCE_ROOT

CMAKE = os.environ.get("SETUPKIT_CMAKE", "cmake")
BUILD_DIR = os.environ.get("SETUPKIT_BUILD_DIR", "")


def run(*args, cwd=None) -> subprocess.CompletedProcess:
    done = subprocess.run(list(args), cwd=cwd, capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        raise AssertionError(f"{args} failed:\n{done.stdout}\n{done.stderr}")
    return done


def touch(path: Path) -> None:
    time.sleep(1.1)  # clear of a coarse file system time resolution
    os.utime(path, None)


class CMakePackage(unittest.TestCase):
    def setUp(self):
        build = Path(BUILD_DIR)
        if not BUILD_DIR or not (build / "tools/setupkit/setup-x86.exe").is_file():
            self.skipTest("needs the native build with the i686 stub beside setupkit")
        if not shutil.which("ninja"):
            self.skipTest("needs ninja")
        self._dir = tempfile.TemporaryDirectory(prefix="setupkit-cmake-")
        self.addCleanup(self._dir.cleanup)
        self.root = Path(self._dir.name)
        self.prefix = self.root / "prefix"
        run(CMAKE, "--install", str(build), "--prefix", str(self.prefix), "--component", "setupkit")

    def test_install_layout(self):
        for part in ("bin/setupkit", "lib/setupkit/setup-x86.exe", "lib/cmake/setupkit/setupkitConfig.cmake",
                     "lib/cmake/setupkit/setupkitConfigVersion.cmake", "share/man/man1/setupkit.1",
                     "share/doc/setupkit/docs/diagnostics.md", "share/doc/setupkit/docs/manifest.md"):
            self.assertTrue((self.prefix / part).is_file(), part)

    def test_example_builds_and_rebuilds_only_when_an_input_changes(self):
        source = self.root / "example"
        shutil.copytree(SOURCE_ROOT / "tools/setupkit/examples/cmake", source)
        build = self.root / "example-build"
        run(CMAKE, "-S", str(source), "-B", str(build), "-G", "Ninja", f"-DCMAKE_PREFIX_PATH={self.prefix}")
        setup = build / "Quorvix-Setup.exe"

        def build_once() -> bool:
            """Builds; true when the setup file was made again."""
            before = setup.stat().st_mtime_ns if setup.exists() else None
            out = run(CMAKE, "--build", str(build)).stdout
            ran = "Building setup file" in out
            self.assertEqual(ran, setup.stat().st_mtime_ns != before, out)
            return ran

        self.assertTrue(build_once(), "first build")
        run(str(self.prefix / "bin/setupkit"), "verify", str(setup))
        # The project's version reached the manifest's ${VERSION} through DEFINES.
        header = json.loads(run(str(self.prefix / "bin/setupkit"), "inspect", str(setup), "--json").stdout)
        header = header["result"]["header"]
        self.assertEqual((header["VersionMajor"], header["VersionMinor"], header["VersionBuild"]), (1, 4, 2))
        self.assertFalse(build_once(), "nothing touched")
        touch(source / "payload/readme.txt")
        self.assertTrue(build_once(), "a source touched")
        self.assertFalse(build_once(), "nothing touched")
        touch(source / "setup.toml")
        self.assertTrue(build_once(), "the manifest touched")
        touch(source / "CMakeLists.txt")  # reconfigures, but the setup file's inputs are the same
        self.assertFalse(build_once(), "only the project touched")

    def test_environment_values_and_hostile_names_with_both_generators(self):
        # ENV makes a changed environment value rebuild the setup file; names
        # with blanks and other plain characters in a file set neither break
        # the Makefile generator nor make Ninja rebuild forever, and a folder
        # "d:" is refused with its name instead.
        source = self.root / "env-example"
        shutil.copytree(SOURCE_ROOT / "tools/setupkit/examples/cmake", source)
        (source / "payload/my folder").mkdir()
        (source / "payload/my folder/a b~+@,!(x).txt").write_text("odd")
        (source / "setup.toml").write_text(
            '[package]\ntitle = "Quorvix build ${env:BUILD_NUMBER}"\n'
            '[[item]]\nsource = "payload/"\nkind = "none"\n')
        lists = (source / "CMakeLists.txt").read_text().replace("DEFINES VERSION=${PROJECT_VERSION}",
                                                                "ENV BUILD_NUMBER")
        (source / "CMakeLists.txt").write_text(lists)
        for generator in ("Ninja", "Unix Makefiles"):
            if generator == "Unix Makefiles" and not shutil.which("make"):
                continue
            build = self.root / f"env-build-{generator.split()[0]}"
            setup = build / "Quorvix-Setup.exe"
            run(CMAKE, "-S", str(source), "-B", str(build), "-G", generator, f"-DCMAKE_PREFIX_PATH={self.prefix}")

            def build_with(number: str) -> bool:
                before = setup.stat().st_mtime_ns if setup.exists() else None
                env = dict(os.environ, BUILD_NUMBER=number)
                done = subprocess.run([CMAKE, "--build", str(build)], capture_output=True, text=True, env=env,
                                      timeout=300)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                return setup.stat().st_mtime_ns != before

            def title() -> str:
                doc = json.loads(run(str(self.prefix / "bin/setupkit"), "inspect", str(setup), "--json").stdout)
                return doc["result"]["header"]["Title"]

            self.assertTrue(build_with("977"), generator)
            self.assertEqual(title(), "Quorvix build 977")
            self.assertFalse(build_with("977"), f"{generator}: nothing changed")
            time.sleep(1.1)
            self.assertTrue(build_with("978"), f"{generator}: BUILD_NUMBER changed")
            self.assertEqual(title(), "Quorvix build 978")
            self.assertFalse(build_with("978"), f"{generator}: nothing changed")
            touch(source / "payload/my folder/a b~+@,!(x).txt")
            self.assertTrue(build_with("978"), f"{generator}: a file with blanks touched")
            # Only a salt and a digest of the values are kept, never a value
            # (the digest's hex digits may hold "978" by chance).
            self.assertRegex((build / "Quorvix-Setup.exe.env").read_text(), r"\A[A-Za-z0-9+/=_-]+ [0-9a-f]{64}\n\Z")
            (source / "payload/d:").mkdir()
            (source / "payload/d:/x.txt").write_text("x")
            done = subprocess.run([CMAKE, "--build", str(build)], capture_output=True, text=True, timeout=300,
                                  env=dict(os.environ, BUILD_NUMBER="978"))
            self.assertNotEqual(done.returncode, 0)
            self.assertIn(f"depfile: the path {source}/payload/d:", done.stdout + done.stderr)
            shutil.rmtree(source / "payload/d:")


class InstallWithoutStubs(unittest.TestCase):
    def test_an_install_without_a_stub_fails_naming_it(self):
        # This build's install rules, with the stubs looked for in an empty
        # folder: the install (and so cpack) must fail, not leave lib/setupkit empty.
        rules = Path(BUILD_DIR) / "tools/setupkit/cmake_install.cmake"
        if not BUILD_DIR or not rules.is_file():
            self.skipTest("needs the native build")
        with tempfile.TemporaryDirectory(prefix="setupkit-nostub-") as tmp:
            text = rules.read_text().replace(str(rules.parent) + "/setup-", f"{tmp}/empty/setup-")
            (Path(tmp) / "rules.cmake").write_text(text)
            done = subprocess.run([CMAKE, f"-DCMAKE_INSTALL_PREFIX={tmp}/prefix", "-DCMAKE_INSTALL_COMPONENT=setupkit",
                                   "-P", f"{tmp}/rules.cmake"], capture_output=True, text=True, timeout=120)
            self.assertNotEqual(done.returncode, 0, done.stdout)
            self.assertIn(f"setupkit: the x86 setup stub {tmp}/empty/setup-x86.exe is missing", " ".join(done.stderr.split()))
            self.assertIn("cmake --preset builder", " ".join(done.stderr.split()))
            self.assertFalse((Path(tmp) / "prefix/lib/setupkit").exists())


class BuildJobs(unittest.TestCase):
    def test_builds_take_their_number_of_jobs_from_the_environment(self):
        # A fixed "jobs" in a build preset (or -j2 in the libraries' build)
        # would override CMAKE_BUILD_PARALLEL_LEVEL.
        presets = json.loads((SOURCE_ROOT / "CMakePresets.json").read_text())
        self.assertEqual([p["name"] for p in presets["buildPresets"] if "jobs" in p], [])
        self.assertIn("builder", [p["name"] for p in presets["configurePresets"]])
        script = (SOURCE_ROOT / "scripts/build-windows-deps.sh").read_text()
        self.assertNotRegex(script, r"-j ?[0-9]")
        self.assertIn('-j "${CMAKE_BUILD_PARALLEL_LEVEL:-2}"', script)


if __name__ == "__main__":
    unittest.main()
