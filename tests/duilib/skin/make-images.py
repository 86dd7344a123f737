#!/usr/bin/env python3
"""Draws the test skin's PNG images (anti-aliased, with alpha). Run once; the PNGs are committed."""
import math
import struct
import zlib

SS = 4  # supersampling per axis


def png(path, width, height, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def render(width, height, shade):
    """shade(x, y) -> (r, g, b, a) or None, sampled SS x SS per pixel and averaged."""
    pixels = []
    for y in range(height):
        for x in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    c = shade(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS)
                    if c:
                        a = c[3] / 255.0
                        acc[0] += c[0] * a
                        acc[1] += c[1] * a
                        acc[2] += c[2] * a
                        acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if alpha > 0:
                pixels += [round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha * 255)]
            else:
                pixels += [0, 0, 0, 0]
    return pixels


def in_round_rect(x, y, l, t, r, b, radius):
    if x < l or x > r or y < t or y > b:
        return False
    cx = min(max(x, l + radius), r - radius)
    cy = min(max(y, t + radius), b - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def near_segment(x, y, x1, y1, x2, y2, width):
    dx, dy = x2 - x1, y2 - y1
    t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)))
    px, py = x1 + t * dx, y1 + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2


def close_image(background):
    def shade(x, y):
        if near_segment(x, y, 11, 11, 21, 21, 2.2) or near_segment(x, y, 21, 11, 11, 21, 2.2):
            return (255, 255, 255, 255)
        if background and (x - 16) ** 2 + (y - 16) ** 2 <= 15 ** 2:
            return background
        return None
    return shade


def icon(x, y):
    # A drive: rounded body with a light stripe and a status dot.
    if in_round_rect(x, y, 3, 7, 29, 25, 4):
        if (x - 24) ** 2 + (y - 16) ** 2 <= 2.2 ** 2:
            return (80, 220, 140, 255)
        if 7 <= x <= 18 and 14.5 <= y <= 17.5:
            return (200, 214, 240, 255)
        return (47, 111, 237, 255)
    return None


png("close.png", 32, 32, render(32, 32, close_image(None)))
png("close_hot.png", 32, 32, render(32, 32, close_image((232, 72, 72, 255))))
png("close_pushed.png", 32, 32, render(32, 32, close_image((190, 40, 40, 255))))
png("icon.png", 32, 32, render(32, 32, icon))
