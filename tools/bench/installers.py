"""Builds the two installers the benchmark compares from the same payload:
ours (setupkit, bzip2-packed, five items that run nothing) and an NSIS
installer doing the same work (silent, bzip2 per file, unpack then delete).
"""
from __future__ import annotations

import json
import subprocess
from pathlib import Path

from payload import PayloadFile

# The folder (below the user's temporary folder) the NSIS installer unpacks into.
NSIS_FOLDER = "setup-bench"


def _toml_text(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_manifest(path: Path, files: list[PayloadFile], block_size: int | None = None) -> None:
    """A package that unpacks the files, runs nothing, deletes them again and
    ends without any message (no picture, no optional item, empty done text);
    with `block_size`, every file's bzip2 block size is fixed to it."""
    lines = ["[package]", 'pack_mode = "bzip2"', "admin_check = false", 'version = "1.0.0"',
             'title = "Benchmark"', 'done_text = ""', 'fail_text = "Benchmark setup failed."']
    lines += [f"block_size = {block_size}", ""] if block_size else [""]
    for f in files:
        lines += ["[[item]]", f"source = {_toml_text(str(f.path))}", f"name = {_toml_text(f.name)}",
                  'kind = "none"', ""]
    path.write_text("\n".join(lines), encoding="utf-8")


def build_ours(setupkit: Path, manifest: Path, output: Path, stub: Path | None) -> subprocess.Popen:
    """Starts the builder for the x64 setup; the caller waits for it."""
    command = [str(setupkit), "build", str(manifest), "-o", str(output), "--arch", "x64"]
    if stub:
        command += ["--stub", str(stub)]
    return subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def write_nsis_script(path: Path, files: list[PayloadFile], output: Path) -> None:
    """The NSIS equivalent: 64-bit Unicode stub, bzip2 per file (not solid),
    silent, no elevation; one section that unpacks the files into a folder
    of the temporary folder and deletes them again."""
    lines = ["Unicode true", "Target amd64-unicode", "SetCompressor /FINAL bzip2", "SilentInstall silent",
             "RequestExecutionLevel user", f'OutFile "{output}"', 'Name "Benchmark"', "",
             "Section", f'  SetOutPath "$TEMP\\{NSIS_FOLDER}"']
    lines += [f'  File "{f.path}"' for f in files]
    lines += [f'  Delete "$TEMP\\{NSIS_FOLDER}\\{f.name}"' for f in files]
    lines += ['  SetOutPath "$TEMP"', f'  RMDir "$TEMP\\{NSIS_FOLDER}"', "SectionEnd", ""]
    path.write_text("\n".join(lines), encoding="utf-8")


def build_nsis(makensis: str, script: Path) -> subprocess.Popen:
    """Starts makensis; the caller waits for it."""
    return subprocess.Popen([makensis, "-V2", "-NOCD", str(script)], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)


def packed_streams(setupkit: Path, setup_file: Path) -> list[tuple[str, int, int]]:
    """(name, offset, size) of each file's bzip2 stream inside our setup file,
    as `setupkit inspect --json` reports them."""
    out = subprocess.run([str(setupkit), "inspect", "--json", str(setup_file)], capture_output=True, text=True,
                         check=True)
    report = json.loads(out.stdout)["result"]  # the outcome document's result: inspect's report
    return [(f["name"], int(f["offset"]), int(f["size"])) for f in report["files"]]


def cut_streams(setup_file: Path, streams: list[tuple[str, int, int]], folder: Path) -> list[Path]:
    """Copies each stream out of the setup file into `folder`/<name>.bz2."""
    folder.mkdir(parents=True, exist_ok=True)
    written = []
    with open(setup_file, "rb") as source:
        for name, offset, size in streams:
            source.seek(offset)
            target = folder / (name + ".bz2")
            target.write_bytes(source.read(size))
            written.append(target)
    return written
