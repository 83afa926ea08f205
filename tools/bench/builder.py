#!/usr/bin/env python3
"""The builder benchmark, in two parts; no Wine needed.

1. Against what a release engineer would use instead, on the unpacking
   benchmark's five-file payload (about 200 MB, payload.py): makensis
   building the NSIS peer (SetCompressor /FINAL bzip2, installers.py; left
   out with --no-nsis), bzip2 -9 and lbzip2 -9 -n 2 over the same files
   (one file after the other), and `setupkit build` with its default
   settings (block sizes chosen) and with block_size = 9. Wall time, CPU
   time (user + system), peak resident memory (the largest of the
   processes) and the output's size of each; the median of --runs
   interleaved rounds. Then the same for a release tree (--tree, tree.py:
   about 30 real files of 1 to 20 MB), without makensis and bzip2.
   Every contender runs confined to the processors of --cpus (two by
   default, as on CI), and the builder uses as many threads as it may use
   processors. The package the default build makes is compared with the
   full search: every file at the smallest block size whose whole stream is
   within the builder's tolerance of block size 9's, the sizes taken from
   builds at each block size (not timed).
2. A large package of --size-mb megabytes (half random, half compressible
   text, 4 files), stored and bzip2: wall, CPU, MB/s and peak memory.

Each setupkit given with --setupkit LABEL=PATH is timed on the same inputs
(the last one given is the one the goals are checked for). Prints tables and
goal lines; the exit status does not depend on the goals.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from installers import cut_streams, packed_streams
from installers import write_manifest as write_payload_manifest
from installers import write_nsis_script
from payload import make_payload as make_peer_payload
from tree import make_tree

GOAL_PEAK_MIB = 512
GOAL_LARGE_MB_S = 20.0
GOAL_WALL_VS_BZIP2 = 0.5
GOAL_WALL_VS_NSIS = 0.5
GOAL_CPU_VS_BZIP2 = 1.5
GOAL_WALL_VS_LBZIP2 = 1.0
GOAL_SIZE_VS_BZIP2 = 0.005
GOAL_CHOICE_CPU = 1.10
GOAL_SIZE_VS_FULL_SEARCH = 0.005
BLOCK_SIZE_TOLERANCE = 0.01  # kBlockSizeTolerance of kit/pack/parallel_pack.h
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


def confined(command: list[str], cpus: str) -> list[str]:
    """`command` run on the processors `cpus` only (all of them when empty)."""
    return ["taskset", "-c", cpus, *command] if cpus else command


def file_by_file(name: str, command: list[str], files, work: Path, cpus: str):
    """A contender that runs `command` FILE > work/FILE.bz2 over the files one after the other."""
    return (f"{name}, file by file", lambda: run_each(
        [(confined(command + [str(f.path)], cpus), work / (f.name + ".bz2")) for f in files]))


def setupkit_contenders(kits, default: Path, nine: Path, stub: Path, output: Path, cpus: str):
    """Each setupkit's build of the default manifest and of the block_size = 9 one."""
    contenders = []
    for label, kit in kits:
        contenders.append((f"{label} build", lambda kit=kit: build(kit, default, stub, output, cpus)))
        contenders.append((f"{label} block_size = 9", lambda kit=kit: build(kit, nine, stub, output, cpus)))
    return contenders


def run(command: list[str], stdout_path: Path | None = None) -> dict:
    """Wall time, CPU time (user + system) and peak resident memory (KiB) of
    one command, its standard output going to a file or nowhere."""
    with open(stdout_path, "wb") if stdout_path else open(os.devnull, "wb") as out, \
            tempfile.TemporaryFile() as err:
        started = time.monotonic()
        process = subprocess.Popen(command, stdout=out, stderr=err)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.monotonic() - started
        err.seek(0)
        errors = err.read().decode(errors="replace")
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{' '.join(command)} failed:\n{errors[-3000:]}")
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime, "rss_kib": usage.ru_maxrss}


def run_each(commands: list[tuple[list[str], Path]]) -> dict:
    """Several commands one after the other: times added, the largest peak,
    the outputs' sizes added (each output is deleted again)."""
    total = {"wall": 0.0, "cpu": 0.0, "rss_kib": 0, "size": 0}
    for command, output in commands:
        facts = run(command, output)
        total["wall"] += facts["wall"]
        total["cpu"] += facts["cpu"]
        total["rss_kib"] = max(total["rss_kib"], facts["rss_kib"])
        total["size"] += output.stat().st_size
        output.unlink()
    return total


