#!/usr/bin/env python3
"""Draws the map's default pictures into src/map/images/pictures/ (PNG, RGBA).

Units are 16 x 16 lamps: unknown (grey), on (yellow with rays), off (dark), selected
(blue with a white ring). Stations are 20 x 20 masts: unknown (grey with a red cross),
available (green with radio waves). Run it after changing a picture; the build embeds the
files as program resources. Standard library only, so the pictures can be redrawn anywhere.
"""
import math
import os
import struct
import sys
import zlib

SAMPLES = 4  # per axis: edges are anti-aliased by supersampling


def png(width, height, pixels):
    raw = b"".join(b"\x00" + bytes(c for p in pixels[y * width:(y + 1) * width] for c in p)
                   for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def render(size, shade):
    """shade(x, y) gives (r, g, b, a) or None at a point; averaged over the samples."""
    pixels = []
    for py in range(size):
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour = shade(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                    if colour is None:
                        continue
                    r, g, b, a = colour
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha <= 0:
                pixels.append((0, 0, 0, 0))
                continue
            pixels.append(tuple(int(round(acc[i] / acc[3])) for i in range(3)) +
                          (int(round(alpha * 255)),))
    return pixels


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def segment_distance(x, y, x1, y1, x2, y2):
    dx, dy = x2 - x1, y2 - y1
    t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (x1 + t * dx), y - (y1 + t * dy))


def lamp(body, rim, rays=None, ring=None):
    centre, radius = 8.0, 5.6

    def shade(x, y):
        d = math.hypot(x - centre, y - centre)
        if d <= radius:
            if d >= radius - 1.1:
                return rim + (1.0,)
            if ring is not None and abs(d - 2.6) < 0.75:
                return ring + (1.0,)
            # Light from the upper left.
            light = max(0.0, 1.0 - math.hypot(x - centre + 2, y - centre + 2) / radius)
            return mix(body, (255, 255, 255), 0.55 * light) + (1.0,)
        if rays is not None:
            for k in range(8):
                angle = k * math.pi / 4
                x1 = centre + math.cos(angle) * (radius + 0.9)
                y1 = centre + math.sin(angle) * (radius + 0.9)
                x2 = centre + math.cos(angle) * 7.8
                y2 = centre + math.sin(angle) * 7.8
                if segment_distance(x, y, x1, y1, x2, y2) < 0.55:
                    return rays + (1.0,)
        return None

    return shade


def mast(colour, dark, waves=None, cross=None):
    def shade(x, y):
        if cross is not None:
            for x1, y1, x2, y2 in ((12.5, 12.5, 18.5, 18.5), (18.5, 12.5, 12.5, 18.5)):
                if segment_distance(x, y, x1, y1, x2, y2) < 1.0:
                    return cross + (1.0,)
        # Two legs, two braces and the antenna tip.
        parts = ((10, 5, 5, 19), (10, 5, 15, 19), (7.2, 13, 12.8, 13), (6.1, 16, 13.9, 16))
        for x1, y1, x2, y2 in parts:
            if segment_distance(x, y, x1, y1, x2, y2) < 0.85:
                return dark + (1.0,)
        if math.hypot(x - 10, y - 4.5) < 2.1:
            return colour + (1.0,)
        if waves is not None:
            for radius in (4.4, 7.4):
                d = math.hypot(x - 10, y - 4.5)
                angle = abs(math.atan2(y - 4.5, x - 10))
                sideways = angle < 0.75 or angle > math.pi - 0.75
                if sideways and abs(d - radius) < 0.6:
                    return waves + (1.0,)
        return None

    return shade


PICTURES = {
    "ImageBusUnknown": (16, lamp((150, 150, 150), (90, 90, 90))),
    "ImageBusOn": (16, lamp((255, 205, 30), (200, 120, 0), rays=(240, 160, 0))),
    "ImageBusOff": (16, lamp((60, 70, 85), (20, 25, 30))),
    "ImageBusSelected": (16, lamp((40, 120, 225), (10, 50, 130), ring=(255, 255, 255))),
    "ImageBsUnknown": (20, mast((150, 150, 150), (100, 100, 100), cross=(215, 40, 35))),
    "ImageBsOk": (20, mast((40, 170, 80), (25, 110, 50), waves=(40, 170, 80))),
}


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "map",
                          "images", "pictures")
    if len(sys.argv) > 1:
        folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, (size, shade) in PICTURES.items():
        with open(os.path.join(folder, name + ".png"), "wb") as out:
            out.write(png(size, size, render(size, shade)))


if __name__ == "__main__":
    main()
