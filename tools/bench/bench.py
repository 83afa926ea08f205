"""The unpacking benchmark: our x64 setup against an NSIS installer doing the
same work, and against the floor of bzip2 -dc plus a bare Wine start; also
our setup confined to one processor, lbzip2 -d -n 2 as the two-core
reference, and our setup on a package whose
streams are bzip2 -9's (block size 9 for every file, as libbz2 makes them),
so that the decoder's speed shows apart from the builder's block sizes;
and our setup on a package of 100 small files (100-500 kB each, one or a
few bzip2 blocks per file), whose files are decoded side by side. Last, each decoder's per-core speed on each stream (CPU time of one thread
or process): the setup's block decoder and libbz2 (bzip2_decoder_speed),
bzip2 -dc, lbzip2 -d -n 1 and 7-Zip's decoder.

Both installers carry the same five files (about 200 MB, bzip2 per file),
unpack them into the user's temporary folder, run nothing and delete them
again. Runs are interleaved (ours, NSIS, bzip2 -dc, bare start, bzip2.exe
under Wine, ours, ...) in one Wine prefix copied from the end-to-end tests'
template, with the prefix's wineserver kept alive for the whole benchmark so
that every run starts the same way. bzip2.exe is built from the same bzip2
source and with the same flags as the setup's libbz2, to tell the cost of
the toolchain and Wine from the setup's own. Prints the figures and, for
each speed and memory goal, whether it is met; the exit status does not
depend on them.

With --small-only, only our setup on the package of 100 small files and the
bare start run, interleaved, confined to the processors --confine names (two
by default, as on the CI machines), with the medians and the unpacking speed
beyond the bare start; no NSIS, no large payload, no decoder speeds.

Usage: bench.py --setupkit PATH [--stub setup-x64.exe] --work FOLDER [--runs N]
                [--decoder-speed bzip2_decoder_speed] [--small-only [--confine 0,1]]
with PYTHONPATH=<repository>/tools for the shared Wine modules (run-bench.sh sets it).
"""
from __future__ import annotations

import argparse
import dataclasses
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

from installers import (NSIS_FOLDER, build_nsis, build_ours, cut_streams, packed_streams, write_manifest,
                        write_nsis_script)
from measure import Measurement, run_measured, run_timed
from payload import make_payload, make_small_files
from wine import host
from wine.prefix import RUN_DEBUG, Prefix

RUN_TIMEOUT = 300.0


def say(text: str) -> None:
    print(f"[bench] {text}", flush=True)


def mib(n_bytes: int) -> str:
    return f"{n_bytes / 1048576:.1f} MiB"


def stop_on_message_box(line: str) -> str | None:
    """Both installers are meant to run without a single window."""
    if "trace:msgbox:MSGBOX_OnInit" in line:
        return "the program showed a message box: " + line.split("MSGBOX_OnInit", 1)[1]
    return None


