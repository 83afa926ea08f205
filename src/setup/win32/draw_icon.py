#!/usr/bin/env python3
"""Draws setup.exe's icon at build time and writes it as a Windows .ico file.

A rounded square in the product's blue with a white play triangle and an
orange arrow pointing down (a setup), at 16, 24, 32, 48 and 256 pixels: the
small sizes as 32-bit bitmaps, 256 as PNG, as Windows expects them. Pure
Python, byte-for-byte the same on every run.

    draw_icon.py OUTPUT.ico [--background RRGGBB] [--sizes 16,32,48,256]
"""
import argparse
import struct
import zlib

SAMPLES = 4  # per pixel side, for smooth edges


def inside_rounded_square(x, y, radius):
    """x, y in 0..1; the square's corners rounded with `radius`."""
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def inside_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    return (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0)


def colour_at(x, y, background):
    """RGBA of the design at x, y (0..1, y downwards)."""
    if not inside_rounded_square(x, y, 0.2):
        return (0, 0, 0, 0)
    # The arrow: a stem and a head, orange, lower right.
    if (0.66 <= x <= 0.80 and 0.50 <= y <= 0.72) or inside_triangle(x, y, (0.56, 0.70), (0.90, 0.70), (0.73, 0.90)):
        return (0xF5, 0x9E, 0x0B, 255)
    if inside_triangle(x, y, (0.22, 0.18), (0.22, 0.70), (0.62, 0.44)):
        return (255, 255, 255, 255)
    shade = 1.0 - 0.35 * y  # lighter at the top
    return tuple(int(c * shade) for c in background) + (255,)


def draw(size, background):
    """Rows of RGBA tuples, top row first."""
    rows = []
    n = SAMPLES if size <= 48 else 2
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    r, g, b, a = colour_at((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size, background)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] // (n * n)
            if acc[3]:
                row.append((acc[0] // acc[3], acc[1] // acc[3], acc[2] // acc[3], alpha))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def bitmap_entry(rows):
    """A 32-bit DIB: header, bottom-up BGRA rows, then the AND mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(c for (r, g, b, a) in row for c in (b, g, r, a)) for row in reversed(rows))
    mask_row = ((size + 31) // 32) * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(mask_row)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + pixels + mask


def png_entry(rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    size = len(rows)
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon_file(sizes, background):
    images = [png_entry(draw(s, background)) if s >= 256 else bitmap_entry(draw(s, background)) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--background", default="2563EB", help="RRGGBB")
    parser.add_argument("--sizes", default="16,24,32,48,256")
    args = parser.parse_args()
    background = tuple(int(args.background[i:i + 2], 16) for i in (0, 2, 4))
    sizes = [int(s) for s in args.sizes.split(",")]
    with open(args.output, "wb") as f:
        f.write(icon_file(sizes, background))


if __name__ == "__main__":
    main()
