"""Wine's registry files (system.reg: the local machine hive, user.reg: the
current user's hive): read into a case-insensitive map, and a key with
values appended to one while no wineserver runs. Wine writes them as text
with its own escapes; a value's data is a quoted string, str(2)/str(7)
text, dword:, or hex(...) bytes that may go on over several lines.
"""
from __future__ import annotations

import re
import time
from pathlib import Path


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
    """One of Wine's registry files read into a case-insensitive map."""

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


def append_key(path: Path, key: str, values: dict[str, object]) -> None:
    """Appends a key with values to a registry file, for Wine to read when
    its server next starts: key relative to the file's hive; str values
    become strings, int values 32-bit integers."""
    lines = [f"\n[{_escape_reg(key.strip(chr(92)))}] {int(time.time())}"]
    for value_name, data in values.items():
        label = "@" if value_name == "" else f'"{_escape_reg(value_name)}"'
        if isinstance(data, int):
            lines.append(f"{label}=dword:{data & 0xFFFFFFFF:08x}")
        else:
            lines.append(f'{label}="{_escape_reg(str(data))}"')
    with open(path, "a", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