class WineRunner:
    """One prefix for all runs, its wineserver kept alive throughout."""

    def __init__(self) -> None:
        self.prefix = Prefix()
        self.env = self.prefix.env(RUN_DEBUG)
        subprocess.run([host.wineserver(), "-p"], env=self.env, check=True)
        # Where the installers unpack: the user's temporary folder, and the
        # Windows one, where our setup makes its private folder under Wine
        # (every run there has administrator rights).
        self.unpack_folders = [self.prefix.drive_c / "users", self.prefix.drive_c / "windows" / "temp"]

    def run(self, exe: Path, watch_names: set[str] | None = None, confine: list[str] | None = None) -> Measurement:
        """Runs a Windows program (its name must be unique among the runs),
        with `confine` (such as taskset -c 0) in front when given."""
        command = (confine or []) + [host.wine_loader(), self.prefix.windows_path(exe)]
        result = run_measured(command, self.env, exe.name, RUN_TIMEOUT, self.prefix.work / "stderr.txt",
                              watch_folders=self.unpack_folders, watch_names=watch_names,
                              cwd=self.prefix.work, on_stderr_line=stop_on_message_box)
        if result.exit_code != 0:
            raise RuntimeError(f"{exe.name} ended with status {result.exit_code}:\n{result.stderr[-3000:]}")
        if watch_names and result.seen_files != watch_names:
            missing = ", ".join(sorted(watch_names - result.seen_files))
            raise RuntimeError(f"{exe.name} did not unpack every file (never seen: {missing})")
        return result

    def bzip2_pass(self, exe: Path, streams: list[Path], series: "Series") -> None:
        """bzip2.exe -d -k over copies of the streams inside the prefix, one
        Wine process per stream; the outputs are deleted again (not timed)."""
        folder = self.prefix.drive_c / "bench-streams"
        if not folder.is_dir():
            folder.mkdir()
            for stream in streams:
                shutil.copyfile(stream, folder / stream.name)
        wall = cpu = 0.0
        for stream in streams:
            command = [host.wine_loader(), self.prefix.windows_path(exe), "-d", "-k", "-f",
                       "C:\\bench-streams\\" + stream.name]
            m = run_measured(command, self.env, exe.name, RUN_TIMEOUT, self.prefix.work / "stderr.txt",
                             cwd=self.prefix.work)
            if m.exit_code != 0:
                raise RuntimeError(f"{exe.name} -d {stream.name} ended with status {m.exit_code}:\n{m.stderr[-2000:]}")
            (folder / stream.stem).unlink()
            wall, cpu = wall + m.seconds, cpu + m.cpu_seconds
        series.wall.append(wall)
        series.cpu.append(cpu)

    def leftovers(self) -> list[str]:
        """Payload files or folders the runs left in the prefix."""
        found = []
        for folder in self.unpack_folders:
            for root, dirs, files in os.walk(folder):
                found += [os.path.join(root, d) for d in dirs if d.startswith(("QvxSetup-", NSIS_FOLDER))]
        return found

    def close(self) -> None:
        self.prefix.close()


def build_wine_bzip2(work: Path) -> Path | None:
    """bzip2.exe built from the same Debian bzip2 source and with the same
    flags as the setup's libbz2 (scripts/build-windows-deps.sh keeps the
    source in its cache), or None when the source or compiler is missing."""
    cache = host.cache_root()
    sources = sorted(cache.glob("*/src/bzip2-*/bzip2.c"))
    compiler = shutil.which("x86_64-w64-mingw32-gcc-win32")
    if not sources or not compiler:
        return None
    folder = sources[-1].parent
    exe = work / "bench-bzip2.exe"
    units = [str(folder / f"{name}.c") for name in
             ("blocksort", "huffman", "crctable", "randtable", "compress", "decompress", "bzlib", "bzip2")]
    done = subprocess.run([compiler, "-O2", "-D_FILE_OFFSET_BITS=64", "-static", "-o", str(exe), *units],
                          capture_output=True, text=True)
    return exe if done.returncode == 0 else None


def build_installers(args, work: Path, files, small_files) -> tuple[Path, Path, Path, Path]:
    ours = work / "bench-ours.exe"
    nsis = work / "bench-nsis.exe"
    nine = work / "bench-ours9.exe"
    small = work / "bench-small.exe"
    manifest = work / "bench.toml"
    manifest9 = work / "bench9.toml"
    manifest_small = work / "bench-small.toml"
    script = work / "bench.nsi"
    if args.reuse and ours.is_file() and nsis.is_file() and nine.is_file() and small.is_file():
        say("reusing the installers already built in " + str(work))
        return ours, nsis, nine, small
    write_manifest(manifest, files)
    write_manifest(manifest9, files, block_size=9)
    write_manifest(manifest_small, small_files)
    write_nsis_script(script, files, nsis)
    started = time.monotonic()
    jobs = {"setupkit build": build_ours(Path(args.setupkit), manifest, ours, args.stub),
            "makensis": build_nsis(args.makensis, script)}
    for label, target, source in (("block size 9", nine, manifest9), ("small files", small, manifest_small)):
        out, _ = build_ours(Path(args.setupkit), source, target, args.stub).communicate()  # one at a time
        if not target.is_file():
            raise RuntimeError(f"setupkit build ({label}) failed:\n{out[-3000:]}")
    for name, job in jobs.items():
        out, _ = job.communicate()
        if job.returncode != 0:
            raise RuntimeError(f"{name} failed ({job.returncode}):\n{out[-3000:]}")
    say(f"built the installers in {time.monotonic() - started:.0f} s:"
        f" ours {mib(ours.stat().st_size)}, NSIS {mib(nsis.stat().st_size)},"
        f" small files {mib(small.stat().st_size)}")
    return ours, nsis, nine, small


