"""The host side of a Wine run: which Windows architecture is under test,
where Wine's loader and server are, which host tools are missing, and the
cache folder that keeps the template prefixes.

The architecture comes from SETUP_E2E_ARCH: "x64" (the default) runs the
64-bit Wine, "x86" the 32-bit Wine under qemu-i386 emulation through the
wrapper that scripts/install-wine32.sh makes (its folder in
SETUP_E2E_WINE32, or the script's default cache folder), in win32 prefixes.
"""
from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path


class HarnessError(Exception):
    """Wine, Xvfb or xdotool is missing or misbehaved."""


def _find_tool(*names: str) -> str | None:
    for name in names:
        if os.path.isabs(name):
            if os.access(name, os.X_OK):
                return name
        else:
            found = shutil.which(name)
            if found:
                return found
    return None


def arch() -> str:
    """The Windows architecture under test: "x64" or "x86" (SETUP_E2E_ARCH)."""
    value = os.environ.get("SETUP_E2E_ARCH") or "x64"
    if value not in ("x64", "x86"):
        raise HarnessError(f"SETUP_E2E_ARCH must be x64 or x86, not {value!r}")
    return value


def time_scale() -> float:
    """How much longer than under the 64-bit Wine things may take: a Wine
    process under emulation takes two to five times as long."""
    return 4.0 if arch() == "x86" else 1.0


def cache_root() -> Path:
    """The dependency cache folder (SETUP_DEPS_CACHE, by default
    ~/.cache/quorvix-setup-deps) shared with the Windows libraries' build."""
    base = os.environ.get("SETUP_DEPS_CACHE") or os.path.join(os.path.expanduser("~"), ".cache",
                                                              "quorvix-setup-deps")
    return Path(base)


def _wine32_folder() -> Path:
    """The folder of the emulated 32-bit Wine's wrapper (wine, wineserver)."""
    folder = os.environ.get("SETUP_E2E_WINE32")
    return Path(folder) if folder else cache_root() / "wine32" / "wrapper" / "lib" / "wine"


def wine_loader() -> str | None:
    """Path of the Wine loader for the architecture under test, or None."""
    if arch() == "x86":
        return _find_tool(str(_wine32_folder() / "wine"))
    return _find_tool("wine64", "/usr/lib/wine/wine64", "/usr/lib64/wine/wine64")


def wineserver() -> str | None:
    """Path of the Wine server matching the loader, or None."""
    if arch() == "x86":
        return _find_tool(str(_wine32_folder() / "wineserver"))
    return _find_tool("wineserver64", "/usr/lib/wine/wineserver64", "wineserver", "/usr/lib/wine/wineserver")


def missing_tools() -> list[str]:
    """Names of the host tools a Wine run needs that are not installed."""
    missing = []
    if not wine_loader():
        missing.append("32-bit Wine under qemu-i386 (scripts/install-wine32.sh)" if arch() == "x86" else "wine64")
    if not wineserver():
        missing.append("wineserver")
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            missing.append(tool)
    return missing


def wine_version() -> str:
    """Wine's version text, e.g. "wine-8.0 (Debian 8.0~repack-4)"."""
    out = subprocess.run([wine_loader(), "--version"], capture_output=True, text=True,
                         env=dict(os.environ, WINEDEBUG="-all"), timeout=60)
    return out.stdout.strip() or "unknown"