def build(kit: str, manifest: Path, stub: Path, output: Path, cpus: str = "", keep_output: bool = False) -> dict:
    """One build, timed; with the files' stored sizes and block sizes of its
    report (setupkit build --json); the setup file is deleted unless
    `keep_output`."""
    report = output.with_suffix(".json")
    facts = run(confined([kit, "build", str(manifest), "-o", str(output), "--stub", str(stub), "--json"], cpus),
                report)
    facts["size"] = output.stat().st_size
    result = json.loads(report.read_text())["result"]
    facts["files"] = {f["name"]: (f["stored_size"], f["block_size"]) for f in result["files"]}
    if not keep_output:
        output.unlink()
    report.unlink()
    return facts


def full_search(kit: str, files: list, work: Path, stub: Path, keep: dict | None = None) -> dict:
    """Each file's stored size at every block size (index 1..9; index 0: the
    file's size), from one untimed build at each block size. With `keep`
    (file name: block sizes), the streams of those files at those sizes are
    kept as work/streams/<size>/<name>.bz2."""
    sizes = {f.name: [f.size] for f in files}
    manifest = work / "levels.toml"
    for level in range(1, 10):
        write_payload_manifest(manifest, files, block_size=level)
        output = work / "levels-out.exe"
        wanted = [name for name, levels in (keep or {}).items() if level in levels]
        facts = build(kit, manifest, stub, output, keep_output=bool(wanted))
        for name, (stored, _) in facts["files"].items():
            sizes[name].append(stored)
        if wanted:
            streams = [s for s in packed_streams(Path(kit), output) if s[0] in wanted]
            cut_streams(output, streams, work / "streams" / str(level))
            output.unlink()
    return sizes


def unpack_seconds(decoder_speed: str, work: Path, choices: dict, rounds: int = 3) -> dict:
    """The setup's decoding CPU time (best of `rounds`, one processor) of each
    file's stream at the block size `choices` gives it (the streams kept by
    full_search)."""
    paths = {name: work / "streams" / str(level) / (name + ".bz2") for name, level in choices.items()}
    out = subprocess.run(confined([decoder_speed, str(rounds), *map(str, paths.values())], "0"),
                         capture_output=True, text=True, check=True).stdout.split("\n")
    seconds = {}
    for name, line in zip(paths, (line for line in out if line.strip())):
        seconds[name] = float(line.split()[2])
    return seconds


def best_level(sizes: list[int]) -> int:
    """The full search's choice for one file: the smallest block size whose
    stream is within the tolerance of block size 9's (whole bytes, as the
    builder counts), 1 when bzip2 does not shrink the file."""
    plain, nine = sizes[0], sizes[9]
    if nine >= plain:
        return 1
    allowed = nine + int(nine * BLOCK_SIZE_TOLERANCE)
    return min(level for level in range(1, 10) if sizes[level] <= allowed)


def compare_with_full_search(args, title: str, label: str, chosen: dict, kit: str, files: list, work: Path,
                             stub: Path) -> None:
    """Prints each file's chosen block size against the full search's and
    the goal line on the package's size; with --decoder-speed, also the
    setup's decoding time of both packages' streams."""
    keep = {name: {level} | set(range(1, 10)) for name, (_, level) in chosen.items()} if args.decoder_speed else None
    sizes = full_search(kit, files, work, stub, keep)
    ours = full = 0
    smaller = larger = 0
    print(f"{title}: block sizes chosen by {label} against the full search")
    print(f"  {'file':<40}{'bytes':>11}{'chosen':>8}{'full':>6}{'stored':>11}{'full search':>13}")
    for name, (stored, level) in chosen.items():
        best = best_level(sizes[name])
        ours += stored
        full += sizes[name][best]
        smaller += level < best
        larger += level > best
        print(f"  {name[:40]:<40}{sizes[name][0]:>11}{level:>8}{best:>6}{stored:>11}{sizes[name][best]:>13}")
    growth = ours / full - 1
    print(f"  {smaller} file(s) at a smaller block size than the full search's, {larger} at a larger one")
    print(goal(f"{title}: package {label} build vs the full search <= +{GOAL_SIZE_VS_FULL_SEARCH * 100:.1f}%:"
               f" {growth * 100:+.2f}% ({ours} against {full} bytes of streams)",
               growth <= GOAL_SIZE_VS_FULL_SEARCH))
    if args.decoder_speed:
        mine = unpack_seconds(args.decoder_speed, work, {name: level for name, (_, level) in chosen.items()})
        best = unpack_seconds(args.decoder_speed, work, {name: best_level(s) for name, s in sizes.items()})
        nine = unpack_seconds(args.decoder_speed, work, {name: 9 for name in sizes})
        print(f"  unpacking (the setup's decoder, CPU on one processor, best of 3): {sum(mine.values()):.2f} s"
              f" against {sum(best.values()):.2f} s for the full search's sizes and {sum(nine.values()):.2f} s"
              f" at block size 9 ({sum(mine.values()) / sum(best.values()):.3f}x the full search's)")


