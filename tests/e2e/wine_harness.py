"""Runs Windows programs under Wine for the end-to-end tests.

The architecture comes from SETUP_E2E_ARCH: "x64" (the default) runs the
64-bit Wine, "x86" the 32-bit Wine under qemu-i386 emulation through the
wrapper that scripts/install-wine32.sh makes (its folder in
SETUP_E2E_WINE32, or the script's default cache folder), in win32 prefixes.

One template Wine prefix per architecture is prepared once (and cached across test runs);
every test gets a fresh copy of it. One virtual X screen (Xvfb) serves the
whole test process. A run reads the program's stderr as it comes: every
message box that Wine traces is recorded and dismissed with xdotool, with a
scripted answer for Yes/No questions. After the run the prefix's wineserver
is ended, so the registry files on disk are current and can be read.

Standard library only.
"""
from __future__ import annotations

import atexit
import contextlib
import ctypes
import dataclasses
import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

DLL_OVERRIDES = "mscoree,mshtml=;winedbg.exe=d;winemenubuilder.exe=d"
RUN_DEBUG = "-all,err+all,+msgbox"
# Folders that wineboot links to the real home folder.
_SHELL_FOLDERS = ("Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos", "Templates")
# Wine's own program files: identical in every prefix and never written by a
# test, so prefix copies hard-link them instead of copying 600 MB each time.
_SHARED_SUFFIXES = (".dll", ".exe", ".drv", ".sys", ".ocx", ".acm", ".cpl", ".ax", ".tlb", ".ds", ".com")
_MSGBOX_LINE = re.compile(r'trace:msgbox:MSGBOX_OnInit L"(.*)$')
# Wine's X driver could not talk to the X server: user32 fell back to its
# null driver (every window creation fails), or the connection broke.
_DISPLAY_LOST = re.compile(r"nodrv_CreateWindow|X connection to \S+ broken")


class HarnessError(Exception):
    """Wine, Xvfb or xdotool is missing or misbehaved."""


class DisplayLost(HarnessError):
    """Wine lost its connection to the virtual screen during a run (its X
    driver failed to start), so the run says nothing about the program."""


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


def _wine32_folder() -> Path:
    """The folder of the emulated 32-bit Wine's wrapper (wine, wineserver)."""
    folder = os.environ.get("SETUP_E2E_WINE32")
    return Path(folder) if folder else _cache_root() / "wine32" / "wrapper" / "lib" / "wine"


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


# ---------------------------------------------------------------------------
# Virtual screen


def _end_with_parent() -> None:
    """In a child before exec: have the kernel end it when the test process
    dies, so a killed test run leaves no Xvfb behind."""
    with contextlib.suppress(OSError, AttributeError):
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class VirtualScreen:
    """One Xvfb server on a free display number, ended when the process ends."""

    _instance: "VirtualScreen | None" = None

    def __init__(self) -> None:
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True, preexec_fn=_end_with_parent)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip().isdigit():
            self.process.kill()
            raise HarnessError("Xvfb did not report a display number")
        self.display = ":" + number.decode().strip()
        atexit.register(self.stop)

    @classmethod
    def shared(cls) -> "VirtualScreen":
        """The process's one screen, started on first use."""
        if cls._instance is None:
            cls._instance = VirtualScreen()
        return cls._instance

    def stop(self) -> None:
        """Ends the Xvfb server."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()

    def xdotool(self, *args: str) -> subprocess.CompletedProcess:
        """Runs xdotool against this screen."""
        return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20,
                              env=dict(os.environ, DISPLAY=self.display))


# ---------------------------------------------------------------------------
# Registry files


def _unescape_reg(text: str) -> str:
    """Undoes Wine's escaping of names and string data in its .reg files."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\" or i + 1 >= len(text):
            out.append(c)
            i += 1
            continue
        n = text[i + 1]
        if n == "x":
            m = re.match(r"[0-9a-fA-F]{1,4}", text[i + 2:])
            if m:
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
                continue
        if n in "01234567":
            m = re.match(r"[0-7]{1,3}", text[i + 1:])
            out.append(chr(int(m.group(0), 8)))
            i += 1 + len(m.group(0))
            continue
        out.append({"n": "\n", "r": "\r", "t": "\t", "a": "\a", "b": "\b", "f": "\f", "v": "\v",
                    "e": "\x1b"}.get(n, n))
        i += 2
    return "".join(out)


