#!/usr/bin/env python3
"""The builder benchmark: build time and peak memory of `setupkit build` on a
large package, stored and bzip2, measured with /usr/bin/time -v.

The payload is half random (incompressible) and half compressible files, of
--size-mb megabytes in all. Each setupkit given with --setupkit LABEL=PATH is
timed on the same manifests; the table shows wall time, CPU time, peak
resident memory and the setup file's size, and the goal line checks the
builder's peak memory against 512 MiB. No Wine needed.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

GOAL_PEAK_MIB = 512
CHUNK = 1 << 20


def say(text: str) -> None:
    print(f"[builder-bench] {text}", file=sys.stderr, flush=True)


def write_random(path: Path, size: int) -> None:
    with open(path, "wb") as out:
        left = size
        while left > 0:
            n = min(CHUNK, left)
            out.write(os.urandom(n))
            left -= n


def write_compressible(path: Path, size: int, seed: int) -> None:
    # Log-like text: numbers and a few words, squeezing to about a fifth.
    words = [b"frame", b"decoder", b"stream", b"buffer", b"packet", b"quorvix", b"render", b"timeline"]
    with open(path, "wb") as out:
        left, n = size, seed
        while left > 0:
            lines = []
            for _ in range(2000):
                n = (n * 1103515245 + 12345) & 0x7FFFFFFF
                lines.append(b"%08d %s %s %d\n" % (n % 10_000_000, words[n % 8], words[(n >> 8) % 8], n >> 16))
            block = b"".join(lines)[:left]
            out.write(block)
            left -= len(block)


def make_payload(folder: Path, size_mb: int) -> list[Path]:
    folder.mkdir(parents=True, exist_ok=True)
    total = size_mb * 1_000_000
    quarter = total // 4
    files = []
    for i, kind in enumerate(["random", "text", "random", "text"]):
        path = folder / f"{kind}{i}.bin"
        size = quarter if i < 3 else total - 3 * quarter
        if not path.is_file() or path.stat().st_size != size:
            (write_random if kind == "random" else lambda p, s: write_compressible(p, s, i))(path, size)
        files.append(path)
    return files


def write_manifest(path: Path, mode: str, files: list[Path]) -> None:
    text = f'[package]\npack_mode = "{mode}"\ntitle = "Builder benchmark"\n'
    for f in files:
        text += f'\n[[item]]\nsource = "{f}"\nkind = "none"\n'
    path.write_text(text)


def fake_stub(path: Path) -> None:
    stub = bytearray((i * 7 + 3) & 0xFF for i in range(4096))
    stub[0:2] = b"MZ"
    path.write_bytes(bytes(stub))


def measure(kit: str, manifest: Path, stub: Path, output: Path) -> dict:
    command = ["/usr/bin/time", "-v", kit, "build", str(manifest), "-o", str(output), "--stub", str(stub)]
    started = time.monotonic()
    done = subprocess.run(command, capture_output=True, text=True)
    wall = time.monotonic() - started
    if done.returncode != 0:
        raise SystemExit(f"{kit} failed:\n{done.stderr}")
    facts = {"wall": wall}
    for key, pattern in [("rss_kib", r"Maximum resident set size \(kbytes\): (\d+)"),
                         ("user", r"User time \(seconds\): ([\d.]+)"),
                         ("system", r"System time \(seconds\): ([\d.]+)")]:
        m = re.search(pattern, done.stderr)
        facts[key] = float(m.group(1)) if m else 0.0
    facts["size"] = output.stat().st_size
    output.unlink()
    return facts


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--setupkit", action="append", required=True,
                        help="LABEL=PATH of a setupkit to time (repeatable), or a plain PATH")
    parser.add_argument("--work", required=True, help="scratch folder outside the repository")
    parser.add_argument("--size-mb", type=int, default=int(os.environ.get("SETUP_BENCH_BUILDER_MB", "1900")))
    parser.add_argument("--modes", default="stored,bzip2")
    args = parser.parse_args()
    if not Path("/usr/bin/time").is_file():
        raise SystemExit("/usr/bin/time is missing (Debian package time)")
    work = Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    say(f"making a {args.size_mb} MB payload")
    files = make_payload(work / "payload", args.size_mb)
    stub = work / "stub.exe"
    fake_stub(stub)
    kits = [k.split("=", 1) if "=" in k else ["setupkit", k] for k in args.setupkit]
    rows = []
    for mode in args.modes.split(","):
        manifest = work / f"{mode}.toml"
        write_manifest(manifest, mode, files)
        for label, kit in kits:
            say(f"{label}, {mode}")
            facts = measure(kit, manifest, stub, work / "out.exe")
            rows.append((label, mode, facts))
    load = os.getloadavg()[0]
    print("=" * 96)
    print(f"Builder: a {args.size_mb} MB package (half random, half text, 4 files); "
          f"{len(os.sched_getaffinity(0))} processors, load {load:.1f}")
    print(f"{'setupkit':<16}{'mode':<8}{'wall s':>9}{'CPU s':>9}{'MB/s':>8}{'peak RSS MiB':>14}{'setup file MB':>15}")
    ok = True
    for label, mode, f in rows:
        peak = f["rss_kib"] / 1024
        print(f"{label:<16}{mode:<8}{f['wall']:>9.1f}{f['user'] + f['system']:>9.1f}"
              f"{args.size_mb / f['wall']:>8.1f}{peak:>14.1f}{f['size'] / 1e6:>15.1f}")
        if label == kits[-1][0]:
            ok = ok and peak < GOAL_PEAK_MIB
    print(f"goal: peak resident memory of {kits[-1][0]} below {GOAL_PEAK_MIB} MiB: {'met' if ok else 'NOT MET'}")
    print("=" * 96)
    return 0


if __name__ == "__main__":
    sys.exit(main())
