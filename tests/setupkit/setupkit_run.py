"""Shared helpers of the setupkit command tests: running the builder, small
manifests and stubs, and the schema check of its JSON outcome."""
import json
import os
import re
import subprocess
import tempfile
import unittest
from pathlib import Path

SETUPKIT = os.environ.get("SETUPKIT_BINARY", "")
SOURCE_ROOT = Path(os.environ.get("SETUPKIT_SOURCE_ROOT", Path(__file__).resolve().parents[2]))
STUB_X86 = os.environ.get("SETUPKIT_STUB_X86", "")

DIAGNOSTIC_KEYS = {"code", "file", "line", "column", "message"}
OUTCOME_KEYS = {"command", "ok", "exit_code", "errors", "warnings", "result"}


def documented_codes() -> dict:
    """The code table of docs/diagnostics.md: code -> "error" or "warning"."""
    text = (SOURCE_ROOT / "docs/diagnostics.md").read_text(encoding="utf-8")
    return dict(re.findall(r"^\| `([a-z0-9-]+)` \| (error|warning) \|", text, re.M))


CODES = documented_codes()


def fake_stub() -> bytes:
    """4 KiB standing in for setup.exe: an x86 program's headers ("MZ", the new
    header at 0x80, "PE\\0\\0", machine 0x014C and the start of a 32-bit
    optional header) and a fixed pattern."""
    stub = bytearray((i * 7 + 3) & 0xFF for i in range(4096))
    stub[0:2] = b"MZ"
    stub[0x3C:0x40] = (0x80).to_bytes(4, "little")
    stub[0x80:0x86] = b"PE\0\0" + (0x014C).to_bytes(2, "little")
    stub[0x86:0x88] = (0).to_bytes(2, "little")        # no sections
    stub[0x8C:0x94] = bytes(8)                          # no symbol table
    stub[0x94:0x96] = (0xE0).to_bytes(2, "little")     # SizeOfOptionalHeader
    stub[0x98:0x9A] = (0x10B).to_bytes(2, "little")    # a 32-bit optional header, whose checksum every build writes
    stub[0xD4:0xD8] = (0x200).to_bytes(4, "little")    # SizeOfHeaders
    stub[0xF4:0xF8] = (0).to_bytes(4, "little")        # no data directories
    return bytes(stub)


class Folder:
    """A temporary folder with a stub, two small sources and a good manifest."""

    def __init__(self):
        self._dir = tempfile.TemporaryDirectory(prefix="setupkit-cmd-")
        self.path = Path(self._dir.name)
        (self.path / "stub.exe").write_bytes(fake_stub())
        (self.path / "a.txt").write_text("hello " * 1000)
        (self.path / "b.txt").write_text("bb")
        self.write("ok.toml", '[package]\ntitle = "T"\n[[item]]\nsource = "a.txt"\nkind = "none"\n'
                              '[[item]]\nsource = "b.txt"\nkind = "none"\n')

    def write(self, name: str, text: str) -> Path:
        path = self.path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
        return path

    def run(self, *args: str, timeout: int = 300) -> subprocess.CompletedProcess:
        return subprocess.run([SETUPKIT, *args], cwd=self.path, capture_output=True, text=True, timeout=timeout)

    def temporaries(self, folder: str = ".") -> list:
        return sorted(p.name for p in (self.path / folder).iterdir() if p.name.endswith(".tmp"))

    def cleanup(self):
        self._dir.cleanup()


class CommandTest(unittest.TestCase):
    """Checks a --json run: one document on stdout, of the documented shape."""

    def setUp(self):
        if not SETUPKIT or not Path(SETUPKIT).exists():
            self.skipTest("setupkit not built")
        self.folder = Folder()
        self.addCleanup(self.folder.cleanup)

    def outcome(self, *args: str) -> dict:
        run = self.folder.run(*args, "--json")
        doc = json.loads(run.stdout)  # exactly one document: anything else fails here
        self.assertEqual(set(doc), OUTCOME_KEYS, run.stdout)
        self.assertEqual(doc["exit_code"], run.returncode, run.stderr)
        self.assertEqual(doc["ok"], run.returncode == 0)
        self.assertEqual(doc["ok"], doc["errors"] == [], run.stdout)
        for kind, key in (("error", "errors"), ("warning", "warnings")):
            for d in doc[key]:
                self.assertEqual(set(d), DIAGNOSTIC_KEYS, d)
                self.assertIn(d["code"], CODES, d)
                self.assertIsInstance(d["message"], str)
                self.assertTrue(d["line"] is None or (isinstance(d["line"], int) and d["line"] > 0), d)
                self.assertTrue(d["column"] is None or isinstance(d["column"], int), d)
                if key == "warnings":
                    self.assertEqual(CODES[d["code"]], kind, d)
        return doc