def _escape_reg(text: str) -> str:
    return text.replace("\\", "\\\\").replace('"', '\\"')


def _split_quoted(text: str) -> tuple[str, str]:
    """Splits '"abc\\"d"rest' into the unescaped 'abc"d' and 'rest'."""
    assert text.startswith('"')
    i = 1
    while i < len(text):
        if text[i] == "\\":
            i += 2
            continue
        if text[i] == '"':
            return _unescape_reg(text[1:i]), text[i + 1:]
        i += 1
    raise ValueError("unterminated text in registry file: " + text)


def _parse_reg_data(data: str):
    if data.startswith('"'):
        return _split_quoted(data)[0]
    if data.startswith("str(2):") or data.startswith("str(7):"):
        return _split_quoted(data[7:])[0]
    if data.startswith("dword:"):
        return int(data[6:], 16)
    m = re.match(r"hex(\([0-9a-f]+\))?:(.*)$", data)
    if m:
        hexes = m.group(2).replace(",", " ").split()
        return bytes(int(h, 16) for h in hexes)
    return data


class RegistryFile:
    """One of Wine's registry files (system.reg: the local machine hive,
    user.reg: the current user's hive), read into a case-insensitive map."""

    def __init__(self, path: Path) -> None:
        self.keys: dict[str, dict[str, object]] = {}
        self.names: dict[str, dict[str, str]] = {}   # lower-cased -> as stored
        current: dict[str, object] | None = None
        pending = ""
        for raw in path.read_text(encoding="utf-8", errors="replace").splitlines():
            line = pending + raw.strip() if pending else raw
            if line.endswith("\\") and re.search(r"=hex(\([0-9a-f]+\))?:", line):
                pending = line[:-1]
                continue
            pending = ""
            if line.startswith("["):
                end = line.rfind("]")
                name = _unescape_reg(line[1:end])
                current = self.keys.setdefault(name.lower(), {})
                spelled = self.names.setdefault(name.lower(), {})
            elif current is not None and line.startswith('"'):
                name, rest = _split_quoted(line)
                current[name.lower()] = _parse_reg_data(rest[1:])
                spelled[name.lower()] = name
            elif current is not None and line.startswith("@="):
                current[""] = _parse_reg_data(line[2:])

    @staticmethod
    def _norm(key: str) -> str:
        return key.strip("\\").lower()

    def has_key(self, key: str) -> bool:
        """Whether the key exists (path relative to the hive, any case)."""
        return self._norm(key) in self.keys

    def values(self, key: str) -> dict[str, object]:
        """All values of a key by lower-cased name; empty when it is absent."""
        return self.keys.get(self._norm(key), {})

    def spelled_values(self, key: str) -> dict[str, object]:
        """All values of a key by their names as stored."""
        spelled = self.names.get(self._norm(key), {})
        return {spelled.get(name, name): value for name, value in self.values(key).items()}

    def get(self, key: str, name: str, default=None):
        """One value: str for strings, int for 32-bit integers, bytes else."""
        return self.values(key).get(name.lower(), default)


# ---------------------------------------------------------------------------
# Template prefix


def _cache_root() -> Path:
    base = os.environ.get("SETUP_DEPS_CACHE") or os.path.join(os.path.expanduser("~"), ".cache",
                                                              "quorvix-setup-deps")
    return Path(base)


