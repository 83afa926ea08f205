"""Timed runs with the peak memory of the measured process.

Memory comes from the process's own accounting in /proc/<pid>/status:
RssAnon (private anonymous memory resident now; its maximum over the run is
polled every few milliseconds) and VmHWM (the kernel's own peak of the whole
resident set, file-backed pages included). Under Wine the Linux process that
runs a Windows program is the one whose command line names the .exe.
"""
from __future__ import annotations

import contextlib
import dataclasses
import os
import signal
import subprocess
import threading
import time
from pathlib import Path

POLL_SECONDS = 0.005
# How often the watched folders are looked at: the small files of a quick
# run lie there for a few tenths of a second only.
WATCH_SECONDS = 0.02


@dataclasses.dataclass
class Measurement:
    """One timed run."""
    seconds: float
    cpu_seconds: float     # user + system time of the started process (and children it waited for)
    exit_code: int
    rss_anon_kib: int      # maximum of RssAnon seen; 0 when no process matched
    hwm_kib: int           # last VmHWM seen (a peak by itself)
    samples: int           # how many times the status was read
    threads: int           # most threads the process had at once
    seen_files: set[str]   # payload names seen in the watched folder during the run
    stderr: str = ""


def _status_fields(pid: int) -> dict[str, int] | None:
    try:
        with open(f"/proc/{pid}/status", "rb") as f:
            text = f.read().decode(errors="replace")
    except OSError:
        return None
    fields = {}
    for line in text.splitlines():
        name, _, rest = line.partition(":")
        if name in ("RssAnon", "VmHWM", "Threads"):
            fields[name] = int(rest.split()[0])
    return fields


def _children(pid: int) -> list[int]:
    found = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with contextlib.suppress(OSError):
                with open(f"/proc/{pid}/task/{task}/children") as f:
                    found += [int(x) for x in f.read().split()]
    except OSError:
        pass
    return found


def _cmdline(pid: int) -> str:
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return ""


def _matching_pids(root: int, needle: str) -> list[int]:
    """`root` and its descendants whose command line holds `needle` (any case)."""
    matched, queue, seen = [], [root], set()
    while queue:
        pid = queue.pop()
        if pid in seen:
            continue
        seen.add(pid)
        if needle.lower() in _cmdline(pid).lower():
            matched.append(pid)
        queue += _children(pid)
    return matched


class _FolderWatch(threading.Thread):
    """Notes which of the given file names appear anywhere below the given
    folders while a run lasts (to confirm that the run really unpacked them)."""

    def __init__(self, folders: list[Path], names: set[str]) -> None:
        super().__init__(daemon=True)
        self.folders, self.names, self.seen = folders, names, set()
        self.stop = threading.Event()

    def run(self) -> None:
        if not self.folders or not self.names:
            return
        while not self.stop.wait(WATCH_SECONDS):
            for folder in self.folders:
                for _, _, files in os.walk(folder):
                    self.seen.update(self.names.intersection(files))


def run_measured(command: list[str], env: dict[str, str], process_name: str, timeout: float,
                 stderr_path: Path, watch_folders: list[Path] | None = None, watch_names: set[str] | None = None,
                 cwd: Path | None = None, on_stderr_line=None) -> Measurement:
    """Runs `command` to its end and measures it. The memory figures are those
    of the processes in its tree whose command line holds `process_name`.
    Standard error goes to the file `stderr_path` (not a pipe: helper
    processes that Wine starts inherit it and outlive the run); each new line
    is handed to `on_stderr_line(line)`, which may return a text to stop the
    run with that error."""
    watch = _FolderWatch(list(watch_folders or ()), set(watch_names or ()))
    watch.start()
    problems: list[str] = []
    with open(stderr_path, "wb") as err_out, open(stderr_path, "rb") as err_in:
        started = time.monotonic()
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=err_out, cwd=str(cwd) if cwd else None, start_new_session=True)
        pending = b""

        def scan_stderr() -> None:
            nonlocal pending
            pending += err_in.read()
            *complete, pending = pending.split(b"\n")
            for raw in complete:
                if on_stderr_line and (problem := on_stderr_line(raw.decode(errors="replace"))):
                    problems.append(problem)

        rss_anon = hwm = samples = polls = threads = 0
        targets: list[int] = []
        usage = None
        try:
            while True:
                # wait4 rather than poll: it also gives the process's CPU time.
                pid, status, usage = os.wait4(process.pid, os.WNOHANG)
                if pid:
                    process.returncode = os.waitstatus_to_exitcode(status)
                    break
                if time.monotonic() - started > timeout:
                    problems.append(f"no end within {timeout:.0f} s")
                if polls % 20 == 0:
                    scan_stderr()
                if problems:
                    with contextlib.suppress(OSError):
                        os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
                    usage = None
                    break
                # Look for the program's process again now and then: the
                # loader may hand over to a child.
                if not targets or polls % 50 == 0:
                    targets = _matching_pids(process.pid, process_name) or targets
                for pid in targets:
                    fields = _status_fields(pid)
                    if fields:
                        samples += 1
                        rss_anon = max(rss_anon, fields.get("RssAnon", 0))
                        hwm = max(hwm, fields.get("VmHWM", 0))
                        threads = max(threads, fields.get("Threads", 0))
                polls += 1
                time.sleep(POLL_SECONDS)
        finally:
            seconds = time.monotonic() - started
            watch.stop.set()
            watch.join(5)
        scan_stderr()
    stderr_text = stderr_path.read_text(errors="replace")
    if problems:
        raise RuntimeError(f"{' '.join(command)}: " + "; ".join(problems) + "\nstderr:\n" + stderr_text[-3000:])
    code = process.returncode
    cpu = usage.ru_utime + usage.ru_stime if usage else 0.0
    return Measurement(seconds, cpu, code & 0xFF if code >= 0 else code, rss_anon, hwm, samples, threads,
                       watch.seen, stderr_text)


def run_timed(command: list[str], stdout_path: Path | None = None) -> tuple[float, float]:
    """Wall time and CPU time (user + system) of a plain Linux command, its
    output going to a file or nowhere."""
    with open(stdout_path, "wb") if stdout_path else open(os.devnull, "wb") as out:
        started = time.monotonic()
        process = subprocess.Popen(command, stdout=out)
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.monotonic() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} ended with status {process.returncode}")
    return seconds, usage.ru_utime + usage.ru_stime
