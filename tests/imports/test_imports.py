"""The DLLs setup.exe imports: only DLLs of the system's known-DLLs list on
every supported Windows, which Windows always takes from the system folder.
Any other DLL would be looked for beside the setup file first; the same holds
for a function that a known DLL forwards to another DLL. The import
directory is read from the PE file itself.

  SETUP_IMPORTS_EXES   setup.exe files to check, separated by the path separator

`test_imports.py --list FILE...` prints the DLLs and functions each file imports.
"""
from __future__ import annotations

import os
import struct
import sys
import unittest
from pathlib import Path

# Known DLLs of every Windows from XP to 11 (and the C runtime, which the
# loader keeps in the system folder), in lower case.
ALLOWED = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "msvcrt.dll",
           "ole32.dll", "oleaut32.dll", "comdlg32.dll", "rpcrt4.dll"}
# Functions that a known DLL forwards to a DLL outside the known-DLLs list,
# which the loader would then look for beside the setup file while the
# process starts: RtlGenRandom (advapi32 forwards it to cryptbase.dll).
FORWARDED_OUT = {"SystemFunction036"}


def _sections(data: bytes, pe: int) -> list[tuple[int, int, int]]:
    count = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    first = pe + 24 + optional_size
    out = []
    for i in range(count):
        at = first + 40 * i
        virtual_size, virtual_address, raw_size, raw_offset = struct.unpack_from("<IIII", data, at + 8)
        out.append((virtual_address, max(virtual_size, raw_size), raw_offset))
    return out


def _offset(sections, rva: int) -> int:
    for address, size, raw in sections:
        if address <= rva < address + size:
            return raw + rva - address
    raise ValueError(f"RVA {rva:#x} in no section")


def _text(data: bytes, at: int) -> str:
    return data[at:data.index(b"\0", at)].decode("ascii")


def imports(path: Path) -> dict[str, list[str]]:
    """The import directory and the delay-load directory of a PE file: each
    DLL's name as written there, with the names of the functions taken from
    it ("#n" for an import by ordinal)."""
    data = path.read_bytes()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError(f"{path}: no PE image")
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    thunk_format, ordinal_flag = ("<I", 1 << 31) if magic == 0x10B else ("<Q", 1 << 63)
    thunk_size = struct.calcsize(thunk_format)
    directories = optional + (96 if magic == 0x10B else 112)
    sections = _sections(data, pe)
    out: dict[str, list[str]] = {}
    # (directory index, descriptor size, offset of the name, offset of the name table)
    for index, entry_size, name_at, table_at in ((1, 20, 12, 0), (13, 32, 4, 16)):
        rva, size = struct.unpack_from("<II", data, directories + 8 * index)
        if rva == 0 or size == 0:
            continue
        at = _offset(sections, rva)
        while True:
            entry = data[at:at + entry_size]
            if entry == bytes(entry_size):
                break
            dll = _text(data, _offset(sections, struct.unpack_from("<I", entry, name_at)[0]))
            table = struct.unpack_from("<I", entry, table_at)[0]
            if table == 0 and index == 1:
                table = struct.unpack_from("<I", entry, 16)[0]  # no lookup table: the address table
            functions = out.setdefault(dll, [])
            thunk = _offset(sections, table)
            while (value := struct.unpack_from(thunk_format, data, thunk)[0]) != 0:
                if value & ordinal_flag:
                    functions.append(f"#{value & 0xFFFF}")
                else:
                    functions.append(_text(data, _offset(sections, value & 0x7FFFFFFF) + 2))
                thunk += thunk_size
            at += entry_size
    return out


def imported_dlls(path: Path) -> list[str]:
    """Names of the DLLs in the import directory and the delay-load
    directory of a PE file, as written there."""
    return list(imports(path))


class ImportTableTest(unittest.TestCase):

    def test_setup_imports_only_known_dlls(self):
        exes = [Path(p) for p in os.environ.get("SETUP_IMPORTS_EXES", "").split(os.pathsep) if p]
        if not exes:
            self.skipTest("SETUP_IMPORTS_EXES names no setup.exe")
        for exe in exes:
            with self.subTest(exe=str(exe)):
                names = imported_dlls(exe)
                self.assertIn("kernel32.dll", [n.lower() for n in names])
                self.assertEqual(sorted(n for n in names if n.lower() not in ALLOWED), [])

    def test_setup_imports_no_function_forwarded_out_of_the_known_dlls(self):
        exes = [Path(p) for p in os.environ.get("SETUP_IMPORTS_EXES", "").split(os.pathsep) if p]
        if not exes:
            self.skipTest("SETUP_IMPORTS_EXES names no setup.exe")
        for exe in exes:
            with self.subTest(exe=str(exe)):
                functions = imports(exe)
                self.assertIn("GetProcAddress", functions.get("KERNEL32.dll", []) +
                              functions.get("kernel32.dll", []))
                found = sorted(f"{dll}!{name}" for dll, names in functions.items()
                               for name in names if name in FORWARDED_OUT)
                self.assertEqual(found, [])


if __name__ == "__main__":
    # With --list FILE...: prints each file's imported DLLs and functions.
    if len(sys.argv) > 2 and sys.argv[1] == "--list":
        for name in sys.argv[2:]:
            print(name)
            for dll, names in imports(Path(name)).items():
                print(f"  {dll}: {' '.join(names)}")
    else:
        unittest.main()