def _wine_env(prefix: Path, tmpdir: Path, display: str, debug: str) -> dict[str, str]:
    env = dict(os.environ)
    for name in ("WINEARCH", "WINELOADER", "WINESERVER", "WINEDLLPATH"):
        env.pop(name, None)
    env.update(WINEPREFIX=str(prefix), TMPDIR=str(tmpdir), DISPLAY=display, WINEDEBUG=debug,
               WINEDLLOVERRIDES=DLL_OVERRIDES, LC_ALL="C.UTF-8")
    if arch() == "x86":
        env["WINEARCH"] = "win32"
    return env


def _short_workdir(tag: str) -> Path:
    """A new folder with a short path: Wine's server socket lives under the
    TMPDIR inside it, and socket paths are limited in length."""
    base = os.environ.get("SETUP_E2E_WORKDIR", "/tmp")
    folder = Path(tempfile.mkdtemp(prefix=tag, dir=base))
    if len(str(folder / "t")) > 40:
        raise HarnessError(f"work folder path too long for Wine's server socket: {folder}")
    return folder


def _kill_prefix_processes(prefix: Path) -> None:
    """Ends every process whose environment names this prefix, by pid."""
    needle = b"WINEPREFIX=" + str(prefix).encode() + b"\0"
    me = os.getpid()
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == me:
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                environ = f.read() + b"\0"
        except OSError:
            continue
        if needle in environ or environ.startswith(needle):
            with contextlib.suppress(OSError):
                os.kill(int(entry), signal.SIGKILL)


