#!/usr/bin/env python3
"""The share of the pixels of two binary PPMs of one size that differ by more
than a limit (96 unless given) in some channel, in per cent with two decimals;
"size" when the sizes differ.
  differing_percent.py A.ppm B.ppm [LIMIT]"""
import sys


def read(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height, maximum = int(fields[1]), int(fields[2]), int(fields[3])
    pixels = data[at + 1:]
    if maximum > 255:  # two bytes a sample, the high one first
        pixels = pixels[::2]
    return width, height, pixels


def main():
    a, b = read(sys.argv[1]), read(sys.argv[2])
    limit = int(sys.argv[3]) if len(sys.argv) > 3 else 96
    if a[:2] != b[:2]:
        print("size")
        return
    count = a[0] * a[1]
    first, second = a[2], b[2]
    bad = sum(1 for p in range(0, 3 * count, 3)
              if max(abs(first[p + c] - second[p + c]) for c in range(3)) > limit)
    print("%.2f" % (bad * 100.0 / count))


main()