@dataclasses.dataclass
class Series:
    """The runs of one contender."""
    label: str
    wall: list[float] = dataclasses.field(default_factory=list)
    cpu: list[float] = dataclasses.field(default_factory=list)
    runs: list[Measurement] = dataclasses.field(default_factory=list)

    def add(self, m: Measurement) -> None:
        self.runs.append(m)
        self.wall.append(m.seconds)
        self.cpu.append(m.cpu_seconds)

    def median(self) -> float:
        return statistics.median(self.wall)

    def least(self) -> float:
        return min(self.wall)

    def cpu_median(self) -> float:
        return statistics.median(self.cpu)

    def anon_mib(self) -> float | None:
        return max(m.rss_anon_kib for m in self.runs) / 1024 if self.runs else None

    def hwm_mib(self) -> float | None:
        return max(m.hwm_kib for m in self.runs) / 1024 if self.runs else None

    def threads(self) -> int | None:
        return max(m.threads for m in self.runs) if self.runs else None


# Goals of the speed work, set for a two-core machine (run-bench.sh confines
# the benchmark to two processors of a larger one); medians of interleaved runs.
GOAL_VS_NSIS = 0.40
# Against the floor of bzip2 -dc plus a bare Wine start.
GOAL_VS_FLOOR = 0.28
# Confined to one processor, against that floor.
GOAL_ONE_PROCESSOR_VS_FLOOR = 0.42
# Against lbzip2 -d -n 2 plus a bare Wine start.
GOAL_VS_LBZIP2 = 0.60
GOAL_ANON_MIB = 64.0
# The package of bzip2 -9 streams against NSIS.
GOAL_NINE_VS_NSIS = 0.70
# The 100 small files, beyond a bare start.
GOAL_SMALL_MB_S = 200.0
GOAL_SMALL_SECONDS = 0.14
# Per-core decoding: the block decoder against libbz2 on every stream, and
# on random bytes (the slowest stream) in MB/s of output per CPU second.
GOAL_PER_CORE_VS_LIBBZ2 = 3.0
GOAL_RANDOM_MB_S = 60.0


def bzip2_pass(streams: list[Path], out_folder: Path, series: Series, tool: list[str] | None = None) -> None:
    """bzip2 -dc (or `tool`) over every stream into a file, as the setup
    writes files; the files are deleted again (not timed)."""
    out_folder.mkdir(exist_ok=True)
    wall = cpu = 0.0
    for stream in streams:
        target = out_folder / stream.stem
        w, c = run_timed((tool or ["bzip2", "-dc"]) + [str(stream)], target)
        wall, cpu = wall + w, cpu + c
        target.unlink()
    series.wall.append(wall)
    series.cpu.append(cpu)


def goal_line(text: str, met: bool) -> str:
    return f"  goal: {text}: {'met' if met else 'NOT met'}"


