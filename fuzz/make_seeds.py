#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets (fuzz/<target>/seeds/).

Run from anywhere: python3 fuzz/make_seeds.py. The seeds are committed; rerun
after changing this script.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, target, "seeds")
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def dib(width, height, bits, compression=0, header_size=40, clr_used=0, extra=b"",
        header_masks=(), pixels=None):
    header = bytearray(header_size)
    struct.pack_into("<IiiHHI", header, 0, header_size, width, height, 1, bits, compression)
    struct.pack_into("<I", header, 32, clr_used)
    for i, mask in enumerate(header_masks):
        struct.pack_into("<I", header, 40 + 4 * i, mask)
    stride = ((width * bits + 31) // 8) & ~3
    if pixels is None:
        pixels = bytes((i * 37) & 0xFF for i in range(stride * abs(height)))
    return bytes(header) + extra + pixels


def png(width, height, color_type, depth, rows, plte=None, trns=None, interlace=0):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0,
                                      interlace))
    if plte:
        out += chunk(b"PLTE", plte)
    if trns:
        out += chunk(b"tRNS", trns)
    raw = b"".join(b"\x00" + row for row in rows)
    out += chunk(b"IDAT", zlib.compress(raw, 9))
    return out + chunk(b"IEND", b"")


def main():
    # Bitmaps: every layout the decoder reads, and a few it refuses.
    write("dib", "rgb32_bottom_up", dib(3, 2, 32))
    write("dib", "rgb32_top_down", dib(2, -2, 32))
    write("dib", "rgb24_padded", dib(3, 2, 24))
    pal = bytes(range(16))
    write("dib", "pal8", dib(4, 2, 8, clr_used=4, extra=pal))
    write("dib", "bitfields_after", dib(2, 2, 32, 3, extra=struct.pack("<III", 0x7C00, 0x3E0, 0x1F)))
    write("dib", "bitfields_v5", dib(2, 1, 32, 3, header_size=124,
                                     header_masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)))
    write("dib", "rgb16_unsupported", dib(2, 2, 16))
    write("dib", "too_large", dib(8000, 5001, 32, pixels=b""))

    # PNGs: grey 1/8/16-bit, palette with tRNS, RGB, grey+alpha, RGBA,
    # interlaced.
    write("png", "gray1", png(3, 2, 0, 1, [b"\xa0", b"\x40"]))
    write("png", "gray16", png(2, 1, 0, 16, [b"\x12\x34\xff\x00"]))
    write("png", "palette4_trns", png(2, 2, 3, 4, [b"\x12", b"\x01"],
                                      plte=bytes(range(9)), trns=b"\x00\x80"))
    write("png", "rgb8_trns", png(2, 1, 2, 8, [b"\x01\x02\x03\x0a\x14\x1e"],
                                  trns=b"\x00\x0a\x00\x14\x00\x1e"))
    write("png", "gray_alpha8", png(2, 1, 4, 8, [b"\x10\x00\x20\xff"]))
    write("png", "rgba8_interlaced", png(3, 3, 6, 8, [bytes(range(12))] * 3, interlace=1))
    write("png", "rgba16", png(1, 1, 6, 16, [bytes(range(8))]))

    # CF_HTML data.
    body = "<html><body><!--StartFragment--><b>hi \xe9</b><!--EndFragment--></body></html>"
    header = ("Version:0.9\r\nStartHTML:{:010d}\r\nEndHTML:{:010d}\r\n"
              "StartFragment:{:010d}\r\nEndFragment:{:010d}\r\n")
    size = len(header.format(0, 0, 0, 0))
    blen = len(body.encode())
    write("cf_html", "full", header.format(size, size + blen, size + 32, size + blen - 28) + body)
    write("cf_html", "end_past_data", header.format(size, 99999, size + 32, size + 42) + body)
    write("cf_html", "no_header", body)
    write("cf_html", "bad_utf8", b"StartHTML:+0\nEndHTML:\t4 \n<p>\xff\xc0\xe2\x82</p>")

    # Snippet texts.
    write("placeholders", "all_markers",
          "{date} {time} {datetime} {weekday} {clipboard} {cursor}x\r\ny")
    write("placeholders", "braces", "{{date} {DATE} { date } a}b { {name}")
    write("placeholders", "unicode", "stra\u00dfe \u039f\u0394\u039f\u03a3 don't o'neill\u3000end\n")

    # Media paths.
    for name, path in [("thumb", "/thumb/42"), ("image_slash", "/image/42/"),
                       ("html_signed", "/html/-7"), ("three_parts", "/image/1/x"),
                       ("max", "/image/+9223372036854775807"), ("kind_case", "/Image/1")]:
        write("media_path", name, path)


if __name__ == "__main__":
    main()
