"""DLLs planted beside the setup file and in the current folder.

A setup file is run from a downloads folder that holds whatever else was
downloaded. Each case puts a DLL of ours (planted.dll, which records every
load in C:\\planted\\loaded.txt) under one system DLL's name beside setup.exe
and into the current folder, and tells Wine to prefer a native copy of that
DLL (WINEDLLOVERRIDES name=n,b: Wine then searches the program's folder and
the current folder first, as Windows does for every DLL outside its
known-DLLs list). The names are those Wine's loader trace (WINEDEBUG=+loaddll)
shows the setup loading, or the system loading on its behalf, over a run
through every window; the setup loads them from the system folder at
start-up, and the list it loads is the one planted here.
"""
from __future__ import annotations

import os
import re
import shutil
import unittest
from pathlib import Path

from demo import sample_package
from demo.walk import Walk
from setup_case import SetupCase

REPO = Path(__file__).resolve().parents[2]
LOADED_LOG = r"C:\planted\loaded.txt"
# The DLLs the setup loads from the system folder at start-up: loaded later
# by the setup itself (WinINet, the common controls) or by the system for it
# (the theme engine when the first window opens, the network and COM DLLs
# that Wine's own DLLs import), they are never taken from the planted copies.
PRELOAD_LIST = REPO / "src" / "platform" / "win32" / "preloaded_dlls.cpp"
KEPT_OUT = tuple(re.findall(r'L"([A-Za-z0-9_]+)\.dll"', PRELOAD_LIST.read_text(encoding="utf-8")))
# Loaded by Wine's own system DLLs while the process starts (advapi32 imports
# version, sechost and ucrtbase; shell32 imports shcore and shlwapi; user32
# imports imm32 and win32u's zlib1), before the program's first instruction.
LOADED_BEFORE_THE_PROGRAM = ("version", "sechost", "ucrtbase", "zlib1", "shcore", "shlwapi", "imm32")


def _program(variable: str) -> Path | None:
    value = os.environ.get(variable)
    return Path(value) if value and Path(value).is_file() else None


class PlantedDllTest(SetupCase):

    @classmethod
    def setUpClass(cls) -> None:
        super().setUpClass()
        cls.planted = _program("SETUP_E2E_PLANTED")
        cls.idle = _program("SETUP_E2E_IDLE")
        if not cls.planted or not cls.idle:
            raise unittest.SkipTest("missing: planted.dll or idle.exe (SETUP_E2E_PLANTED, SETUP_E2E_IDLE)")

    def plant(self, program: Path, *names: str) -> tuple[Path, Path]:
        """`program` copied into a downloads folder with each `name`.dll
        beside it, and a current folder holding them too."""
        tag = names[0] if len(names) == 1 else "all"
        downloads = self.folder / f"downloads-{tag}"
        current = self.folder / f"current-{tag}"
        for folder in (downloads, current):
            folder.mkdir()
            for name in names:
                shutil.copyfile(self.planted, folder / f"{name}.dll")
        target = downloads / program.name
        shutil.copyfile(program, target)
        return target, current

    def loaded(self) -> list[str]:
        log = self.prefix.host_path(LOADED_LOG)
        return log.read_text(encoding="utf-8").splitlines() if log.exists() else []

    def test_planted_dlls_are_never_loaded_and_the_setup_installs(self):
        setup = self.build([{"source": self.probe(), "kind": "run", "parameters": "installed"}])
        for name in KEPT_OUT:
            with self.subTest(dll=name):
                self.renew_prefix()
                program, current = self.plant(setup, name)
                result = self.prefix.run(program, cwd=current, overrides=f"{name}=n,b")
                self.assertEqual(self.loaded(), [], f"planted {name}.dll was loaded")
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(result.texts, ["Done text"])
                self.assertEqual(self.probe_runs(), [("probe.exe", "installed")])

    def test_no_planted_dll_is_loaded_in_a_run_through_every_window(self):
        # The demo's sample: welcome screen, Install Options, a Windows
        # Installer package through msiexec, the splitter's installer, copies,
        # the download dialog with the plug-in tool, and the closing box;
        # every DLL of the list planted at once.
        splitter = os.environ.get("SETUP_DEMO_SPLITTER")
        if not splitter or not Path(splitter).is_file():
            self.skipTest("missing: the splitter's stand-in (SETUP_DEMO_SPLITTER)")
        setup = sample_package.build(self.folder / "sample", Path(splitter))
        program, current = self.plant(setup, *KEPT_OUT)
        walk = Walk(self.prefix, self.folder / "screenshots")
        (self.folder / "screenshots").mkdir()
        result = self.prefix.run(program, cwd=current, answers=walk.on_box, interact=walk, timeout=300,
                                 overrides=",".join(KEPT_OUT) + "=n,b")
        self.assertEqual(self.loaded(), [], "planted DLLs were loaded")
        self.assertEqual(result.exit_code, 0, walk.steps)
        self.assertEqual(result.texts, [sample_package.PACKAGE["done_text"]])
        self.assertTrue(any("downloads: pressed Download" in step for step in walk.steps), walk.steps)

    def test_wine_loads_some_dlls_before_the_first_instruction_of_any_program(self):
        # idle.exe imports what setup.exe imports and returns at once: what
        # Wine loads for it, no program could have kept out.
        for name in LOADED_BEFORE_THE_PROGRAM:
            with self.subTest(dll=name):
                self.renew_prefix()
                program, current = self.plant(self.idle, name)
                self.prefix.run(program, cwd=current, overrides=f"{name}=n,b")
                self.assertEqual([Path(p.replace("\\", "/")).name.lower() for p in self.loaded()],
                                 [f"{name}.dll"])


if __name__ == "__main__":
    unittest.main()
