"""The files the end-to-end tests run: the built setup.exe, the probe
program, setup files made with setupkit from manifests written at test
time, a small MSI package made with wixl, and deliberately damaged copies.

Where things are comes from the environment that CTest sets:
  SETUP_E2E_SETUPKIT     the native setupkit
  SETUP_E2E_SETUP_X64    setup.exe of the x86_64 build
  SETUP_E2E_SETUP_X86    setup.exe of the i686 build
  SETUP_E2E_PROBE        probe.exe of the build under test
  SETUP_E2E_ARCH         the build under test, run under Wine: x64 (default) or x86
  SETUP_TRAILER_MASK, SETUP_TRAILER_ROTATION   the build's trailer settings
"""
from __future__ import annotations

import atexit
import base64
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from functools import lru_cache
from pathlib import Path

from wine_harness import arch

HERE = Path(__file__).resolve().parent
MARKER = bytes.fromhex("ECE5E027E44C351C")
PRODUCT_KEY = r"Software\Veltrane\Quorvix"
INSTALL_KEY = r"Software\Veltrane\Quorvix\Install"
DEFAULT_MSI_FOLDER = r"C:\Program Files\Veltrane\Quorvix"
MSI_FILE_NAME = "quorvix.txt"

# A 32x16 baseline JPEG for packages that carry a welcome picture.
WELCOME_JPEG = base64.b64decode(
    "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDABQODxIPDRQSEBIXFRQYHjIhHhwcHj0sLiQySUBMS0dA"
    "RkVQWnNiUFVtVkVGZIhlbXd7gYKBTmCNl4x9lnN+gXz/2wBDARUXFx4aHjshITt8U0ZTfHx8fHx8"
    "fHx8fHx8fHx8fHx8fHx8fHx8fHx8fHx8fHx8fHx8fHx8fHx8fHx8fHx8fHz/wAARCAAQACADAREA"
    "AhEBAxEB/8QAFQABAQAAAAAAAAAAAAAAAAAAAAT/xAAUEAEAAAAAAAAAAAAAAAAAAAAA/8QAFQEB"
    "AQAAAAAAAAAAAAAAAAAAAAT/xAAUEQEAAAAAAAAAAAAAAAAAAAAA/9oADAMBAAIRAxEAPwCFakAA"
    "AAAAAf/Z")


# The welcome screen's button zones in picture coordinates (bounds included).
CONFIRM_ZONE = (68, 237, 187, 260)
CANCEL_ZONE = (201, 237, 320, 260)


def welcome_picture(folder: Path, width: int = 400, height: int = 269, name: str = "welcome.jpg") -> str:
    """Draws a baseline JPEG welcome picture with ImageMagick: a pale ground,
    a band at the top and the two buttons drawn exactly on their zones.
    Returns the file name (in `folder`)."""
    convert = shutil.which("convert")
    if convert is None:
        raise unittest.SkipTest("missing: ImageMagick convert")
    (x0, y0, x1, y1), (c0, d0, c1, d1) = CONFIRM_ZONE, CANCEL_ZONE
    subprocess.run([
        convert, "-size", f"{width}x{height}", "gradient:#f4f7fb-#c9d6e8",
        "-fill", "#e8eef8", "-draw", f"rectangle 0,0 {width - 1},24",
        "-fill", "#3a7d44", "-draw", f"rectangle {x0},{y0} {x1},{y1}",
        "-fill", "#9b2d30", "-draw", f"rectangle {c0},{d0} {c1},{d1}",
        "-fill", "white", "-pointsize", "14", "-gravity", "NorthWest",
        "-annotate", f"+{x0 + 44}+{y0 + 4}", "Install", "-annotate", f"+{c0 + 40}+{d0 + 4}", "Cancel",
        "-interlace", "none", "-quality", "92", "-strip", str(folder / name)], check=True, capture_output=True)
    return name


def _env_path(name: str) -> Path | None:
    value = os.environ.get(name)
    return Path(value) if value else None


def setupkit() -> Path | None:
    """The package builder, when it was built."""
    path = _env_path("SETUP_E2E_SETUPKIT")
    return path if path and path.is_file() else None


def slow_payload(folder: Path, files: int = 4, megabytes: int = 32) -> list[str]:
    """Writes random files into `folder` that pack badly and unpack slowly:
    together well over a second even for the block decoder on every
    processor. Several files, so that the builder compresses them side by
    side. Gives their names."""
    names = []
    for n in range(files):
        name = f"slow{n}.bin"
        with open(folder / name, "wb") as f:
            for _ in range(megabytes):
                f.write(os.urandom(1 << 20))
        names.append(name)
    return names


def setup_exe(which: str | None = None) -> Path | None:
    """setup.exe of the x64 or x86 Windows build (default: the build under
    test), when it was built."""
    which = which or arch()
    path = _env_path("SETUP_E2E_SETUP_X64" if which == "x64" else "SETUP_E2E_SETUP_X86")
    return path if path and path.is_file() else None


@lru_cache(maxsize=None)
def probe_exe() -> Path | None:
    """probe.exe of the build under test; compiled here from its source with
    the mingw-w64 compiler when the build has none (for instance a Windows
    build configured before the program was added)."""
    path = _env_path("SETUP_E2E_PROBE")
    if path and path.is_file():
        return path
    triplet = "x86_64" if arch() == "x64" else "i686"
    compiler = shutil.which(f"{triplet}-w64-mingw32-gcc-win32") or shutil.which(f"{triplet}-w64-mingw32-gcc")
    if not compiler:
        return None
    folder = tempfile.mkdtemp(prefix="qe-probe-")
    atexit.register(shutil.rmtree, folder, True)
    out = Path(folder) / "probe.exe"
    subprocess.run([compiler, "-O2", "-municode", "-mwindows", "-static", str(HERE / "programs" / "probe.c"),
                    "-lshell32", "-o", str(out)], check=True)
    return out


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


