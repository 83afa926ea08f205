"""The benchmark's payload: five files of about 200 MB in all, made the same
way on every run so that figures can be compared; and a second payload of
100 small files (100-500 kB each, about 30 MB; a package holds at most 100
files), for unpacking many files of one or a few bzip2 blocks.

- random.bin: bytes from a seeded generator (bzip2 cannot shrink them);
- text.txt: repetitive log-like text (bzip2 shrinks it a lot);
- three binaries made by joining real programs and libraries of this machine:
  Linux programs, Linux shared libraries and Windows DLLs (Wine's own PE
  DLLs and the mingw-w64 runtime).
"""
from __future__ import annotations

import dataclasses
import glob
import os
import random
from pathlib import Path

RANDOM_BYTES = 60_000_000
TEXT_BYTES = 60_000_000
BINARY_BYTES = 27_000_000
SEED = 20240611
SMALL_FILES = 100
SMALL_SIZES = (100_000, 500_000)

# Where each joined binary takes its pieces from, in this order.
BINARY_SOURCES = {
    "programs.bin": ["/usr/bin/*", "/usr/sbin/*", "/usr/libexec/*/*"],
    "libraries.bin": ["/usr/lib/x86_64-linux-gnu/*.so*", "/usr/lib/x86_64-linux-gnu/*/*.so*"],
    "windows-dlls.bin": ["/usr/lib/gcc/x86_64-w64-mingw32/*/*.dll", "/usr/x86_64-w64-mingw32/lib/*.dll",
                         "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/*",
                         "/usr/lib/x86_64-linux-gnu/wine/i386-windows/*"],
}
MAGIC = {"programs.bin": b"\x7fELF", "libraries.bin": b"\x7fELF", "windows-dlls.bin": b"MZ"}

_WORDS = ("request", "worker", "cache", "miss", "hit", "upload", "download", "session", "opened",
          "closed", "retry", "timeout", "queue", "flushed", "index", "segment", "checksum", "ok")
_LEVELS = ("INFO", "INFO", "INFO", "DEBUG", "WARN")


@dataclasses.dataclass
class PayloadFile:
    """One file of the payload."""
    name: str
    path: Path
    size: int
    kind: str


def _random_file(path: Path) -> None:
    generator = random.Random(SEED)
    with open(path, "wb") as out:
        left = RANDOM_BYTES
        while left:
            chunk = min(left, 1 << 22)
            out.write(generator.randbytes(chunk))
            left -= chunk


def _text_file(path: Path, size_wanted: int = TEXT_BYTES, seed: int = SEED + 1) -> None:
    generator = random.Random(seed)
    lines = []
    size = 0
    n = 0
    while size < size_wanted:
        n += 1
        words = " ".join(generator.choice(_WORDS) for _ in range(generator.randint(2, 6)))
        line = (f"2024-06-{1 + n // 400000:02d} {n // 3600 % 24:02d}:{n // 60 % 60:02d}:{n % 60:02d}"
                f" {generator.choice(_LEVELS)} worker-{generator.randint(1, 16)} {words}"
                f" id={generator.randint(1000, 9999)} took {generator.randint(1, 250)} ms\n")
        lines.append(line)
        size += len(line)
    data = "".join(lines).encode()[:size_wanted]
    path.write_bytes(data)


def _binary_pieces(patterns: list[str], magic: bytes):
    """Regular files matching the patterns that start with `magic`, sorted,
    each at most once."""
    seen = set()
    for pattern in patterns:
        for name in sorted(glob.glob(pattern)):
            try:
                if os.path.islink(name) or not os.path.isfile(name):
                    continue
                st = os.stat(name)
                if st.st_ino in seen or st.st_size < 4096:
                    continue
                with open(name, "rb") as f:
                    if f.read(len(magic)) != magic:
                        continue
            except OSError:
                continue
            seen.add(st.st_ino)
            yield name


def _binary_file(path: Path, name: str) -> None:
    left = BINARY_BYTES
    with open(path, "wb") as out:
        for piece in _binary_pieces(BINARY_SOURCES[name], MAGIC[name]):
            with open(piece, "rb") as f:
                data = f.read(left)
            out.write(data)
            left -= len(data)
            if not left:
                return
    raise RuntimeError(f"{name}: only {BINARY_BYTES - left} bytes of binaries found on this machine")


def make_payload(folder: Path) -> list[PayloadFile]:
    """Writes the five files into `folder` (reusing files already there with
    the right size) and describes them."""
    folder.mkdir(parents=True, exist_ok=True)
    plan = [("random.bin", RANDOM_BYTES, "random bytes", lambda p: _random_file(p)),
            ("text.txt", TEXT_BYTES, "repetitive text", lambda p: _text_file(p))]
    for name in BINARY_SOURCES:
        kind = "Windows DLLs" if MAGIC[name] == b"MZ" else "Linux " + name.split(".")[0]
        plan.append((name, BINARY_BYTES, kind, lambda p, n=name: _binary_file(p, n)))
    files = []
    for name, size, kind, write in plan:
        path = folder / name
        if not (path.is_file() and path.stat().st_size == size):
            write(path)
        files.append(PayloadFile(name, path, path.stat().st_size, kind))
    return files


def make_small_files(folder: Path) -> list[PayloadFile]:
    """Writes the 100 small files into `folder` (reusing files already there
    with the right size) and describes them: log-like text, every seventh
    file random bytes."""
    folder.mkdir(parents=True, exist_ok=True)
    sizes = random.Random(SEED + 2)
    files = []
    for i in range(SMALL_FILES):
        size = sizes.randint(*SMALL_SIZES)
        is_random = i % 7 == 3
        name = f"small{i:03d}.{'bin' if is_random else 'txt'}"
        path = folder / name
        if not (path.is_file() and path.stat().st_size == size):
            if is_random:
                path.write_bytes(random.Random(SEED + 100 + i).randbytes(size))
            else:
                _text_file(path, size, SEED + 100 + i)
        files.append(PayloadFile(name, path, size, "random bytes" if is_random else "log-like text"))
    return files
