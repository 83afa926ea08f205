"""What Wine's stderr tells about a run (with WINEDEBUG=-all,err+all,+msgbox):
the text of each message box the program showed, and whether Wine's X
driver lost the virtual screen, in which case the run says nothing about
the program and is tried again in a fresh prefix.
"""
from __future__ import annotations

import dataclasses
import re
import sys

from wine.host import HarnessError, arch

MSGBOX_LINE = re.compile(r'trace:msgbox:MSGBOX_OnInit L"(.*)$')
# Wine's X driver could not talk to the X server: user32 fell back to its
# null driver (every window creation fails), or the connection broke.
_DISPLAY_LOST = re.compile(r"nodrv_CreateWindow|X connection to \S+ broken")


class DisplayLost(HarnessError):
    """Wine lost its connection to the virtual screen during a run (its X
    driver failed to start), so the run says nothing about the program."""


@dataclasses.dataclass
class MessageBox:
    """One message box the program showed."""
    text: str
    truncated: bool = False   # Wine cuts long texts in its trace
    answer: str = ""          # the keys sent to close it


def decode_trace_text(rest: str) -> tuple[str, bool]:
    """Decodes Wine's debugstr_w text (the part after L"); also tells
    whether Wine cut it."""
    truncated = rest.endswith('"...')
    body = rest[:-4] if truncated else rest[:-1] if rest.endswith('"') else rest
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c == "\\" and i + 1 < len(body):
            n = body[i + 1]
            if n in "nrt\\\"'":
                out.append({"n": "\n", "r": "\r", "t": "\t"}.get(n, n))
                i += 2
                continue
            m = re.match(r"[0-9a-fA-F]{4}", body[i + 1:])
            if m:
                out.append(chr(int(m.group(0), 16)))
                i += 5
                continue
        out.append(c)
        i += 1
    return "".join(out), truncated


def message_box(line: str) -> MessageBox | None:
    """The message box a line of stderr traces, or None."""
    m = MSGBOX_LINE.search(line)
    return MessageBox(*decode_trace_text(m.group(1))) if m else None


def raise_when_display_lost(program, lines: list[str]) -> None:
    """Raises DisplayLost when Wine's stderr shows that its X driver lost
    the screen."""
    lost = [line for line in lines if _DISPLAY_LOST.search(line)]
    if lost:
        raise DisplayLost(f"{program}: Wine lost its X connection: {lost[0]}\nstderr:\n" + "\n".join(lines[-40:]))


def once_more_when_display_lost(attempt, renew, name: str):
    """Returns attempt(); when that raises DisplayLost, says so on stderr,
    calls renew() (a fresh prefix) and tries again: once under the 64-bit
    Wine, twice under the emulated 32-bit Wine, where the loss is seen now
    and then, twice in a row once. Every other error, and a DisplayLost on
    the last try, passes on: a lost X connection is told by the X driver's
    own lines on stderr, never by anything the setup does."""
    retries = 2 if arch() == "x86" else 1
    for retry in range(retries + 1):
        try:
            return attempt()
        except DisplayLost as error:
            if retry == retries:
                raise
            first = str(error).splitlines()[0]
            print(f"\n{name}: {first}\n{name}: running it once more in a fresh prefix", file=sys.stderr, flush=True)
            renew()
    raise AssertionError("unreachable")
