"""The builds under test and the setup files made from them: where the
native setupkit, setup.exe and probe.exe are, setupkit manifests written
from dicts, setup files built around the setup.exe under test, and what
the tests and the demo both know of setup.exe (its product key, the
welcome screen's button zones).

Where things are comes from the environment that CTest (or the demo's
run-demo.sh) sets:
  SETUP_E2E_SETUPKIT     the native setupkit
  SETUP_E2E_SETUP_X64    setup.exe of the x86_64 build
  SETUP_E2E_SETUP_X86    setup.exe of the i686 build
  SETUP_E2E_PROBE        probe.exe of the build under test
  SETUP_E2E_ARCH         the build under test, run under Wine: x64 (default) or x86
"""
from __future__ import annotations

import atexit
import os
import re
import shutil
import subprocess
import tempfile
from functools import lru_cache
from pathlib import Path

from wine.host import arch

REPO = Path(__file__).resolve().parents[2]
PRODUCT_KEY = r"Software\Veltrane\Quorvix"



def welcome_zone(name: str) -> tuple[int, int, int, int]:
    """The welcome screen's button zone `name` in picture coordinates, x from,
    y from, x to, y to (bounds included), as the setup itself defines it in
    src/picture/welcome_zones.h; raises when the header holds no such zone."""
    header = REPO / "src" / "picture" / "welcome_zones.h"
    number = r"\s*(-?\d+)\s*"
    found = re.search(rf"\bWelcomeZone\s+{name}\s*\{{{number},{number},{number},{number}\}};", header.read_text())
    if not found:
        raise RuntimeError(f"{header} defines no welcome zone {name}")
    left, top, right, bottom = (int(value) for value in found.groups())
    return left, top, right, bottom


CONFIRM_ZONE = welcome_zone("kConfirmZone")
CANCEL_ZONE = welcome_zone("kCancelZone")


def env_path(name: str) -> Path | None:
    """The path an environment variable names, or None when it is unset."""
    value = os.environ.get(name)
    return Path(value) if value else None


def setupkit() -> Path | None:
    """The package builder, when it was built."""
    path = env_path("SETUP_E2E_SETUPKIT")
    return path if path and path.is_file() else None


def setup_exe(which: str | None = None) -> Path | None:
    """setup.exe of the x64 or x86 Windows build (default: the build under
    test), when it was built."""
    which = which or arch()
    path = env_path("SETUP_E2E_SETUP_X64" if which == "x64" else "SETUP_E2E_SETUP_X86")
    return path if path and path.is_file() else None


def compiled_test_program(env: str, source: str, flags: list[str]) -> Path | None:
    """The test program `source` (in tests/e2e/programs) as the build under
    test made it (the path in environment variable `env`), or compiled here
    with the mingw-w64 compiler and `flags` when the build has none (for
    instance a Windows build configured before the program was added)."""
    path = env_path(env)
    if path and path.is_file():
        return path
    triplet = "x86_64" if arch() == "x64" else "i686"
    compiler = shutil.which(f"{triplet}-w64-mingw32-gcc-win32") or shutil.which(f"{triplet}-w64-mingw32-gcc")
    if not compiler:
        return None
    folder = tempfile.mkdtemp(prefix="qe-program-")
    atexit.register(shutil.rmtree, folder, True)
    out = Path(folder) / (Path(source).stem + ".exe")
    subprocess.run([compiler, "-O2", "-municode", "-static", str(REPO / "tests" / "e2e" / "programs" / source),
                    *flags, "-o", str(out)], check=True)
    return out


@lru_cache(maxsize=None)
def probe_exe() -> Path | None:
    """probe.exe of the build under test, or compiled here from its source."""
    return compiled_test_program("SETUP_E2E_PROBE", "probe.c", ["-mwindows", "-lshell32"])


def missing_inputs() -> list[str]:
    """What the Wine cases need but cannot find."""
    missing = []
    if not setupkit():
        missing.append("setupkit (SETUP_E2E_SETUPKIT)")
    if not setup_exe():
        missing.append(f"{arch()} setup.exe (SETUP_E2E_SETUP_{arch().upper()})")
    if not probe_exe():
        missing.append("probe.exe (SETUP_E2E_PROBE)")
    return missing


def _toml_value(value) -> str:
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    text = str(value).replace("\\", "\\\\").replace('"', '\\"')
    return '"' + "".join(c if ord(c) >= 32 else f"\\u{ord(c):04x}" for c in text) + '"'


def write_manifest(folder: Path, package: dict, items: list[dict]) -> Path:
    """Writes a setupkit manifest: the [package] table and one [[item]] per
    dict (keys as the manifest spells them: source, name, kind, ...)."""
    lines = ["[package]"]
    lines += [f"{key} = {_toml_value(value)}" for key, value in package.items() if not isinstance(value, dict)]
    # A dict value is a table of its own, such as [package.version_info].
    for table, values in ((k, v) for k, v in package.items() if isinstance(v, dict)):
        lines += ["", f"[package.{table}]"]
        lines += [f"{key} = {_toml_value(value)}" for key, value in values.items()]
    for item in items:
        lines += ["", "[[item]]"]
        lines += [f"{key} = {_toml_value(value)}" for key, value in item.items()]
    path = folder / "manifest.toml"
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")
    return path


def build_setup(folder: Path, package: dict, items: list[dict], name: str = "setup-test.exe") -> Path:
    """Builds a setup file with setupkit around the setup.exe under test;
    item sources are taken relative to `folder`."""
    manifest = write_manifest(folder, package, items)
    output = folder / name
    result = subprocess.run([str(setupkit()), "build", str(manifest), "-o", str(output), "--stub",
                             str(setup_exe())], capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"setupkit refused the package: {result.stderr.strip()}")
    return output


def copy_probe(folder: Path, name: str = "probe.exe") -> str:
    """Puts probe.exe into `folder` under `name`; returns the name."""
    shutil.copyfile(probe_exe(), folder / name)
    return name