def median_row(runs: list[dict]) -> dict:
    return {key: statistics.median(r[key] for r in runs) for key in ("wall", "cpu")} | {
        "rss_kib": max(r["rss_kib"] for r in runs), "size": runs[-1]["size"], "files": runs[-1].get("files", {})}


def goal(text: str, met: bool) -> str:
    return f"goal: {text}: {'met' if met else 'NOT met'}"


def load_text() -> str:
    return "load average " + ", ".join(f"{x:.1f}" for x in os.getloadavg()) + " (1, 5, 15 min)"


def measure_rounds(args, contenders: list) -> dict:
    """The median row of each contender over --runs interleaved rounds."""
    runs: dict[str, list[dict]] = {label: [] for label, _ in contenders}
    for n in range(args.runs):
        for label, measure in contenders:  # interleaved, so that the load hits all alike
            say(f"round {n + 1}/{args.runs}: {label}")
            runs[label].append(measure())
    return {label: median_row(r) for label, r in runs.items()}


def print_rows(rows: dict, total: int) -> None:
    print(f"{'':<40}{'wall s':>9}{'CPU s':>9}{'MB/s':>8}{'peak RSS MiB':>14}{'output bytes':>15}")
    for label, f in rows.items():
        print(f"{label:<40}{f['wall']:>9.1f}{f['cpu']:>9.1f}{total / 1e6 / f['wall']:>8.1f}"
              f"{f['rss_kib'] / 1024:>14.1f}{f['size']:>15}")


def processors_text(args) -> str:
    count = len(os.sched_getaffinity(0))
    if not args.cpus:
        return f"{count} processors"
    return f"confined to processors {args.cpus} (taskset) of {count}"


def choice_cost_goal(title: str, label: str, ours: dict, nine: dict) -> None:
    ratio = ours["cpu"] / nine["cpu"]
    print(f"choosing block sizes: {ours['cpu']:.1f} s CPU against {nine['cpu']:.1f} s with block size 9"
          f" ({ratio:.2f}x); setup file {ours['size']} against {nine['size']} bytes")
    print(goal(f"{title}: choice cost, CPU of {label} build / block_size = 9 <= {GOAL_CHOICE_CPU:.2f}x: {ratio:.2f}",
               ratio <= GOAL_CHOICE_CPU))