def _stop_wineserver(env: dict[str, str]) -> None:
    with contextlib.suppress(subprocess.TimeoutExpired):
        subprocess.run([wineserver(), "-k"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)
    # wineserver -k returns before the server has written the registry;
    # -w waits until it is gone.
    with contextlib.suppress(subprocess.TimeoutExpired):
        subprocess.run([wineserver(), "-w"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)
    _kill_prefix_processes(Path(env["WINEPREFIX"]))


def _build_template(target: Path, display: str) -> None:
    work = _short_workdir("qt-")
    prefix = work / "p"
    tmpdir = work / "t"
    tmpdir.mkdir()
    env = _wine_env(prefix, tmpdir, display, "-all")
    try:
        subprocess.run([wine_loader(), "wineboot", "--init"], env=env, check=True, timeout=900,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([wineserver(), "-w"], env=env, timeout=900)
        subprocess.run([wine_loader(), "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed",
                        "/d", "N", "/f"], env=env, check=True, timeout=600,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _stop_wineserver(env)
        users = prefix / "drive_c" / "users"
        for user in users.iterdir():
            for name in _SHELL_FOLDERS:
                folder = user / name
                if folder.is_symlink():
                    folder.unlink()
                folder.mkdir(exist_ok=True)
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.rmtree(target, ignore_errors=True)
        shutil.move(str(prefix), str(target))
    finally:
        _stop_wineserver(env)
        shutil.rmtree(work, ignore_errors=True)


def template_prefix() -> Path:
    """The ready template prefix, made on first use and then kept in the
    cache folder (one per Wine version and architecture)."""
    tag = re.sub(r"[^A-Za-z0-9.]+", "-", wine_version()).strip("-")
    if arch() == "x86":
        tag = "win32-" + tag
    root = _cache_root()
    root.mkdir(parents=True, exist_ok=True)
    target = root / f"wine-template-{tag}"
    ready = target / ".e2e-ready"
    if ready.exists():
        return target
    with open(root / f"wine-template-{tag}.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not ready.exists():
            _build_template(target, VirtualScreen.shared().display)
            ready.touch()
    return target


def _copy_prefix(source: Path, target: Path) -> None:
    if os.environ.get("SETUP_E2E_FULL_COPY"):
        subprocess.run(["cp", "-a", str(source), str(target)], check=True)
        return
    windows = source / "drive_c" / "windows"

    def copy(src: str, dst: str) -> None:
        if src.lower().endswith(_SHARED_SUFFIXES) and Path(src).is_relative_to(windows):
            os.link(src, dst)
        else:
            shutil.copy2(src, dst)

    shutil.copytree(source, target, symlinks=True, copy_function=copy,
                    ignore=shutil.ignore_patterns(".e2e-ready"))


# ---------------------------------------------------------------------------
# Runs


@dataclasses.dataclass
class MessageBox:
    """One message box the program showed."""
    text: str
    truncated: bool = False   # Wine cuts long texts in its trace
    answer: str = ""          # the keys sent to close it


@dataclasses.dataclass
class RunResult:
    """What a run left behind."""
    exit_code: int
    boxes: list[MessageBox]
    stderr: str
    seconds: float

    @property
    def texts(self) -> list[str]:
        """The texts of the message boxes, in order."""
        return [box.text for box in self.boxes]


def _decode_trace_text(rest: str) -> tuple[str, bool]:
    """Decodes Wine's debugstr_w text (the part after L")."""
    truncated = rest.endswith('"...')
    body = rest[:-4] if truncated else rest[:-1] if rest.endswith('"') else rest
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c == "\\" and i + 1 < len(body):
            n = body[i + 1]
            if n in "nrt\\\"'":
                out.append({"n": "\n", "r": "\r", "t": "\t"}.get(n, n))
                i += 2
                continue
            m = re.match(r"[0-9a-fA-F]{4}", body[i + 1:])
            if m:
                out.append(chr(int(m.group(0), 16)))
                i += 5
                continue
        out.append(c)
        i += 1
    return "".join(out), truncated


def _raise_when_display_lost(program, lines: list[str]) -> None:
    """Raises DisplayLost when Wine's stderr shows that its X driver lost
    the screen."""
    lost = [line for line in lines if _DISPLAY_LOST.search(line)]
    if lost:
        raise DisplayLost(f"{program}: Wine lost its X connection: {lost[0]}\nstderr:\n" + "\n".join(lines[-40:]))


def once_more_when_display_lost(attempt, renew, name: str):
    """Returns attempt(); when that raises DisplayLost, says so on stderr,
    calls renew() (a fresh prefix) and tries again: once under the 64-bit
    Wine, twice under the emulated 32-bit Wine, where the loss is seen now
    and then, twice in a row once. Every other error, and a DisplayLost on
    the last try, passes on: a lost X connection is told by the X driver's
    own lines on stderr, never by anything the setup does."""
    retries = 2 if arch() == "x86" else 1
    for retry in range(retries + 1):
        try:
            return attempt()
        except DisplayLost as error:
            if retry == retries:
                raise
            first = str(error).splitlines()[0]
            print(f"\n{name}: {first}\n{name}: running it once more in a fresh prefix", file=sys.stderr, flush=True)
            renew()
    raise AssertionError("unreachable")


class Prefix:
    """A fresh Wine prefix copied from the template; remove it with close()
    (or use it as a context manager)."""

    def __init__(self) -> None:
        self.screen = VirtualScreen.shared()
        self.work = _short_workdir("qe-")
        self.path = self.work / "p"
        self.tmpdir = self.work / "t"
        self.tmpdir.mkdir()
        _copy_prefix(template_prefix(), self.path)
        self.drive_c = self.path / "drive_c"
        users = [u for u in (self.drive_c / "users").iterdir() if u.name.lower() != "public"]
        self.user_folder = users[0]
        self.user_temp = self.user_folder / "Temp"
        self.user_temp.mkdir(exist_ok=True)
        # Added to the environment of every Wine program in the prefix (such
        # as USER, which names the Windows user and the profile folder).
        self.environment: dict[str, str] = {}

    def __enter__(self) -> "Prefix":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def env(self, debug: str = RUN_DEBUG) -> dict[str, str]:
        """The environment for Wine programs in this prefix."""
        return {**_wine_env(self.path, self.tmpdir, self.screen.display, debug), **self.environment}

    def close(self) -> None:
        """Ends the prefix's processes and removes it."""
        self.stop()
        shutil.rmtree(self.work, ignore_errors=True)

    def stop(self) -> None:
        """Ends the prefix's wineserver (which saves the registry to disk)
        and any process left in the prefix."""
        _stop_wineserver(self.env("-all"))

    # -- paths ---------------------------------------------------------

    @staticmethod
    def windows_path(host_path: Path | str) -> str:
        """The Windows path of a host file (through drive Z:)."""
        return "Z:" + str(Path(host_path).resolve()).replace("/", "\\")

    def host_path(self, windows_path: str) -> Path:
        """The host path of a C: path inside the prefix, matched without
        regard to letter case where the parts exist."""
        text = windows_path.replace("/", "\\")
        if not text[:2].upper() == "C:":
            raise ValueError("only C: paths map into the prefix: " + windows_path)
        current = self.drive_c
        for part in [p for p in text[2:].split("\\") if p]:
            exact = current / part
            if not exact.exists() and current.is_dir():
                for entry in current.iterdir():
                    if entry.name.lower() == part.lower():
                        exact = entry
                        break
            current = exact
        return current

    # -- registry ------------------------------------------------------

    def machine_registry(self) -> RegistryFile:
        """The local machine hive as saved; call after a run (or stop())."""
        return RegistryFile(self.path / "system.reg")

    def user_registry(self) -> RegistryFile:
        """The current user's hive as saved; call after a run (or stop())."""
        return RegistryFile(self.path / "user.reg")

    def seed_registry(self, hive: str, key: str, values: dict[str, object]) -> None:
        """Adds a key with values before the next run: hive "HKLM" or "HKCU",
        key relative to the hive; str values become strings, int values
        32-bit integers. Written into the registry file while no wineserver
        runs."""
        self.stop()
        name = {"HKLM": "system.reg", "HKCU": "user.reg"}[hive.upper()]
        lines = [f"\n[{_escape_reg(key.strip(chr(92)))}] {int(time.time())}"]
        for value_name, data in values.items():
            label = "@" if value_name == "" else f'"{_escape_reg(value_name)}"'
            if isinstance(data, int):
                lines.append(f"{label}=dword:{data & 0xFFFFFFFF:08x}")
            else:
                lines.append(f'{label}="{_escape_reg(str(data))}"')
        with open(self.path / name, "a", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")

    # -- running -------------------------------------------------------

    def run(self, program: Path | str, args: list[str] | None = None, answers=None,
            timeout: float = 180.0, cwd: Path | None = None, confine: list[str] | None = None,
            overrides: str = "", interact=None, debug: str = RUN_DEBUG) -> RunResult:
        """Runs a Windows program (host path, or a name Wine finds) with
        `args`, dismisses its message boxes and waits for its end.

        `answers` picks the keys for each box: None presses Return on every
        box; a callable gets the box text and returns an xdotool key list
        such as ["Return"] or ["Tab", "Return"] (the second button).
        `confine` goes in front of the command (such as taskset -c 0, to run
        the program on one processor). `overrides` is added to
        WINEDLLOVERRIDES (e.g. "wininet=n,b").

        `interact`, when given, is called on a thread of its own with the
        started process (a Popen), to work the program's own windows (see
        screen.py) while message boxes are still dismissed here. What it
        raises is raised again once the program has ended; the program is
        ended early when it raised. `debug` is the WINEDEBUG setting; it
        must keep +msgbox for the boxes to be seen (and err+all for a lost
        X connection to be told apart: DisplayLost is raised then)."""
        env = self.env(debug)
        timeout *= time_scale()
        if overrides:
            env["WINEDLLOVERRIDES"] += ";" + overrides
        command = [*(confine or []), wine_loader(), str(program), *(args or [])]
        started = time.monotonic()
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, cwd=str(cwd or self.work), start_new_session=True)
        boxes: list[MessageBox] = []
        lines: list[str] = []
        failure: list[str] = []

        def read_stderr() -> None:
            for raw in process.stderr:
                line = raw.decode("utf-8", errors="replace").rstrip("\n")
                lines.append(line)
                m = _MSGBOX_LINE.search(line)
                if not m:
                    continue
                text, truncated = _decode_trace_text(m.group(1))
                box = MessageBox(text, truncated)
                keys = answers(text) if callable(answers) else ["Return"]
                box.answer = " ".join(keys)
                boxes.append(box)
                try:
                    self._dismiss(process, keys)
                except HarnessError as error:
                    failure.append(str(error))

        reader = threading.Thread(target=read_stderr, daemon=True)
        reader.start()
        interaction_error: list[BaseException] = []
        interaction = None
        if interact is not None:
            def work() -> None:
                try:
                    interact(process)
                except BaseException as error:  # handed to the test below
                    interaction_error.append(error)

            interaction = threading.Thread(target=work, daemon=True)
            interaction.start()
        deadline = started + timeout
        code = None
        while code is None and not failure and not interaction_error and time.monotonic() < deadline:
            with contextlib.suppress(subprocess.TimeoutExpired):
                code = process.wait(0.2)
        if code is None and interaction_error:
            with contextlib.suppress(OSError):
                os.killpg(process.pid, signal.SIGKILL)
            self.stop()
            reader.join(10)
            process.stderr.close()
            _raise_when_display_lost(program, lines)
            raise interaction_error[0]
        if code is None:
            with contextlib.suppress(OSError):
                os.killpg(process.pid, signal.SIGKILL)
            self.stop()
            reader.join(10)
            process.stderr.close()
            _raise_when_display_lost(program, lines)
            reason = "; ".join(failure) or f"did not end within {timeout} s"
            raise HarnessError(f"{program}: {reason}; boxes {[b.text for b in boxes]}; stderr:\n"
                               + "\n".join(lines[-40:]))
        reader.join(30)
        process.stderr.close()
        seconds = time.monotonic() - started
        if interaction is not None:
            interaction.join(30)
        self.stop()
        _raise_when_display_lost(program, lines)
        if failure:
            raise HarnessError("; ".join(failure) + "\nstderr:\n" + "\n".join(lines[-40:]))
        if interaction_error:
            raise interaction_error[0]
        return RunResult(code & 0xFF if code >= 0 else code, boxes, "\n".join(lines), seconds)

    def _windows_of(self, pid: int | None) -> list[str]:
        """Visible windows of a process (None: of any Wine process; the
        screen serves only this test process, so all of them are ours)."""
        found = self.screen.xdotool("search", "--onlyvisible", "--name", "")
        windows = []
        for wid in found.stdout.split():
            owner = self.screen.xdotool("getwindowpid", wid)
            if owner.returncode == 0 and (pid is None or owner.stdout.strip() == str(pid)):
                windows.append(wid)
        return windows

    def _dismiss(self, process: subprocess.Popen, keys: list[str]) -> None:
        """Finds the message box of `process` on the screen, focuses it and
        sends `keys`; waits until the box has gone."""
        # A box of a program the setup started belongs to another process:
        # after a while any visible window is taken.
        started = time.monotonic()
        window = owner = None
        while window is None:
            if process.poll() is not None:
                return
            waited = time.monotonic() - started
            owner = process.pid if waited < 3 else None
            windows = self._windows_of(owner)
            if windows:
                window = windows[-1]
                break
            if waited > 30 * time_scale():
                raise HarnessError("message box window did not appear")
            time.sleep(0.05)
        for attempt in range(5):
            self.screen.xdotool("windowfocus", "--sync", window)
            time.sleep(0.05)
            self.screen.xdotool("key", "--delay", "60", *keys)
            gone_by = time.monotonic() + 2
            while time.monotonic() < gone_by:
                if process.poll() is not None:
                    return
                if window not in self._windows_of(owner):
                    return
                time.sleep(0.05)
        raise HarnessError("message box did not close")
