"""What a screen reader finds in a window of a program running under Wine.

a11y_probe.exe (tests/e2e/programs/a11y_probe.c), started in the same
prefix while the program runs, asks the window titled T for its client
area's accessible object, walks the children and writes what it finds; this
module runs it and reads its report. Wine's own oleacc answers for windows
that do not answer the query themselves (a standard client object whose
children are the child windows).

Where the probe is: SETUP_E2E_A11Y_PROBE (set by CTest and the demo), or
compiled here from its source with the mingw-w64 compiler.
"""
from __future__ import annotations

import dataclasses
import re
import subprocess
import tempfile
from functools import lru_cache
from pathlib import Path

from wine.builds import compiled_test_program
from wine.host import HarnessError, arch, time_scale, wine_loader

# Roles and states as oleacc numbers them.
ROLE_CLIENT = 0x0A
ROLE_DIALOG = 0x12
ROLE_STATICTEXT = 0x29
ROLE_TEXT = 0x2A
ROLE_PUSHBUTTON = 0x2B
ROLE_CHECKBUTTON = 0x2C
ROLE_PROGRESSBAR = 0x30
ROLE_WINDOW = 0x09
STATE_UNAVAILABLE = 0x1
STATE_FOCUSED = 0x4
STATE_CHECKED = 0x10
STATE_READONLY = 0x40
STATE_DEFAULT = 0x100
STATE_FOCUSABLE = 0x100000

_FIELD = re.compile(r'([\w-]+)=("(?:[^"\\]|\\.)*"|\S+)')


def _value(text: str):
    if text == "-":
        return None
    if text.startswith('"'):
        return re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r"}.get(m.group(1), m.group(1)), text[1:-1])
    return text


def _fields(text: str) -> dict:
    return {key: _value(value) for key, value in _FIELD.findall(text)}


@dataclasses.dataclass
class Element:
    """One accessible element: its fields as the probe wrote them (role,
    name, value, state, location, action, shortcut, hit; for a child
    window also class, text and style, and its own client object's fields
    with the prefix "client-")."""
    kind: str                      # "object", "child <n>" or "child object"
    fields: dict

    def number(self, key: str) -> int | None:
        value = self.fields.get(key)
        return int(value, 0) if value is not None else None

    @property
    def role(self) -> int | None:
        return self.number("role")

    @property
    def state(self) -> int:
        return self.number("state") or 0

    @property
    def name(self) -> str | None:
        return self.fields.get("name")

    @property
    def location(self) -> tuple[int, int, int, int] | None:
        value = self.fields.get("location")
        return tuple(int(v) for v in value.split(",")) if value else None

    def get(self, key: str):
        return self.fields.get(key)


@dataclasses.dataclass
class Report:
    """What the probe found in one window."""
    lines: list[str]
    window: dict
    keyboard_focus: dict | None      # the focused window's class/text, "self" when the window itself
    object: Element | None
    children: list[Element]
    controls: list[dict]             # child windows in Z order
    pressed: str | None = None       # accDoDefaultAction's result, as hex text

    @property
    def text(self) -> str:
        return "\n".join(self.lines)

    def tab_order(self) -> list[dict]:
        """The visible tab stops (class, text, flags) in the order Tab visits
        them; a disabled one is passed over until it is enabled."""
        return [c for c in self.controls if "tabstop" in c.get("flags", "") and "visible" in c.get("flags", "")]


def parse(text: str) -> Report:
    lines = [line for line in text.splitlines() if line.strip()]
    report = Report(lines, {}, None, None, [], [])
    for line in lines:
        head, _, rest = line.partition(" ")
        if head == "window":
            report.window = _fields(rest)
        elif head == "keyboard-focus":
            if rest.startswith("none"):
                report.keyboard_focus = None
            else:
                where, _, more = rest.partition(" ")
                report.keyboard_focus = {"where": where, **_fields(more), "flags": more}
        elif head == "object":
            report.object = Element("object", _fields(rest))
        elif head == "child":
            own, _, client = rest.partition(" | client")
            fields = _fields(own)
            fields.update({"client-" + k: v for k, v in _fields(client).items()})
            kind = "child " + own.split(" ", 1)[0]
            report.children.append(Element(kind, fields))
        elif head == "control":
            report.controls.append({**_fields(rest), "flags": rest.rsplit("style=", 1)[-1]})
        elif head == "pressed":
            report.pressed = rest.split()[-1]
        elif head in ("no",):
            raise HarnessError("accessibility probe: " + line)
    return report


@lru_cache(maxsize=None)
def probe_exe() -> Path | None:
    """a11y_probe.exe of the build under test, or compiled here from its source."""
    return compiled_test_program("SETUP_E2E_A11Y_PROBE", "a11y_probe.c",
                                 ["-loleacc", "-lole32", "-loleaut32", "-luser32"])


def probe(prefix, title: str, press: int | None = None, timeout: float = 60.0) -> Report:
    """Runs the probe in `prefix` (a wine.prefix.Prefix whose program is
    running) on the visible window titled `title`; with `press`, the probe
    then does child `press`'s default action."""
    exe = probe_exe()
    if exe is None:
        raise HarnessError("no a11y_probe.exe (SETUP_E2E_A11Y_PROBE) and no compiler to make one")
    out = Path(tempfile.mkdtemp(prefix="a11y-", dir=prefix.work)) / "report.txt"
    args = [wine_loader(), str(exe), prefix.windows_path(out), title]
    if press is not None:
        args.append(f"press={press}")
    result = subprocess.run(args, env=prefix.env("-all"), stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=timeout * time_scale())
    text = out.read_text(encoding="utf-8") if out.exists() else ""
    if result.returncode != 0:
        raise HarnessError(f"accessibility probe on {title!r} ended with {result.returncode}: {text}"
                           f"{result.stderr.decode(errors='replace')[-2000:]}")
    return parse(text)