# ---------------------------------------------------------------------------
# Manifests and setup files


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


def draw_icon(folder: Path, name: str = "product.ico", background: str = "C0392B",
              sizes: str = "16,32,48,256") -> str:
    """Draws an .ico file with the build's own icon drawer (setup.exe's
    design in another colour) into `folder`; returns the file name."""
    drawer = HERE.parent.parent / "src" / "setup" / "win32" / "draw_icon.py"
    subprocess.run([sys.executable, str(drawer), str(folder / name), "--background", background, "--sizes", sizes],
                   check=True, capture_output=True)
    return name


def copy_probe(folder: Path, name: str = "probe.exe") -> str:
    """Puts probe.exe into `folder` under `name`; returns the name."""
    shutil.copyfile(probe_exe(), folder / name)
    return name


_MSI_SOURCE = """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Quorvix" Language="1033" Version="1.0.0" Manufacturer="Veltrane"
           UpgradeCode="7C3E2A51-9B0D-4F6E-8A12-3D4C5B6A7E81">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="data.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="{program_files}">
        <Directory Id="VeltraneFolder" Name="Veltrane">
          <Directory Id="APPLICATIONFOLDER" Name="Quorvix">
            <Component Id="MainFile" Guid="1B2C3D4E-5F60-4718-92A3-B4C5D6E7F809" Win64="{win64}">
              <File Id="AppFile" Name="{file}" Source="{file}" KeyPath="yes"/>
              <RegistryValue Root="HKLM" Key="Software\\Veltrane\\Quorvix" Name="InstallDir"
                             Type="string" Value="[APPLICATIONFOLDER]"/>
            </Component>
          </Directory>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1">
      <ComponentRef Id="MainFile"/>
    </Feature>{sequence}
  </Product>
</Wix>
"""


_RESTART_SEQUENCE = """
    <InstallExecuteSequence>
      <ScheduleReboot After="InstallFinalize"/>
    </InstallExecuteSequence>"""


def build_msi(folder: Path, name: str = "quorvix.msi", restart: bool = False) -> str:
    """Makes an MSI package for the architecture under test (64-bit, or
    32-bit for a win32 prefix) with wixl in `folder`: it installs
    quorvix.txt into APPLICATIONFOLDER (default C:\\Program Files\\Veltrane\\
    Quorvix) and records that folder, with a trailing backslash, as
    "InstallDir" in the product key of its own registry view. With `restart`, the package
    schedules a restart, so msiexec ends with 3010. Returns the file name."""
    work = folder / "msi-src"
    work.mkdir(exist_ok=True)
    (work / MSI_FILE_NAME).write_text("Quorvix test installation\n")
    source = _MSI_SOURCE.replace("{file}", MSI_FILE_NAME).replace("{sequence}", _RESTART_SEQUENCE if restart else "")
    source = source.replace("{program_files}", msi_program_files()).replace("{win64}", "yes" if arch() == "x64" else "no")
    (work / "quorvix.wxs").write_text(source)
    subprocess.run(["wixl", "-a", arch(), "-o", str(folder / name), "quorvix.wxs"], cwd=work, check=True,
                   capture_output=True)
    return name


def msi_program_files() -> str:
    """The MSI folder id of the programs folder for the architecture under
    test (a win32 prefix has no 64-bit one)."""
    return "ProgramFiles64Folder" if arch() == "x64" else "ProgramFilesFolder"


# ---------------------------------------------------------------------------
# Damaged setup files


def _trailer_settings() -> tuple[int, int]:
    return (int(os.environ.get("SETUP_TRAILER_MASK", "5A3C96E1"), 16),
            int(os.environ.get("SETUP_TRAILER_ROTATION", "13")))


def _unmask(word: int) -> int:
    mask, rotation = _trailer_settings()
    v = word ^ mask
    return ((v >> rotation) | (v << (32 - rotation))) & 0xFFFFFFFF


def package_layout(data: bytes, stub_size: int) -> dict[str, int]:
    """Where the parts of a setup file's package lie: files_start (just
    behind the program image), container_start, trailer_start."""
    end = data.rfind(MARKER) + len(MARKER)
    trailer = end - 16
    size = _unmask(struct.unpack_from("<I", data, trailer)[0])
    return {"files_start": stub_size, "container_start": trailer - size, "trailer_start": trailer}


def resettle(path: Path, **settings: str) -> None:
    """Rewrites a setup file in place under other format settings (mask,
    rotation, key, vector), as another vendor's builder would write it."""
    tool = _env_path("SETUP_E2E_RESETTLE")
    if tool is None or not tool.is_file():
        raise unittest.SkipTest("missing: package_resettle")
    args = [str(tool), str(path), str(path)]
    for name, value in settings.items():
        args += ["--" + name, value]
    subprocess.run(args, check=True)


def flip_byte(path: Path, offset: int) -> None:
    """Inverts one byte of a file in place."""
    data = bytearray(path.read_bytes())
    data[offset] ^= 0xFF
    path.write_bytes(bytes(data))
