#!/usr/bin/env python3
"""Draws Pelta's two 32x32 tray icons and writes them as PNG byte arrays
into src/app/tray_icon_data.cpp, so the icons are built into the binary
without any asset file; the recording icon is also the application icon,
written as data/com.pelta.app.svg and 48 and 128 pixel PNGs beside it for
the desktop's icon theme. Run after changing a colour or a shape; the output
is deterministic."""

import struct
import zlib
from pathlib import Path

SIZE = 32
SUPERSAMPLE = 8  # samples per pixel edge, for smooth edges

BACKGROUND = (0x1E, 0x21, 0x27)
AMBER_CARDS = [(0x9C, 0x64, 0x12), (0xC8, 0x86, 0x1E), (0xF5, 0xB9, 0x3A)]
GREY_CARDS = [(0x5A, 0x5E, 0x66), (0x7A, 0x7F, 0x88), (0xA4, 0xA8, 0xAF)]
MARK = BACKGROUND


def rounded_rect(x0, y0, x1, y1, r):
    """An inside-test that also carries its geometry (for the SVG)."""
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    inside.geometry = (x0, y0, x1, y1, r)
    return inside


def shapes(card_colours, mark):
    """Painter's list of (colour, inside-test), back to front."""
    out = [(BACKGROUND, rounded_rect(0.5, 0.5, 31.5, 31.5, 7))]
    cards = [(11, 5, 26, 19), (9, 8, 24, 22), (6.5, 11, 21.5, 26)]
    for colour, (x0, y0, x1, y1) in zip(card_colours, cards):
        out.append((BACKGROUND, rounded_rect(x0 - 1, y0 - 1, x1 + 1, y1 + 1, 3)))
        out.append((colour, rounded_rect(x0, y0, x1, y1, 2.5)))
    if mark == "lines":
        out.append((MARK, rounded_rect(9.5, 15, 18.5, 17, 1)))
        out.append((MARK, rounded_rect(9.5, 19.5, 16, 21.5, 1)))
    else:
        out.append((MARK, rounded_rect(10.5, 14, 12.75, 23, 1)))
        out.append((MARK, rounded_rect(15.25, 14, 17.5, 23, 1)))
    return out


def render(card_colours, mark, size=SIZE, supersample=SUPERSAMPLE):
    layers = shapes(card_colours, mark)
    pixels = []
    step = 1.0 / supersample
    scale = SIZE / size
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0]
            covered = 0
            for sy in range(supersample):
                for sx in range(supersample):
                    x = (px + (sx + 0.5) * step) * scale
                    y = (py + (sy + 0.5) * step) * scale
                    colour = None
                    for c, inside in layers:
                        if inside(x, y):
                            colour = c
                    if colour is not None:
                        covered += 1
                        for i in range(3):
                            acc[i] += colour[i]
            if covered:
                rgb = [round(a / covered) for a in acc]
                alpha = round(255 * covered / supersample ** 2)
            else:
                rgb, alpha = [0, 0, 0], 0
            row.append(bytes(rgb + [alpha]))
        pixels.append(b"".join(row))
    return pixels


def png(rows, size=SIZE):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\x00" + r for r in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def c_array(name, data):
    lines = []
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join(f"0x{b:02x}" for b in data[i:i + 16]) + ",")
    return f"constexpr std::uint8_t {name}[] = {{\n" + "\n".join(lines) + "\n};\n"


def svg(card_colours, mark):
    def number(v):
        return f"{v:g}"
    parts = []
    for colour, inside in shapes(card_colours, mark):
        x0, y0, x1, y1, r = inside.geometry
        parts.append(f'  <rect x="{number(x0)}" y="{number(y0)}" width="{number(x1 - x0)}" '
                     f'height="{number(y1 - y0)}" rx="{number(r)}" '
                     f'fill="#{colour[0]:02x}{colour[1]:02x}{colour[2]:02x}"/>')
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" '
            'viewBox="0 0 32 32">\n' + "\n".join(parts) + "\n</svg>\n")


# Application icon sizes for the hicolor theme (beside the scalable SVG),
# with the supersampling each needs for smooth edges.
APP_ICON_SIZES = [(48, 8), (128, 4)]


def main():
    recording = png(render(AMBER_CARDS, "lines"))
    paused = png(render(GREY_CARDS, "pause"))
    root = Path(__file__).resolve().parent.parent
    icons = root / "data"
    (icons / "com.pelta.app.svg").write_text(svg(AMBER_CARDS, "lines"))
    for size, supersample in APP_ICON_SIZES:
        (icons / f"com.pelta.app-{size}.png").write_bytes(
            png(render(AMBER_CARDS, "lines", size, supersample), size))
    out = root / "src/app/tray_icon_data.cpp"
    out.write_text(
        "// The two tray icons as PNG bytes, drawn by scripts/make_tray_icons.py\n"
        "// (generated file: change the script and run it again instead of editing).\n"
        "#include \"app/tray_icons.h\"\n\n"
        "namespace pelta::app {\nnamespace {\n\n"
        "// Amber stack of cards with two lines on a dark rounded square.\n"
        + c_array("kRecordingIconPng", recording) + "\n"
        "// Grey stack of cards with a pause sign on the same square.\n"
        + c_array("kPausedIconPng", paused) + "\n"
        "}  // namespace\n\n"
        "std::span<const std::uint8_t> recording_icon_png() { return kRecordingIconPng; }\n\n"
        "std::span<const std::uint8_t> paused_icon_png() { return kPausedIconPng; }\n\n"
        "}  // namespace pelta::app\n")


if __name__ == "__main__":
    main()
