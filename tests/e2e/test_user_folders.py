"""Real users' names and folders under Wine. The Windows user (and so the
profile folder) follows the Unix user name (USER); the user's temporary
folder is the user's TEMP in the registry. Each case has a prefix of its
own and installs as in a plain prefix: the program item, the MSI package
through msiexec with its log, the copies, the registry values, the setup's
log, the plug-in tool's command line from the download dialog, and nothing
left in either temporary folder. Every run under Wine has administrator
rights, so the private folder is made in the Windows temporary folder, and
the log names the user's temporary folder, as it is, as the one not used.

Cases: a profile whose name holds characters outside Windows-1252 and a
space, with the setup file started from a download folder of such a name;
a user's temporary folder path of more than 200 characters (an unelevated
run, which Wine cannot give, would unpack into it, a packed file's path
passing MAX_PATH; the unit tests cover that); and an update run whose
recorded install folder (passed to the MSI package, which records it
again) lies under such a path."""
from __future__ import annotations

import dataclasses
import re
import shutil
import time
import unittest
from pathlib import Path

from setup_case import PRIVATE_FOLDER, WINDOWS_TEMP, SetupCase
from setup_files import MSI_FILE_NAME, build_msi
from wine import builds, screen

SETTINGS_KEY = r"Software\Veltrane\Quorvix\Settings"
LOG_FOLDER = r"C:\ProgramData\Veltrane\Quorvix"
DEFAULT_FOLDER = "C:\\Program Files\\Veltrane\\Quorvix\\"
# A packed file whose unpacked path passes MAX_PATH in the long case.
LONG_NAME = "Quorvix Wiedergabe-Einstellungen f\u00fcr alle Benutzer dieses Computers.txt"


@dataclasses.dataclass(frozen=True)
class Case:
    name: str
    user: str
    temp: str = ""            # below the profile; empty: AppData\Local\Temp
    downloads: str = "Downloads"  # below the profile: where the setup file is started
    install_dir: str = ""     # recorded before an update run; empty: a plain run


CASES = (
    Case("profile outside Windows-1252", user="Zo\u00eb \u0141ukasz",
         downloads="Downloads\\\u00c5sa \u0414\u043c\u0438\u0442\u0440\u0438\u0439 \u5c71\u7530 downloads"),
    Case("temporary folder over 200 characters", user="\u0414\u043c\u0438\u0442\u0440\u0438\u0439 \u5c71\u7530",
         temp="AppData\\Local\\Temp\\" + "\\".join(
             ["\u0412\u0440\u0435\u043c\u0435\u043d\u043d\u044b\u0435 \u0444\u0430\u0439\u043b\u044b "
              f"Zo\u00eb \u0141ukasz {i}" for i in range(6)]),
         downloads="Downloads\\Neuer Ordner \u5c71\u7530"),
    Case("install folder outside Windows-1252", user="\u00c5sa \u0141ukasz",
         install_dir="C:\\Program Files\\Veltrane\\Quorvix f\u00fcr Zo\u00eb \u0414\u043c\u0438\u0442\u0440\u0438\u0439"
                     " \u5c71\u7530\\"),
)


