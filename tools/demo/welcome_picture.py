"""The demo's welcome picture, drawn with ImageMagick at build time: a
title area for the window's heading, the product's name on a coloured
band, a quiet area for the version line, and the two buttons drawn exactly
on the welcome screen's zones (bounds included), 400 x 269 pixels."""
from __future__ import annotations

import subprocess
from pathlib import Path

from wine.builds import CANCEL_ZONE as CANCEL, CONFIRM_ZONE as CONFIRM  # x from, y from, x to, y to

WIDTH, HEIGHT = 400, 269
FONT = "DejaVu-Sans"
FONT_BOLD = "DejaVu-Sans-Bold"


def _button(box: tuple[int, int, int, int], fill: str, edge: str, text: str, ink: str) -> list[str]:
    x0, y0, x1, y1 = box
    centre_x = (x0 + x1) / 2 - WIDTH / 2
    centre_y = (y0 + y1) / 2 - HEIGHT / 2
    return ["-fill", fill, "-stroke", edge, "-strokewidth", "1",
            "-draw", f"roundrectangle {x0},{y0} {x1},{y1} 5,5",
            "-stroke", "none", "-fill", ink, "-font", FONT_BOLD, "-pointsize", "12",
            "-gravity", "center", "-annotate", f"+{centre_x:.0f}+{centre_y:.0f}", text, "-gravity", "northwest"]


def draw(path: Path, product: str = "Quorvix", maker: str = "Veltrane") -> Path:
    """Writes the picture as a baseline JPEG to `path` and returns it."""
    band = ["(", "-size", f"{WIDTH}x123", "gradient:#123a66-#2479bf", ")",
            "-geometry", "+0+19", "-composite"]
    play = ["-fill", "#ffffff30", "-stroke", "none", "-draw", "circle 62,80 62,44",
            "-fill", "white", "-draw", "polygon 50,61 50,99 82,80"]
    heading = ["-fill", "white", "-font", FONT_BOLD, "-pointsize", "40",
               "-annotate", "+112+87", product,
               "-fill", "#d6e8f7", "-font", FONT, "-pointsize", "13",
               "-annotate", "+114+113", f"video application by {maker}"]
    title_area = ["-fill", "#eef3f9", "-draw", f"rectangle 0,0 {WIDTH - 1},17",
                  "-fill", "#2479bf", "-draw", f"rectangle 0,18 {WIDTH - 1},18"]
    welcome = ["-fill", "#5b6775", "-font", FONT, "-pointsize", "11", "-gravity", "north",
               "-annotate", "+0+210", f"Welcome! Install sets up {product} on this computer.",
               "-gravity", "northwest"]
    strip = ["-fill", "#f1f4f8", "-draw", f"rectangle 0,230 {WIDTH - 1},{HEIGHT - 1}",
             "-fill", "#d5dce4", "-draw", f"rectangle 0,230 {WIDTH - 1},230"]
    command = (["convert", "-size", f"{WIDTH}x{HEIGHT}", "xc:white"] + title_area + band + play + heading
               + welcome + strip
               + _button(CONFIRM, "#2479bf", "#174f80", "Install", "white")
               + _button(CANCEL, "#e4e8ee", "#9aa5b1", "Cancel", "#26313d")
               + ["-strip", "-interlace", "none", "-quality", "92", f"jpeg:{path}"])
    subprocess.run(command, check=True, capture_output=True)
    return path


def _pixel(path: Path, x: int, y: int) -> tuple[int, ...]:
    out = subprocess.run(["convert", str(path), "-format", f"%[fx:int(255*p{{{x},{y}}}.r)] "
                          f"%[fx:int(255*p{{{x},{y}}}.g)] %[fx:int(255*p{{{x},{y}}}.b)]", "info:"],
                         check=True, capture_output=True, text=True).stdout.split()
    return tuple(int(v) for v in out)


def misplaced_buttons(path: Path) -> list[str]:
    """Where a drawn button does not fill its zone exactly: each zone's
    edge pixels must differ clearly from the pixels just outside."""
    problems = []
    for name, (x0, y0, x1, y1) in (("confirm", CONFIRM), ("cancel", CANCEL)):
        mid_x, mid_y = (x0 + x1) // 2, (y0 + y1) // 2
        for inside, outside in (((x0, mid_y), (x0 - 1, mid_y)), ((x1, mid_y), (x1 + 1, mid_y)),
                                ((mid_x, y0), (mid_x, y0 - 1)), ((mid_x, y1), (mid_x, y1 + 1))):
            a, b = _pixel(path, *inside), _pixel(path, *outside)
            if sum(abs(i - j) for i, j in zip(a, b)) < 90:
                problems.append(f"{name} button: no edge between {inside} and {outside}")
    return problems

