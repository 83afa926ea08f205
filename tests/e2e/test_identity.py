"""The setup file's identity under Wine: a setup file built with the
manifest's icon and version information shows them to Windows as Explorer
reads them (GetFileVersionInfoW, ExtractIconExW, by identity_reader.exe), and
still installs; a setup file built without them shows setup.exe's own icon
and version information."""
from __future__ import annotations

import os
import unittest
from pathlib import Path

import setup_files
from setup_case import SetupCase

READER_LOG = r"C:\identity\log.txt"
VERSION_INFO = {"company": "Veltrane Test Company", "product": "Quorvix Test Product",
                "description": "Quorvix Test Setup \u2013 \u00e9dition", "copyright": "\u00a9 2026 Veltrane"}


def identity_reader() -> Path | None:
    value = os.environ.get("SETUP_E2E_IDENTITY_READER")
    return Path(value) if value and Path(value).is_file() else None


class IdentityTest(SetupCase):

    @classmethod
    def setUpClass(cls) -> None:
        super().setUpClass()
        if identity_reader() is None:
            raise unittest.SkipTest("missing: identity_reader.exe (SETUP_E2E_IDENTITY_READER)")

    def read_identity(self, setup: Path) -> dict[str, str]:
        """What Windows reports of the file: one entry per line of the reader's log."""
        log = self.prefix.host_path(READER_LOG)
        if log.exists():
            log.unlink()
        result = self.prefix.run(identity_reader(), [self.prefix.windows_path(setup), READER_LOG])
        self.assertEqual(result.exit_code, 0, result.stderr[-2000:])
        facts = {}
        for line in log.read_text(encoding="utf-8").splitlines():
            key, sep, value = line.partition("=")
            if not sep:
                key, _, value = line.partition(" ")
            facts[key] = value
        return facts

    def test_stamped_setup_shows_its_icon_and_version_and_still_installs(self):
        icon = setup_files.draw_icon(self.folder)
        setup = self.build([{"source": self.probe(), "kind": "run", "parameters": "installed"}],
                           version="4.2.17", icon=icon, version_info=VERSION_INFO)
        facts = self.read_identity(setup)
        print("stamped:", facts, flush=True)
        self.assertEqual(facts["FixedFileVersion"], "4.2.17.0")
        self.assertEqual(facts["FixedProductVersion"], "4.2.17.0")
        self.assertEqual(facts["CompanyName"], VERSION_INFO["company"])
        self.assertEqual(facts["ProductName"], VERSION_INFO["product"])
        self.assertEqual(facts["FileDescription"], VERSION_INFO["description"])
        self.assertEqual(facts["LegalCopyright"], VERSION_INFO["copyright"])
        self.assertEqual(facts["FileVersion"], "4.2.17")
        self.assertEqual(facts["Icons"], "1")
        self.assertEqual(facts["Large"], "32x32")
        self.assertEqual(facts["Small"], "16x16")

        result = self.run_setup(setup)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.texts, ["Done text"])
        self.assertEqual(self.probe_runs(), [("probe.exe", "installed")])

    def test_plain_setup_shows_setup_exes_own_identity(self):
        setup = self.build([{"source": self.probe(), "kind": "run"}], version="4.2.17")
        facts = self.read_identity(setup)
        print("plain:", facts, flush=True)
        self.assertEqual(facts["CompanyName"], "Veltrane")
        self.assertEqual(facts["FileDescription"], "Quorvix Setup")
        self.assertEqual(facts["FixedFileVersion"], "1.0.0.0")
        self.assertEqual(facts["Icons"], "1")
        self.assertEqual(facts["Large"], "32x32")


if __name__ == "__main__":
    unittest.main()
