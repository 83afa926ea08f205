"""Program items under Wine: run order, the command line each program gets,
exit codes with and without abort-on-failure, the closing texts, and the
Haali splitter's installer item."""
from __future__ import annotations

import unittest

from setup_case import SetupCase
from setup_files import INSTALL_KEY
from wine.builds import PRODUCT_KEY

HAALI_KEY = r"SOFTWARE\HaaliMkx"
HAALI_SERVER_KEY = r"SOFTWARE\Classes\CLSID\{55DA30FC-F16B-49FC-BAA5-AE59FC65F82D}\InprocServer32"


class ProgramItemTest(SetupCase):

    def test_items_run_by_order_with_their_parameters_as_stored(self):
        # Table positions 0..3 carry orders 2, 0, 2, 1: the run sequence is
        # positions 1, 3, 0, 2. A failing item without abort-on-failure does
        # not stop the run. Parameters reach the program exactly as stored:
        # quotes, doubled blanks, no placeholder or variable expansion, and
        # empty parameters leave one blank behind the program path.
        items = [
            {"source": self.probe("p0.exe"), "kind": "run", "order": 2,
             "parameters": 'a  "b c" [APPDATAFOLDER] %TEMP%'},
            {"source": self.probe("p1.exe"), "kind": "run", "order": 0, "parameters": "exit=1"},
            {"source": self.probe("p2.exe"), "kind": "run", "order": 2, "parameters": ""},
            {"source": self.probe("p3.exe"), "kind": "run", "order": 1, "parameters": "exit=0 x=\u00e9"},
        ]
        result = self.run_setup(self.build(items))
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(self.probe_runs(), [
            ("p1.exe", "exit=1"),
            ("p3.exe", "exit=0 x=\u00e9"),
            ("p0.exe", 'a  "b c" [APPDATAFOLDER] %TEMP%'),
            ("p2.exe", ""),
        ])
        self.assertEqual(result.texts, ["Done text"])
        # Without a recorded InstallDir the setup records nothing under Wine
        # and never creates InstallDir.
        self.assertEqual(self.product_values(), {})

    def test_abort_on_failure_stops_the_run_with_the_failure_text(self):
        items = [
            {"source": self.probe("first.exe"), "kind": "run", "order": 0, "parameters": "exit=0"},
            {"source": self.probe("fails.exe"), "kind": "run", "order": 1, "parameters": "exit=4",
             "abort_on_failure": True},
            {"source": self.probe("later.exe"), "kind": "run", "order": 2, "parameters": "exit=0"},
        ]
        setup = self.build(items)
        for switches, text in (((), "Fail text"), (("/UPDATE",), "Update fail text")):
            with self.subTest(switches=switches):
                self.prefix.host_path(r"C:\probe\log.txt").unlink(missing_ok=True)
                # An empty InstallDir would be filled in after a successful run.
                self.prefix.seed_registry("HKLM", PRODUCT_KEY, {"InstallDir": ""})
                result = self.run_setup(setup, *switches)
                self.assertEqual(result.exit_code, 0)
                self.assertEqual([name for name, _ in self.probe_runs()], ["first.exe", "fails.exe"])
                self.assertEqual(result.texts, [text])
                self.assertEqual(self.product_values(), {"installdir": ""})

    def test_empty_install_dir_gets_the_default_folder_under_wine(self):
        self.prefix.seed_registry("HKLM", PRODUCT_KEY, {"InstallDir": ""})
        result = self.run_setup(self.build([{"source": self.probe(), "kind": "run"}], done_text=""))
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.texts, [], "an empty done text shows no box")
        default = "C:\\Program Files\\Veltrane\\Quorvix\\"
        self.assertEqual(self.product_values(), {"installdir": default, "wine": 1})
        self.assertEqual(self.prefix.user_registry().get(INSTALL_KEY, "Path"), default)


class SplitterItemTest(SetupCase):

    def _install_splitter(self, folder: str) -> None:
        files = self.prefix.host_path(folder)
        files.mkdir(parents=True)
        (files / "splitter.ax").write_bytes(b"ax")
        (files / "ts.dll").write_bytes(b"dll")
        self.prefix.seed_registry("HKLM", HAALI_SERVER_KEY, {"": folder + r"\splitter.ax"})

    def test_splitter_installer_runs_only_when_needed_and_its_folder_is_recorded(self):
        # (file name, HaaliMkx Install_Dir or None, splitter files present,
        #  NoHaaliInstall or None, exit code, runs, HaaliInstall_Dir or None)
        cases = [
            ("matroskasplitter.exe", None, False, None, 0, True, ""),
            ("MatroskaSplitter.EXE", r"C:\Haali\Mkx", False, 0, 0, True, r"C:\Haali\Mkx"),
            ("matroskasplitter.exe", None, False, 1, 0, False, None),
            ("matroskasplitter.exe", r"C:\Haali\Mkx", True, None, 0, False, None),
            ("matroskasplitter.exe", None, False, None, 5, True, None),
        ]
        for number, (name, install_dir, files, suppressed, code, runs, recorded) in enumerate(cases):
            with self.subTest(name=name, install_dir=install_dir, files=files, suppressed=suppressed, code=code):
                if number:
                    self.renew_prefix()
                if install_dir is not None:
                    self.prefix.seed_registry("HKLM", HAALI_KEY, {"Install_Dir": install_dir})
                if files:
                    self._install_splitter(install_dir)
                if suppressed is not None:
                    self.prefix.seed_registry("HKCU", INSTALL_KEY, {"NoHaaliInstall": suppressed})
                items = [
                    {"source": self.probe(name), "kind": "run", "parameters": f"/S exit={code}"},
                    {"source": self.probe("after.exe"), "kind": "run"},
                ]
                result = self.run_setup(self.build(items))
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(self.probe_runs(),
                                 ([(name, f"/S exit={code}")] if runs else []) + [("after.exe", "")])
                self.assertEqual(result.texts, ["Done text"])
                self.assertEqual(self.product_values().get("haaliinstall_dir"), recorded)


if __name__ == "__main__":
    unittest.main()