class UserFolderTest(SetupCase):

    @classmethod
    def setUpClass(cls) -> None:
        if not shutil.which("wixl"):
            raise unittest.SkipTest("missing: wixl")
        super().setUpClass()
        missing = screen.missing_tools()
        if missing:
            raise unittest.SkipTest("missing: " + ", ".join(missing))

    def setup_file(self) -> Path:
        (self.folder / "readme.txt").write_text("readme for everyone")
        (self.folder / "long.txt").write_text("long name, long path")
        items = [
            {"source": self.probe(), "kind": "run", "parameters": "item", "abort_on_failure": True},
            {"source": build_msi(self.folder), "kind": "msi", "parameters": "/qn", "abort_on_failure": True},
            {"source": "readme.txt", "kind": "copy", "parameters": r"[APPDATAFOLDER]\Veltrane\Quorvix"},
            {"source": "long.txt", "name": LONG_NAME, "kind": "copy-keep",
             "parameters": r"[APPDATAFOLDER]\Veltrane\Quorvix"},
        ]
        return self.build(items)

    def prepare(self, case: Case) -> tuple[str, str, str]:
        """Makes the prefix's user, temporary folder, download folder and
        install folder; returns the Windows paths of the profile, the
        temporary folder and the setup file."""
        self.prefix.environment.update(USER=case.user, LOGNAME=case.user)
        profile = f"C:\\users\\{case.user}"
        temp = profile + "\\" + (case.temp or r"AppData\Local\Temp")
        self.prefix.host_path(temp).mkdir(parents=True)
        self.prefix.seed_registry("HKCU", "Environment", {"TEMP": temp, "TMP": temp})
        self.prefix.user_temp = self.prefix.host_path(temp)
        install_dir = case.install_dir or DEFAULT_FOLDER
        folder = self.prefix.host_path(install_dir)
        folder.mkdir(parents=True, exist_ok=True)
        builds.copy_probe(folder, "SetupPlugins.exe")
        if case.install_dir:
            self.prefix.seed_registry("HKLM", builds.PRODUCT_KEY, {"InstallDir": case.install_dir})
        self.prefix.seed_registry("HKCU", SETTINGS_KEY, {"Language": "ENG"})
        setup = f"{profile}\\{case.downloads}\\Quorvix Setup.exe"
        self.prefix.host_path(setup).parent.mkdir(parents=True)
        shutil.copyfile(self.setup_file(), self.prefix.host_path(setup))
        return profile, temp, setup

    def tick_two_downloads(self, process) -> None:
        window = screen.find_window(self.prefix.screen, "Download", process=process, timeout=120)
        screen.send_keys(self.prefix.screen, window, "space", "Down", "space")
        time.sleep(0.3)
        screen.send_keys(self.prefix.screen, window, "Return")

    def test_any_user_name_and_folder(self):
        for case in CASES:
            with self.subTest(case=case.name):
                self.renew_prefix()
                self.check_installs(case)

    def check_installs(self, case: Case) -> None:
        profile, temp, setup = self.prepare(case)
        if case.temp:
            self.assertGreater(len(temp), 200)
        switches = ["/LOG", "/UPDATE"] if case.install_dir else ["/LOG"]
        before = self._temp_entries()
        result = self.prefix.run(setup, switches, interact=self.tick_two_downloads,
                                 cwd=self.prefix.host_path(setup).parent)
        log = self.prefix.host_path(LOG_FOLDER + r"\setup.log").read_text(encoding="utf-8")
        self.assertEqual((result.exit_code, result.texts),
                         (0, ["Update done text" if case.install_dir else "Done text"]), log)
        self.assertEqual(sorted(self._temp_entries() - before), [], "left in a temporary folder")
        # The private folder in the Windows temporary folder, not in `temp`,
        # which the log names as it is.
        self.assertRegex(log, re.escape('The run has administrator rights: the private folder is made in the Windows '
                                        'temporary folder "') + "(?i:" + re.escape(WINDOWS_TEMP) + r")\\"
                         + re.escape(f'", which only administrators can change, not in the user\'s temporary folder '
                                     f'"{temp}\\", which the user\'s programs can'))
        self.assertNotIn(f"{temp}\\QvxSetup-", log)

        # The program item, started from the private folder, and the
        # plug-in tool (both the probe, with one log).
        runs = self.prefix.host_path(r"C:\probe\log.txt").read_text(encoding="utf-8").splitlines()
        items = [line for line in runs if "SetupPlugins.exe" not in line]
        self.assertEqual(len(items), 1, runs)
        self.assertRegex(items[0], '^"' + PRIVATE_FOLDER + re.escape('\\probe.exe" item') + "$")
        # Windows Installer: its command line and log, the package installed
        # into the (recorded) folder, which it records in turn.
        install_dir = case.install_dir or DEFAULT_FOLDER
        update = f' /qb APPLICATIONFOLDER="{install_dir}"' if case.install_dir else ""
        self.assertRegex(log, 'Starting: msiexec /i "' + PRIVATE_FOLDER
                         + re.escape(f'\\quorvix.msi"{update} /L*V "{LOG_FOLDER}\\install.log" /qn'))
        self.assertGreater(self.prefix.host_path(LOG_FOLDER + r"\install.log").stat().st_size, 0)
        self.assertTrue(self.prefix.host_path(install_dir + MSI_FILE_NAME).is_file())
        self.assertEqual(self.product_values(), {"installdir": install_dir, "language": "ENG", "wine": 1})
        # The copies, into the user's roaming folder under the profile.
        roaming = self.prefix.host_path(profile + r"\AppData\Roaming\Veltrane\Quorvix")
        self.assertEqual((roaming / "readme.txt").read_text(), "readme for everyone")
        self.assertEqual((roaming / LONG_NAME).read_text(), "long name, long path")
        # The plug-in tool, from the install folder, and the values it leaves.
        tool = f'"{install_dir}SetupPlugins.exe" '
        plugin = [line for line in runs if "SetupPlugins.exe" in line]
        self.assertEqual(plugin, [tool + "lavfiltersc.kvf LAVFilters", tool + "tsmuxerc.kvf tsMuxeR"])
        settings = self.prefix.user_registry().spelled_values(SETTINGS_KEY)
        self.assertEqual(settings.get("TSMuxer_Path"), install_dir + "tsmuxer\\tsMuxeR.exe")
        self.assertEqual(settings.get("Default_AudioFilter"), "LAV Audio Decoder")
        # The setup's log names the folders as they are.
        self.assertRegex(log, 'Unpacked 4 files into "' + PRIVATE_FOLDER)
        self.assertIn(f'{LONG_NAME}", kind 4 (copy, keep an existing file): copied to "{profile}\\AppData\\Roaming'
                      f'\\Veltrane\\Quorvix\\{LONG_NAME}"', log)
        self.assertIn("Result: installed; exit code 0", log)


if __name__ == "__main__":
    unittest.main()