def print_table(facts: dict, ours: Series, one: Series, nsis: Series, bz: Series, lbz: Series, bare: Series,
                bz_wine: Series, files, packed, nine: Series, speeds: list[dict],
                small: Series, small_files) -> None:
    total = sum(f.size for f in files)
    print()
    print("=" * 96)
    print(f"Unpacking benchmark: {len(files)} files, {mib(total)} ({total} bytes), bzip2 per file (block size 9);"
          f" {len(ours.wall)} runs each, interleaved")
    for f in files:
        print(f"  {f.name:<18} {mib(f.size):>10}   bzip2 stream {mib(packed.get(f.name, (0, 0))[0]):>10}"
              f" (block size {packed.get(f.name, (0, 0))[1]})   {f.kind}")
    small_total = sum(f.size for f in small_files)
    print(f"  small files: {len(small_files)} files of {min(f.size for f in small_files) // 1000}-"
          f"{max(f.size for f in small_files) // 1000} kB, {mib(small_total)} in all (every seventh random bytes,"
          f" the others log-like text); setup file {mib(facts['small_size'])}")
    print(f"  setup files: ours {mib(facts['ours_size'])}, NSIS {mib(facts['nsis_size'])}")
    if facts["nsis_size"] < sum(size for size, _ in packed.values()):
        # bzip2 makes random bytes larger; NSIS then keeps the file as it is.
        print("  (the NSIS file is smaller than our five bzip2 streams alone: NSIS stored the file(s) that"
              " bzip2 could not shrink without compression, so it does not decompress them)")
    print(f"  {facts['wine']}; {facts['processors']} processors; one prefix, its wineserver kept running")
    print(f"  load average (1 min) at start {facts['load_start']}, at end {facts['load_end']}:"
          f" figures are {'noisy (other work was running)' if facts['loaded'] else 'from a quiet machine'}")
    print("-" * 96)
    print(f"{'':<34}{'wall median':>12}{'wall min':>10}{'CPU median':>12}{'RssAnon max':>13}{'VmHWM max':>11}"
          f"{'threads':>8}")
    for s in (ours, one, nine, small, nsis, bz, lbz, bare, bz_wine):
        if not s.wall:
            continue
        anon, hwm = s.anon_mib(), s.hwm_mib()
        memory = f"{anon:>9.1f} MiB{hwm:>7.1f} MiB" if anon is not None else f"{'-':>13}{'-':>11}"
        threads = f"{s.threads():>8}" if s.threads() is not None else f"{'-':>8}"
        print(f"{s.label:<34}{s.median():>10.2f} s{s.least():>8.2f} s{s.cpu_median():>10.2f} s{memory}{threads}")
    print("  RssAnon: private memory of the program's process; VmHWM: its peak resident set including"
          " mapped files\n  (our setup maps its whole file); CPU: user + system time of the process;"
          " threads: most threads\n  of the Windows program's process at once (Wine's own included)")
    decoders = ours.threads() - bare.threads() if ours.threads() and bare.threads() else None
    decoders_one = one.threads() - bare.threads() if one.threads() and bare.threads() else None
    if decoders is not None:
        print(f"  decoding threads of our setup (its threads beyond a bare start's): {max(decoders, 0)};"
              f" confined to one processor: {max(decoders_one or 0, 0)}")
    print("-" * 96)
    vs_nsis = ours.median() / nsis.median()
    print(f"ours / NSIS: wall {vs_nsis:.2f}x (median), {ours.least() / nsis.least():.2f}x (min);"
          f" CPU {ours.cpu_median() / nsis.cpu_median():.2f}x;"
          f" RssAnon {ours.anon_mib() / nsis.anon_mib():.2f}x; VmHWM {ours.hwm_mib() / nsis.hwm_mib():.2f}x")
    floor_m, floor_l = bz.median() + bare.median(), bz.least() + bare.least()
    floor_cpu = bz.cpu_median() + bare.cpu_median()
    vs_floor = ours.median() / floor_m
    print(f"ours / (bzip2 -dc + bare Wine start): wall {ours.median():.2f} / {floor_m:.2f} ="
          f" {vs_floor:.2f}x (median), {ours.least():.2f} / {floor_l:.2f} ="
          f" {ours.least() / floor_l:.2f}x (min); CPU {ours.cpu_median():.2f} / {floor_cpu:.2f} ="
          f" {ours.cpu_median() / floor_cpu:.2f}x")
    if lbz.wall:
        print(f"ours / (lbzip2 -d -n 2 + bare Wine start): wall"
              f" {ours.median() / (lbz.median() + bare.median()):.2f}x (median)")
    if bz_wine.wall:
        print(f"ours / bzip2.exe under Wine (same libbz2 source and flags, mingw-w64, five Wine starts):"
              f" wall {ours.median() / bz_wine.median():.2f}x, CPU {ours.cpu_median() / bz_wine.cpu_median():.2f}x"
              f" (median)")
    one_vs_floor = one.median() / floor_m if one.wall else None
    if one_vs_floor is not None:
        print(f"ours on one processor / (bzip2 -dc + bare Wine start): {one_vs_floor:.2f}x (median)")
    nine_vs_nsis = nine.median() / nsis.median() if nine.wall else None
    if nine_vs_nsis is not None:
        print(f"ours on bzip2 -9 streams / NSIS: wall {nine_vs_nsis:.2f}x (median); / (bzip2 -dc + bare Wine start):"
              f" {nine.median() / floor_m:.2f}x")
    if small.wall:
        unpacking = small.median() - bare.median()
        print(f"ours on {len(small_files)} small files: {small.median():.2f} s wall (median), beyond a bare start"
              f" {unpacking:.2f} s: {small_total / 1e6 / max(unpacking, 1e-3):.0f} MB/s unpacked;"
              f" CPU {small.cpu_median():.2f} s")
    print("-" * 96)
    print(goal_line(f"ours / NSIS <= {GOAL_VS_NSIS} (wall, median): {vs_nsis:.2f}", vs_nsis <= GOAL_VS_NSIS))
    print(goal_line(f"ours / (bzip2 -dc + bare Wine start) <= {GOAL_VS_FLOOR} (wall, median): {vs_floor:.2f}",
                    vs_floor <= GOAL_VS_FLOOR))
    if one_vs_floor is not None:
        print(goal_line(f"ours on one processor / (bzip2 -dc + bare Wine start) <="
                        f" {GOAL_ONE_PROCESSOR_VS_FLOOR} (wall, median): {one_vs_floor:.2f}",
                        one_vs_floor <= GOAL_ONE_PROCESSOR_VS_FLOOR))
    if lbz.wall:
        vs_lbzip2 = ours.median() / (lbz.median() + bare.median())
        print(goal_line(f"ours / (lbzip2 -d -n 2 + bare Wine start) <= {GOAL_VS_LBZIP2} (wall, median):"
                        f" {vs_lbzip2:.2f}", vs_lbzip2 <= GOAL_VS_LBZIP2))
    if small.wall:
        unpacking = small.median() - bare.median()
        rate = small_total / 1e6 / max(unpacking, 1e-3)
        print(goal_line(f"{len(small_files)} small files beyond a bare start >= {GOAL_SMALL_MB_S:.0f} MB/s"
                        f" (< {GOAL_SMALL_SECONDS} s): {rate:.0f} MB/s ({unpacking:.2f} s)",
                        rate >= GOAL_SMALL_MB_S and unpacking < GOAL_SMALL_SECONDS))
    anon = max(ours.anon_mib(), one.anon_mib() or 0, small.anon_mib() or 0)
    print(goal_line(f"peak RssAnon of our setup < {GOAL_ANON_MIB:.0f} MiB: {anon:.1f} MiB", anon < GOAL_ANON_MIB))
    if nine_vs_nsis is not None:
        print(goal_line(f"package of bzip2 -9 streams: ours / NSIS <= {GOAL_NINE_VS_NSIS} (wall, median):"
                        f" {nine_vs_nsis:.2f}", nine_vs_nsis <= GOAL_NINE_VS_NSIS))
    print("=" * 96)
    if speeds:
        print_speeds(speeds)


