"""The Windows Installer item under Wine: a real MSI package (made with
wixl) installed through msiexec, with the log switch and the update
switch."""
from __future__ import annotations

import shutil
import unittest

from setup_case import SetupCase
from setup_files import DEFAULT_MSI_FOLDER, MSI_FILE_NAME, WELCOME_JPEG, build_msi
from wine.builds import PRODUCT_KEY

LOG_FOLDER = r"C:\ProgramData\Veltrane\Quorvix"


class MsiItemTest(SetupCase):

    @classmethod
    def setUpClass(cls) -> None:
        if not shutil.which("wixl"):
            raise unittest.SkipTest("missing: wixl")
        super().setUpClass()

    def msi_setup(self, **package):
        return self.build([{"source": build_msi(self.folder), "kind": "msi", "parameters": "/qn"}], **package)

    def test_installs_the_msi_package_and_records_the_product_values(self):
        result = self.run_setup(self.msi_setup())
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.texts, ["Done text"])
        self.assertTrue(self.prefix.host_path(DEFAULT_MSI_FOLDER + "\\" + MSI_FILE_NAME).is_file())
        # InstallDir comes from the package; under Wine the setup adds Wine=1.
        self.assertEqual(self.product_values(), {"installdir": DEFAULT_MSI_FOLDER + "\\", "wine": 1})
        self.assertFalse(self.prefix.host_path(LOG_FOLDER + r"\install.log").exists())

    def test_log_switch_has_windows_installer_write_its_log(self):
        # On a machine that never had the application the log's folder does
        # not exist yet: the setup makes it for Windows Installer.
        self.assertFalse(self.prefix.host_path(LOG_FOLDER).exists())
        result = self.run_setup(self.msi_setup(), "/log")
        self.assertEqual(result.exit_code, 0)
        log = self.prefix.host_path(LOG_FOLDER + r"\install.log")
        self.assertTrue(log.is_file(), "no installer log")
        self.assertGreater(log.stat().st_size, 0)
        self.assertTrue(self.prefix.host_path(DEFAULT_MSI_FOLDER + "\\" + MSI_FILE_NAME).is_file())

    def test_update_switch_installs_into_the_recorded_folder_without_welcome_screen(self):
        custom = "C:\\Apps\\Quorvix Custom\\"
        self.prefix.seed_registry("HKLM", PRODUCT_KEY, {"InstallDir": custom})
        # The package has a welcome picture; an update run must not show it
        # (the run would then wait for the welcome screen and time out).
        (self.folder / "welcome.jpg").write_bytes(WELCOME_JPEG)
        setup = self.msi_setup(picture="welcome.jpg")
        result = self.run_setup(setup, "/UPDATE", timeout=120)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.texts, ["Update done text"])
        self.assertTrue(self.prefix.host_path(custom + MSI_FILE_NAME).is_file())
        self.assertFalse(self.prefix.host_path(DEFAULT_MSI_FOLDER).exists())
        self.assertEqual(self.product_values(), {"installdir": custom, "wine": 1})


if __name__ == "__main__":
    unittest.main()