def peers_section(args, work: Path, kits: list[list[str]], stub: Path) -> None:
    """Part 1: setupkit against makensis, bzip2 -9 and lbzip2 on the five files."""
    say("making the five-file payload")
    files = make_peer_payload(Path(args.peer_payload))
    total = sum(f.size for f in files)
    default, nine = work / "peers.toml", work / "peers9.toml"
    write_payload_manifest(default, files)
    write_payload_manifest(nine, files, block_size=9)
    nsis_out = work / "peers-nsis.exe"
    script = work / "peers.nsi"
    write_nsis_script(script, files, nsis_out)
    cpus = args.cpus
    contenders = []
    if not args.no_nsis:
        contenders.append(("makensis (NSIS peer, bzip2)", lambda: makensis(args.makensis, script, nsis_out, cpus)))
    contenders += [file_by_file("bzip2 -9", ["bzip2", "-9", "-c"], files, work, cpus),
                   file_by_file("lbzip2 -9 -n 2", ["lbzip2", "-9", "-n", "2", "-c"], files, work, cpus)]
    contenders += setupkit_contenders(kits, default, nine, stub, work / "peers-out.exe", cpus)
    load_start = load_text()
    rows = measure_rounds(args, contenders)
    print("=" * 100)
    print(f"Builder against its peers: the five files of the unpacking benchmark, {total / 1e6:.1f} MB;"
          f" {processors_text(args)}; median of {args.runs} interleaved round(s)")
    print(f"  at start {load_start}; at end {load_text()}")
    print_rows(rows, total)
    print("  output: the setup file (setupkit, makensis) or the streams' total (bzip2, lbzip2);"
          f" setupkit's stub: {stub.name}, {stub.stat().st_size} bytes")
    label = kits[-1][0]
    ours, bz, lbz = rows[f"{label} build"], rows["bzip2 -9, file by file"], rows["lbzip2 -9 -n 2, file by file"]
    vs_bz, cpu_vs_bz, vs_lbz = ours["wall"] / bz["wall"], ours["cpu"] / bz["cpu"], ours["wall"] / lbz["wall"]
    nsis = rows.get("makensis (NSIS peer, bzip2)")
    line = f"{label} build / bzip2 -9: wall {vs_bz:.2f}x, CPU {cpu_vs_bz:.2f}x;"
    if nsis:
        line += f" / makensis: wall {ours['wall'] / nsis['wall']:.2f}x, CPU {ours['cpu'] / nsis['cpu']:.2f}x;"
    print(line + f" / lbzip2 -9 -n 2: wall {vs_lbz:.2f}x")
    streams = sum(stored for stored, _ in ours["files"].values())
    vs_bz_size = streams / bz["size"] - 1
    print(goal(f"payload: {label} build wall / lbzip2 -9 -n 2's <= {GOAL_WALL_VS_LBZIP2:.1f}x: {vs_lbz:.2f}, with its"
               f" streams within {GOAL_SIZE_VS_BZIP2 * 100:.1f}% of bzip2 -9's: {vs_bz_size * 100:+.2f}%"
               f" ({streams} against {bz['size']} bytes)",
               vs_lbz <= GOAL_WALL_VS_LBZIP2 and vs_bz_size <= GOAL_SIZE_VS_BZIP2))
    choice_cost_goal("payload", label, ours, rows[f"{label} block_size = 9"])
    compare_with_full_search(args, "payload", label, ours["files"], kits[-1][1], files, work, stub)
    print(goal(f"{label} build wall <= {GOAL_WALL_VS_BZIP2} x bzip2 -9's: {vs_bz:.2f}", vs_bz <= GOAL_WALL_VS_BZIP2))
    if nsis:
        vs_nsis = ours["wall"] / nsis["wall"]
        print(goal(f"{label} build wall <= {GOAL_WALL_VS_NSIS} x makensis's: {vs_nsis:.2f}",
                   vs_nsis <= GOAL_WALL_VS_NSIS))
    print(goal(f"{label} build CPU <= {GOAL_CPU_VS_BZIP2} x bzip2 -9's: {cpu_vs_bz:.2f}",
               cpu_vs_bz <= GOAL_CPU_VS_BZIP2))
    print("=" * 100, flush=True)


def tree_section(args, work: Path, kits: list[list[str]], stub: Path) -> None:
    """Part 1b: the release tree, setupkit's default build against block_size = 9 and lbzip2."""
    say("making the release tree")
    files = make_tree(Path(args.tree))
    total = sum(f.size for f in files)
    default, nine = work / "tree.toml", work / "tree9.toml"
    write_payload_manifest(default, files)
    write_payload_manifest(nine, files, block_size=9)
    cpus = args.cpus
    contenders = [file_by_file("lbzip2 -9 -n 2", ["lbzip2", "-9", "-n", "2", "-c"], files, work, cpus)]
    contenders += setupkit_contenders(kits, default, nine, stub, work / "tree-out.exe", cpus)
    load_start = load_text()
    rows = measure_rounds(args, contenders)
    print("=" * 100)
    print(f"Builder on a release tree: {len(files)} files of 1 to 20 MB ({', '.join(sorted(set(f.kind for f in files)))}),"
          f" {total / 1e6:.1f} MB; {processors_text(args)}; median of {args.runs} interleaved round(s)")
    print(f"  at start {load_start}; at end {load_text()}")
    print_rows(rows, total)
    label = kits[-1][0]
    ours = rows[f"{label} build"]
    print(f"{label} build / lbzip2 -9 -n 2: wall {ours['wall'] / rows['lbzip2 -9 -n 2, file by file']['wall']:.2f}x")
    choice_cost_goal("tree", label, ours, rows[f"{label} block_size = 9"])
    compare_with_full_search(args, "tree", label, ours["files"], kits[-1][1], files, work, stub)
    print("=" * 100, flush=True)


