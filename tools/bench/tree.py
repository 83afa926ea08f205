"""The builder benchmark's release tree: about 30 files of 1 to 20 MB of the
kinds a real package holds, made the same way on every run from what this
machine has:

- Linux programs and shared libraries, and Windows DLLs (Wine's own PE DLLs
  and the mingw-w64 runtime), each a real file copied as it is, picked
  evenly over the sizes found;
- already-compressed media: .gz, .png, .jpg and .zip files of /usr/share
  joined into files of a few megabytes;
- text: log-like text from a seeded generator, and the machine's
  documentation and manual pages, unpacked and joined.
"""
from __future__ import annotations

import glob
import gzip
import hashlib
import os
import shutil
from pathlib import Path

from payload import PayloadFile, _text_file

MIN_BYTES = 1_000_000
MAX_BYTES = 20_000_000
SEED = 20270104

# (kind, how many, patterns, the magic its files start with)
REAL_FILES = [
    ("Linux program", 6, ["/usr/bin/*", "/usr/sbin/*", "/usr/libexec/*", "/usr/libexec/*/*"], b"\x7fELF"),
    ("Linux library", 6, ["/usr/lib/x86_64-linux-gnu/*.so*", "/usr/lib/x86_64-linux-gnu/*/*.so*"], b"\x7fELF"),
    ("Windows DLL", 9, ["/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/*", "/usr/x86_64-w64-mingw32/*/*.dll",
                        "/usr/lib/gcc/x86_64-w64-mingw32/*/*.dll"], b"MZ"),
]
# Joined already-compressed files: (name, size)
MEDIA = [("media0.bin", 2_500_000), ("media1.bin", 6_000_000), ("media2.bin", 11_000_000),
         ("media3.bin", 17_000_000)]
MEDIA_ROOT = "/usr/share"
MEDIA_ENDINGS = (".gz", ".xz", ".png", ".jpg", ".zip")
# Generated log text: (name, size); documentation text: (name, size)
LOGS = [("server.log", 3_000_000), ("trace.log", 14_000_000)]
DOCS = [("manual.txt", 5_000_000), ("changes.txt", 9_000_000)]
DOC_PATTERNS = ["/usr/share/man/man1/*.gz", "/usr/share/man/man3/*.gz", "/usr/share/doc/*/changelog*.gz",
                "/usr/share/doc/*/*.txt", "/usr/share/doc/*/README*"]


def _candidates(patterns: list[str], magic: bytes) -> list[tuple[int, str]]:
    """(size, path) of the regular files matching the patterns, each at most
    once, sorted; with `magic`, only those starting with it and of 1 to 20 MB."""
    seen, found = set(), []
    for pattern in patterns:
        for name in sorted(glob.glob(pattern)):
            try:
                if os.path.islink(name) or not os.path.isfile(name):
                    continue
                st = os.stat(name)
                if st.st_ino in seen:
                    continue
                if magic:
                    if not MIN_BYTES <= st.st_size <= MAX_BYTES:
                        continue
                    with open(name, "rb") as f:
                        if f.read(len(magic)) != magic:
                            continue
            except OSError:
                continue
            seen.add(st.st_ino)
            found.append((st.st_size, name))
    return sorted(found)


def _spread(found: list[tuple[int, str]], count: int) -> list[tuple[int, str]]:
    """`count` of the sorted candidates, evenly over their sizes."""
    if len(found) < count:
        raise RuntimeError(f"only {len(found)} files found, {count} wanted")
    return [found[(2 * i + 1) * len(found) // (2 * count)] for i in range(count)]


def _distinct(paths: list[str]) -> list[str]:
    """The paths whose contents differ from those of every earlier one (many
    packages carry the same compressed changelog or licence, which a media
    file would not hold twice)."""
    seen, kept = set(), []
    for name in paths:
        try:
            with open(name, "rb") as f:
                digest = hashlib.sha256(f.read()).digest()
        except OSError:
            continue
        if digest not in seen:
            seen.add(digest)
            kept.append(name)
    return kept


def _joined(path: Path, size: int, pieces: list[str], start: int, read) -> int:
    """Writes `size` bytes into `path` from the pieces, beginning with piece
    `start` and going round; gives the piece to start the next file with."""
    left, i = size, start
    with open(path, "wb") as out:
        while left > 0:
            data = read(pieces[i % len(pieces)])[:left]
            out.write(data)
            left -= len(data)
            i += 1
            if i - start > 100 * len(pieces):
                raise RuntimeError(f"{path.name}: not enough data on this machine")
    return i % len(pieces)


def _plain(name: str) -> bytes:
    try:
        if name.endswith(".gz"):
            with gzip.open(name, "rb") as f:
                return f.read()
        with open(name, "rb") as f:
            return f.read()
    except (OSError, EOFError):
        return b""


def make_tree(folder: Path) -> list[PayloadFile]:
    """Writes the tree's files into `folder` (reusing files already there
    with the right size) and describes them."""
    folder.mkdir(parents=True, exist_ok=True)
    files = []

    def keep(name: str, kind: str, size: int, write) -> None:
        path = folder / name
        if not (path.is_file() and path.stat().st_size == size):
            write(path)
        files.append(PayloadFile(name, path, path.stat().st_size, kind))

    for kind, count, patterns, magic in REAL_FILES:
        for n, (size, source) in enumerate(_spread(_candidates(patterns, magic), count)):
            stem = kind.split()[-1].lower()
            keep(f"{stem}{n}-{os.path.basename(source)}", kind, size, lambda p, s=source: shutil.copyfile(s, p))
    media = _distinct(sorted(os.path.join(root, name) for root, _, names in os.walk(MEDIA_ROOT) for name in names
                             if name.endswith(MEDIA_ENDINGS) and not os.path.islink(os.path.join(root, name))))
    start = 0
    for name, size in MEDIA:
        def write(p, size=size, at=start):
            _joined(p, size, media, at, lambda n: open(n, "rb").read())
        keep(name, "compressed media", size, write)
        start = (start + size // 20000) % len(media)
    for n, (name, size) in enumerate(LOGS):
        keep(name, "log text", size, lambda p, size=size, n=n: _text_file(p, size, SEED + n))
    docs = [name for _, name in _candidates(DOC_PATTERNS, b"")]
    for n, (name, size) in enumerate(DOCS):
        keep(name, "documentation text", size, lambda p, size=size, n=n: _joined(p, size, docs, n * 701, _plain))
    return files


if __name__ == "__main__":
    import sys
    for f in make_tree(Path(sys.argv[1])):
        print(f"{f.size:>10} {f.kind:<20} {f.name}")
