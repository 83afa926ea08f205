"""File sets under Wine: a folder and a glob expanded by setupkit into one
copy item per file, each landing where its {dir} target says, with the
version given to the build by --define."""
from __future__ import annotations

import json
import subprocess
import unittest

from setup_case import SetupCase
from wine import builds

MANIFEST = r'''
[defines]
VERSION = "0.0.0"

[package]
title = "Quorvix ${VERSION}"
version = "${VERSION}"
done_text = "Done text"
fail_text = "Fail text"

[[item]]
source = "product/data/"
kind = "copy"
parameters = "[COMMONAPPDATAFOLDER]\\Veltrane\\Sets\\{dir}"

[[item]]
source = "product/plugins/**/*.dll"
kind = "copy-keep"
parameters = "[APPDATAFOLDER]\\Veltrane\\Plugins\\{dir}\\bin"

[[item]]
source = "probe.exe"
kind = "run"
parameters = "after"
'''

# The product's files, relative to the manifest's folder.
DATA = {
    "product/data/presets.ini": "presets",
    "product/data/skins/dark/theme.xml": "dark",
    "product/data/skins/light/theme-light.xml": "light",
    "product/data/\u00e9t\u00e9 notes.txt": "notes",
    "product/data/empty.bin": "",
    "product/plugins/a.dll": "plugin a",
    "product/plugins/codecs/b.dll": "plugin b",
    "product/plugins/readme.txt": "not a dll",
}


class FileSetTest(SetupCase):

    def test_folder_and_glob_sets_land_where_their_targets_say(self):
        for name, text in DATA.items():
            path = self.folder / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        self.probe()
        manifest = self.folder / "setup.toml"
        manifest.write_text(MANIFEST, encoding="utf-8")
        setup = self.folder / "setup-sets.exe"
        built = subprocess.run([str(builds.setupkit()), "build", str(manifest), "-o", str(setup), "--stub",
                                str(builds.setup_exe()), "--define", "VERSION=3.2.1", "--json",
                                "--warnings-as-errors"], capture_output=True, text=True)
        self.assertEqual(built.returncode, 0, built.stderr)
        summary = json.loads(built.stdout)["result"]
        self.assertEqual(summary["defines"], ["VERSION=3.2.1"])
        # Sorted by path relative to each set's base, byte by byte.
        self.assertEqual([(f["item"], f["source"]) for f in summary["files"]], [
            (1, "product/data/empty.bin"), (1, "product/data/presets.ini"),
            (1, "product/data/skins/dark/theme.xml"), (1, "product/data/skins/light/theme-light.xml"),
            (1, "product/data/\u00e9t\u00e9 notes.txt"),
            (2, "product/plugins/a.dll"), (2, "product/plugins/codecs/b.dll"), (3, "probe.exe")])

        result = self.run_setup(setup)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.texts, ["Done text"])
        shared = self.prefix.host_path(r"C:\ProgramData\Veltrane\Sets")
        roaming = self.prefix.user_folder / "AppData" / "Roaming" / "Veltrane" / "Plugins"
        expected = {
            shared / "presets.ini": "presets",
            shared / "skins" / "dark" / "theme.xml": "dark",
            shared / "skins" / "light" / "theme-light.xml": "light",
            shared / "\u00e9t\u00e9 notes.txt": "notes",
            shared / "empty.bin": "",
            roaming / "bin" / "a.dll": "plugin a",
            roaming / "codecs" / "bin" / "b.dll": "plugin b",
        }
        for path, text in expected.items():
            with self.subTest(path=str(path)):
                self.assertEqual(path.read_text(encoding="utf-8"), text)
        landed = {p for root in (shared, roaming) for p in root.rglob("*") if p.is_file()}
        self.assertEqual(landed, set(expected))
        self.assertEqual(self.probe_runs(), [("probe.exe", "after")])

        inspected = subprocess.run([str(builds.setupkit()), "inspect", "--json", str(setup)],
                                   capture_output=True, text=True)
        header = json.loads(inspected.stdout)["result"]["header"]
        self.assertEqual((header["VersionMajor"], header["VersionMinor"], header["VersionBuild"]), (3, 2, 1))
        self.assertEqual(header["Title"], "Quorvix 3.2.1")


if __name__ == "__main__":
    unittest.main()
