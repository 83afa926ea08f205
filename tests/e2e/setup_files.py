"""The test-only files of the end-to-end tests: a welcome picture, a slow
payload, an icon, the tests' small MSI package (made with wixl, see
wine.msi) and deliberately damaged setup files. The builds under test and
setup files made from them are in wine.builds.

Set by CTest beside wine.builds' settings:
  SETUP_E2E_RESETTLE     package_resettle, which rewrites a setup file
  SETUP_TRAILER_MASK, SETUP_TRAILER_ROTATION   the build's trailer settings
"""
from __future__ import annotations

import base64
import os
import shutil
import struct
import subprocess
import sys
import unittest
from pathlib import Path

from wine import msi
from wine.builds import CANCEL_ZONE, CONFIRM_ZONE, REPO, env_path

MARKER = bytes.fromhex("ECE5E027E44C351C")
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


# In front of a setup's command line (`confine`): the setup runs on one
# processor.
ONE_PROCESSOR = ["taskset", "-c", "0"]


def slow_payload(folder: Path, files: int = 4, megabytes: int = 32) -> list[str]:
    """Writes random files into `folder` that pack badly and unpack slowly:
    together several seconds for the block decoder on one processor (run
    the setup with confine=ONE_PROCESSOR: on two processors of today the
    decoder is done in well under a second). Several files, so that the
    builder compresses them side by side. Gives their names."""
    names = []
    for n in range(files):
        name = f"slow{n}.bin"
        with open(folder / name, "wb") as f:
            for _ in range(megabytes):
                f.write(os.urandom(1 << 20))
        names.append(name)
    return names


def draw_icon(folder: Path, name: str = "product.ico", background: str = "C0392B",
              sizes: str = "16,32,48,256") -> str:
    """Draws an .ico file with the build's own icon drawer (setup.exe's
    design in another colour) into `folder`; returns the file name."""
    drawer = REPO / "src" / "setup" / "win32" / "draw_icon.py"
    subprocess.run([sys.executable, str(drawer), str(folder / name), "--background", background, "--sizes", sizes],
                   check=True, capture_output=True)
    return name


# The tests' package: one file and the install folder in the product key.
_MSI_COMPONENT = msi.Component("MainFile", "1B2C3D4E-5F60-4718-92A3-B4C5D6E7F809", (("AppFile", MSI_FILE_NAME),),
                               (msi.INSTALL_DIR_VALUE,))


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
    msi.build(work, folder / name, "1.0.0", "7C3E2A51-9B0D-4F6E-8A12-3D4C5B6A7E81", [_MSI_COMPONENT], restart)
    return name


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
    tool = env_path("SETUP_E2E_RESETTLE")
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
