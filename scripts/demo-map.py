#!/usr/bin/env python3
"""Makes the map of the demonstration site: a street plan drawn here (PNG) and a map file
that places the virtual site's units along its streets and its base stations between them.

    scripts/demo-map.py FOLDER [UNITS] [STATIONS]

Writes FOLDER/demo-plan.png and FOLDER/demo.map (INI, code page 1251, CR LF). The units are
those nocturna-sim makes by default: serials from 1001 with the OUI bytes 01 02 03 00; the
stations are 00800000A00003E9 onwards. Standard library only.
"""
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 1000, 640
FIRST_SERIAL = 1001
OUI = "01020300"
FIRST_STATION = 1001
GRASS = (196, 222, 170)
BLOCK = (226, 220, 205)
ROAD = (150, 150, 150)
KERB = (120, 120, 120)
MARKING = (250, 250, 250)
# Streets: (x0, y0, x1, y1) of the carriageway.
STREETS_H = [(0, 150, WIDTH, 190), (0, 430, WIDTH, 470)]
STREETS_V = [(230, 0, 270, HEIGHT), (620, 0, 660, HEIGHT)]


def png(width, height, rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def draw_plan():
    pixels = [[GRASS] * WIDTH for _ in range(HEIGHT)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(max(y0, 0), min(y1, HEIGHT)):
            row = pixels[y]
            for x in range(max(x0, 0), min(x1, WIDTH)):
                row[x] = colour

    # City blocks with a margin of grass, then the streets with kerbs and centre marks.
    edges_x = [0, 230, 270, 620, 660, WIDTH]
    edges_y = [0, 150, 190, 430, 470, HEIGHT]
    for i in range(0, len(edges_x), 2):
        for j in range(0, len(edges_y), 2):
            fill(edges_x[i] + 18, edges_y[j] + 18, edges_x[i + 1] - 18, edges_y[j + 1] - 18, BLOCK)
    for x0, y0, x1, y1 in STREETS_H:
        fill(x0, y0 - 2, x1, y1 + 2, KERB)
    for x0, y0, x1, y1 in STREETS_V:
        fill(x0 - 2, y0, x1 + 2, y1, KERB)
    for x0, y0, x1, y1 in STREETS_H:
        fill(x0, y0, x1, y1, ROAD)
    for x0, y0, x1, y1 in STREETS_V:
        fill(x0, y0, x1, y1, ROAD)
    for x0, y0, x1, y1 in STREETS_H:
        middle = (y0 + y1) // 2
        for x in range(x0, x1, 24):
            fill(x, middle - 1, x + 12, middle + 1, MARKING)
    for x0, y0, x1, y1 in STREETS_V:
        middle = (x0 + x1) // 2
        for y in range(y0, y1, 24):
            fill(middle - 1, y, middle + 1, y + 12, MARKING)
    return [[c for p in row for c in p] for row in pixels]


def lamp_places(count):
    """Lamps on the kerbs, alternating sides, street after street."""
    places = []
    for x0, y0, x1, y1 in STREETS_H:
        for x in range(40, WIDTH - 20, 80):
            places.append((x, y0 - 22))
            places.append((x + 40, y1 + 6))
    for x0, y0, x1, y1 in STREETS_V:
        for y in range(30, HEIGHT - 20, 80):
            places.append((x0 - 22, y))
            places.append((x1 + 6, y + 40))
    # Leave out the crossings, then take the first `count`.
    def clear(place):
        x, y = place
        return not any(sx0 - 30 <= x <= sx1 + 10 and sy0 - 30 <= y <= sy1 + 10
                       for sx0, _, sx1, _ in STREETS_V for _, sy0, _, sy1 in STREETS_H)
    places = [p for p in places if clear(p)]
    return places[:count]


def write_map(folder, units, stations):
    plan = os.path.join(folder, "demo-plan.png")
    with open(plan, "wb") as out:
        out.write(png(WIDTH, HEIGHT, draw_plan()))
    lines = ["[SETUP]", "Picture=" + plan, "Name=Демонстрационный участок", "LinkType=0"]
    for index, (x, y) in enumerate(lamp_places(units)):
        lines += ["[OBJ%d]" % index, "EUI=%s%08x" % (OUI, FIRST_SERIAL + index),
                  "X=%d" % x, "Y=%d" % y, "Loc=Фонарь %d" % (index + 1)]
    station_places = [(120, 300), (440, 300), (820, 300), (440, 560), (820, 60)]
    for index in range(min(stations, len(station_places))):
        x, y = station_places[index]
        lines += ["[BS%d]" % index, "ID=00800000A0%06X" % (FIRST_STATION + index),
                  "X=%d" % x, "Y=%d" % y, "Loc=Опора БС %d" % (index + 1)]
    with open(os.path.join(folder, "demo.map"), "wb") as out:
        out.write(("\r\n".join(lines) + "\r\n").encode("cp1251"))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    units = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    stations = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    os.makedirs(sys.argv[1], exist_ok=True)
    write_map(sys.argv[1], units, stations)


if __name__ == "__main__":
    main()