def measure_speeds(args, streams: list[Path], rounds: int) -> list[dict]:
    """Per-core decoding speed on each stream: CPU seconds of one thread (the
    block decoder and libbz2 in bzip2_decoder_speed) or of one process
    (bzip2 -dc, lbzip2 -d -n 1, 7-Zip), the best of `rounds`."""
    rows = []
    tools = {"bzip2 -dc": ["bzip2", "-dc"]}
    if shutil.which("lbzip2"):
        tools["lbzip2 -n 1"] = ["lbzip2", "-d", "-n", "1", "-c"]
    seven = shutil.which("7zz") or shutil.which("7z")
    if seven:
        tools["7-Zip"] = [seven, "e", "-so", "-mmt=1"]
    for stream in streams:
        row = {"name": stream.stem}
        if args.decoder_speed:
            out = subprocess.run([args.decoder_speed, str(rounds), str(stream)], capture_output=True, text=True,
                                 check=True).stdout.split()
            row["bytes"] = int(out[1])
            row["ours"], row["libbz2"] = float(out[2]), float(out[3])
        for label, command in tools.items():
            row[label] = min(run_timed(command + [str(stream)])[1] for _ in range(rounds))
        rows.append(row)
    return rows


def print_speeds(rows: list[dict]) -> None:
    labels = [k for k in ("ours", "libbz2", "bzip2 -dc", "lbzip2 -n 1", "7-Zip") if k in rows[0]]
    print("Per-core decoding speed, MB/s of output per CPU second (best of the rounds; streams of bzip2 -9):")
    print(f"  {'stream':<18}" + "".join(f"{label:>13}" for label in labels) + f"{'ours/libbz2':>13}")
    for row in rows:
        size = row.get("bytes")
        if not size:
            continue
        cells = "".join(f"{size / 1e6 / row[label]:>13.1f}" for label in labels)
        ratio = row["libbz2"] / row["ours"] if "ours" in row else float("nan")
        print(f"  {row['name']:<18}{cells}{ratio:>12.2f}x")
    print("  ours and libbz2: one thread's CPU time inside bzip2_decoder_speed (which compares their bytes);"
          "\n  the others: user + system time of the process (writing to /dev/null)")
    measured = [row for row in rows if row.get("bytes") and "ours" in row]
    if measured:
        slowest = min(measured, key=lambda row: row["libbz2"] / row["ours"])
        least = slowest["libbz2"] / slowest["ours"]
        print(goal_line(f"per-core decoding, ours / libbz2 >= {GOAL_PER_CORE_VS_LIBBZ2:.0f}x on every stream:"
                        f" {least:.2f}x at the least ({slowest['name']})", least >= GOAL_PER_CORE_VS_LIBBZ2))
        for row in measured:
            if row["name"].startswith("random"):
                speed = row["bytes"] / 1e6 / row["ours"]
                print(goal_line(f"per-core decoding of random bytes >= {GOAL_RANDOM_MB_S:.0f} MB/s: {speed:.1f}",
                                speed >= GOAL_RANDOM_MB_S))
    print("=" * 96)