def makensis(makensis_path: str, script: Path, output: Path, cpus: str = "") -> dict:
    facts = run(confined([makensis_path, "-V2", "-NOCD", str(script)], cpus))
    facts["size"] = output.stat().st_size
    output.unlink()
    return facts


def large_section(args, work: Path, kits: list[list[str]], stub: Path) -> None:
    """Part 2: a large package, stored and bzip2."""
    say(f"making a {args.size_mb} MB payload")
    files = make_payload(work / "payload", args.size_mb)
    rows = []
    load_start = load_text()
    for mode in args.modes.split(","):
        manifest = work / f"{mode}.toml"
        write_manifest(manifest, mode, files)
        for label, kit in kits:
            say(f"{label}, {mode}")
            rows.append((label, mode, build(kit, manifest, stub, work / "out.exe")))
    print("=" * 100)
    print(f"Builder: a {args.size_mb} MB package (half random, half text, 4 files);"
          f" {len(os.sched_getaffinity(0))} processors")
    print(f"  at start {load_start}; at end {load_text()}")
    print(f"{'setupkit':<16}{'mode':<8}{'wall s':>9}{'CPU s':>9}{'MB/s':>8}{'peak RSS MiB':>14}{'setup file MB':>15}")
    peak_ok = speed_ok = True
    speed = None
    for label, mode, f in rows:
        peak = f["rss_kib"] / 1024
        print(f"{label:<16}{mode:<8}{f['wall']:>9.1f}{f['cpu']:>9.1f}"
              f"{args.size_mb / f['wall']:>8.1f}{peak:>14.1f}{f['size'] / 1e6:>15.1f}")
        if label == kits[-1][0]:
            peak_ok = peak_ok and peak < GOAL_PEAK_MIB
            if mode == "bzip2":
                speed = args.size_mb / f["wall"]
                speed_ok = speed >= GOAL_LARGE_MB_S
    print(goal(f"peak resident memory of {kits[-1][0]} below {GOAL_PEAK_MIB} MiB", peak_ok))
    if speed is not None:
        print(goal(f"{kits[-1][0]}, bzip2 package: at least {GOAL_LARGE_MB_S:.0f} MB/s: {speed:.1f}", speed_ok))
    print("=" * 100, flush=True)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--setupkit", action="append", required=True,
                        help="LABEL=PATH of a setupkit to time (repeatable), or a plain PATH")
    parser.add_argument("--work", required=True, help="scratch folder outside the repository")
    parser.add_argument("--stub", required=True,
                        help="the setup program to build on (setupkit takes a real PE image only)")
    parser.add_argument("--size-mb", type=int, default=int(os.environ.get("SETUP_BENCH_BUILDER_MB", "1900")),
                        help="the large package's size; 0: no large package")
    parser.add_argument("--modes", default="stored,bzip2")
    parser.add_argument("--peer-payload", help="folder of the five-file payload (made when missing);"
                                               " without it, no comparison with the peers")
    parser.add_argument("--makensis", default="makensis")
    parser.add_argument("--no-nsis", action="store_true", help="leave the makensis peer out")
    parser.add_argument("--decoder-speed", help="bzip2_decoder_speed: also time the setup's decoding of the"
                                                " default build's streams against the full search's")
    parser.add_argument("--tree", help="folder of the release tree (made when missing); without it, no tree")
    parser.add_argument("--cpus", default=os.environ.get("SETUP_BENCH_CPUS", "0,1"),
                        help="processors every contender is confined to (taskset -c); empty or all: all")
    parser.add_argument("--runs", type=int, default=int(os.environ.get("SETUP_BENCH_BUILDER_RUNS", "3")),
                        help="rounds of the comparison with the peers")
    args = parser.parse_args()
    if args.cpus == "all":
        args.cpus = ""
    work = Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    stub = Path(args.stub)
    kits = [k.split("=", 1) if "=" in k else ["setupkit", k] for k in args.setupkit]
    if args.peer_payload:
        peers_section(args, work, kits, stub)
    if args.tree:
        tree_section(args, work, kits, stub)
    if args.size_mb > 0:
        large_section(args, work, kits, stub)
    return 0


if __name__ == "__main__":
    sys.exit(main())