def small_only(args, work: Path, stub: Path) -> int:
    """Our setup on the package of small files against the bare start, both
    confined to the processors of --confine, interleaved in one prefix."""
    missing = host.missing_tools()
    if missing or not shutil.which("taskset"):
        raise SystemExit(f"missing tools: {', '.join(missing + ['taskset'])}")
    say("making the payload of small files")
    small_files = make_small_files(work / "payload-small")
    small_exe = work / "bench-small.exe"
    if not (args.reuse and small_exe.is_file()):
        manifest = work / "bench-small.toml"
        write_manifest(manifest, small_files)
        out, _ = build_ours(Path(args.setupkit), manifest, small_exe, args.stub).communicate()
        if not small_exe.is_file():
            raise RuntimeError(f"setupkit build (small files) failed:\n{out[-3000:]}")
    bare_exe = work / "bench-bare.exe"
    shutil.copyfile(stub, bare_exe)
    confine = ["taskset", "-c", args.confine]
    # As in the whole benchmark: only the first half must be seen.
    small_names = {f.name for f in small_files[:len(small_files) // 2]}
    small = Series(f"ours, {len(small_files)} small files")
    bare = Series("bare Wine start")
    runner = WineRunner()
    try:
        runner.run(bare_exe, confine=confine)  # warm-up
        runner.run(small_exe, small_names, confine)
        for n in range(args.runs):
            bare.add(runner.run(bare_exe, confine=confine))
            small.add(runner.run(small_exe, small_names, confine))
            say(f"round {n + 1}/{args.runs}: small files {small.wall[-1]:.3f} s, bare start {bare.wall[-1]:.3f} s")
        left = runner.leftovers()
        if left:
            say("left behind in the prefix: " + ", ".join(left))
    finally:
        runner.close()
    total = sum(f.size for f in small_files)
    beyond = small.median() - bare.median()
    print(f"{len(small_files)} small files, {mib(total)}; {args.runs} rounds each, interleaved, on processors"
          f" {args.confine}; load average (1 min) {os.getloadavg()[0]:.1f}")
    for s in (small, bare):
        print(f"  {s.label:<28} wall median {s.median():.3f} s, min {s.least():.3f} s, CPU median {s.cpu_median():.3f} s")
    print(f"  beyond a bare start: {beyond * 1000:.0f} ms (median), {total / 1e6 / max(beyond, 1e-3):.0f} MB/s unpacked;"
          f" CPU {(small.cpu_median() - bare.cpu_median()) * 1000:.0f} ms")
    return 0


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--setupkit", required=True)
    parser.add_argument("--stub", help="setup-x64.exe; by default the builder takes the one beside it")
    parser.add_argument("--makensis", default=shutil.which("makensis") or "makensis")
    parser.add_argument("--work", required=True, help="scratch folder outside the repository")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--reuse", action="store_true", help="keep installers already built in --work")
    parser.add_argument("--decoder-speed", help="bzip2_decoder_speed of the native build")
    parser.add_argument("--small-only", action="store_true",
                        help="only the package of small files against the bare start")
    parser.add_argument("--confine", default="0,1", help="processors of the --small-only runs (taskset -c)")
    args = parser.parse_args()
    # A termination request unwinds like an error, so the prefix is ended.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    work = Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    stub = Path(args.stub) if args.stub else Path(args.setupkit).parent / "setup-x64.exe"
    if not stub.is_file():
        raise SystemExit(f"no x64 setup program at {stub}")
    if args.small_only:
        return small_only(args, work, stub)
    missing = host.missing_tools()
    if missing or not shutil.which("bzip2") or not shutil.which(args.makensis):
        raise SystemExit(f"missing tools: {', '.join(missing + ['bzip2', 'makensis'])}")

    say("making the payload")
    files = make_payload(work / "payload")
    small_files = make_small_files(work / "payload-small")
    say("building the installers")
    ours_exe, nsis_exe, nine_exe, small_exe = build_installers(args, work, files, small_files)
    streams_info = packed_streams(Path(args.setupkit), ours_exe)
    streams = cut_streams(ours_exe, streams_info, work / "streams")
    sizes = {name: (size, stream.read_bytes()[3:4].decode()) for (name, _, size), stream in zip(streams_info, streams)}
    streams9 = cut_streams(nine_exe, packed_streams(Path(args.setupkit), nine_exe), work / "streams9")
    same = all(s.read_bytes() == subprocess.run(["bzip2", "-9", "-c", str(f.path)], capture_output=True,
                                                check=True).stdout for s, f in zip(streams9, files))
    say("the block-size-9 package's streams are " + ("byte for byte bzip2 -9's" if same else "NOT bzip2 -9's"))
    bare_exe = work / "bench-bare.exe"
    shutil.copyfile(stub, bare_exe)  # the setup program with no package: it ends at once, silently

    wine_bzip2 = build_wine_bzip2(work)
    if not wine_bzip2:
        say("no bzip2 source in the dependency cache or no mingw-w64 compiler: skipping bzip2.exe under Wine")

    names = {f.name for f in files}
    # The folders are looked at every 20 ms and the last small files are deleted
    # again within milliseconds of their writing: only the first half must be seen.
    small_names = {f.name for f in small_files[:len(small_files) // 2]}
    say("preparing the Wine prefix")
    runner = WineRunner()
    ours = Series("ours (setup x64)")
    nine = Series("ours, bzip2 -9 streams")
    small = Series(f"ours, {len(small_files)} small files")
    one = Series("ours, one processor (taskset)")
    nsis = Series("NSIS 3.08 (amd64-unicode)")
    bz = Series("bzip2 -dc, the 5 streams")
    lbz = Series("lbzip2 -d -n 2, the 5 streams")
    bare = Series("bare Wine start")
    bz_wine = Series("bzip2.exe -dk under Wine")
    load_start = os.getloadavg()[0]
    try:
        runner.run(bare_exe)  # warm-up: starts the prefix's services once
        # One processor: the first of those the benchmark may use.
        first = min(os.sched_getaffinity(0))
        confine = ["taskset", "-c", str(first)] if shutil.which("taskset") else None
        for n in range(args.runs):
            ours.add(runner.run(ours_exe, names))
            if confine:
                one.add(runner.run(ours_exe, names, confine))
            nine.add(runner.run(nine_exe, names))
            small.add(runner.run(small_exe, small_names))
            nsis.add(runner.run(nsis_exe, names))
            bzip2_pass(streams, work / "bzip2-out", bz)
            if shutil.which("lbzip2"):
                bzip2_pass(streams, work / "bzip2-out", lbz, ["lbzip2", "-d", "-n", "2", "-c"])
            bare.add(runner.run(bare_exe))
            if wine_bzip2:
                runner.bzip2_pass(wine_bzip2, streams, bz_wine)
            say(f"round {n + 1}/{args.runs}: ours {ours.wall[-1]:.2f} s"
                f"{f' (one processor {one.wall[-1]:.2f} s)' if one.wall else ''}, NSIS {nsis.wall[-1]:.2f} s,"
                f" bzip2 -dc {bz.wall[-1]:.2f} s, bare start {bare.wall[-1]:.2f} s"
                f" (CPU {ours.cpu[-1]:.2f} / {nsis.cpu[-1]:.2f} / {bz.cpu[-1]:.2f} / {bare.cpu[-1]:.2f} s)")
        left = runner.leftovers()
        if left:
            say("left behind in the prefix: " + ", ".join(left))
    finally:
        runner.close()
    say("measuring each decoder's per-core speed")
    speeds = measure_speeds(args, streams9, max(1, min(args.runs, 3)))
    load_end = os.getloadavg()[0]
    processors = len(os.sched_getaffinity(0))
    facts = {"ours_size": ours_exe.stat().st_size, "nsis_size": nsis_exe.stat().st_size,
             "small_size": small_exe.stat().st_size,
             "wine": host.wine_version(), "load_start": f"{load_start:.1f}",
             "load_end": f"{load_end:.1f}", "processors": processors,
             "loaded": max(load_start, load_end) > 0.5 * processors + 0.5}
    print_table(facts, ours, one, nsis, bz, lbz, bare, bz_wine, files, sizes, nine, speeds, small,
                small_files)
    return 0


if __name__ == "__main__":
    sys.exit(main())
