#!/usr/bin/python3
"""Writes PNG files of every colour type, bit depth and interlacing with three
independent writers (Pillow, ImageMagick's convert, netpbm's pnmtopng) into
OUTDIR, from pictures made here, and prints one line per file:
    NAME COLOUR-TYPE BIT-DEPTH INTERLACE HAS-TRNS
as its header says (a writer may pick another layout than asked for; the
test counts what the files hold).
    png_variants.py OUTDIR
"""
import os
import struct
import subprocess
import sys

from PIL import Image

WIDTH, HEIGHT = 61, 37
out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


def level(x, y, levels):
    return (x * 3 + y * 5 + (x * y) // 7) % levels


def grey_picture(levels):
    image = Image.new("L", (WIDTH, HEIGHT))
    image.putdata([level(x, y, levels) * 255 // (levels - 1) for y in range(HEIGHT) for x in range(WIDTH)])
    return image


def colour_picture(colours):
    image = Image.new("RGB", (WIDTH, HEIGHT))
    data = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            index = level(x, y, colours)
            data.append(((index * 53 + 7) % 256, (index * 101 + x) % 256 if colours > 256 else (index * 101) % 256,
                         (index * 197 + 3) % 256))
    image.putdata(data)
    return image


def alpha_band():
    image = Image.new("L", (WIDTH, HEIGHT))
    image.putdata([(x * 255 // (WIDTH - 1) + y * 17) % 256 for y in range(HEIGHT) for x in range(WIDTH)])
    return image


def write_pnm(name, data, mode, maxval):
    """A PGM or PPM with the given maxval (2 bytes a sample above 255)."""
    samples = 1 if mode == "L" else 3
    with open(path(name), "wb") as f:
        f.write(b"P%d\n%d %d\n%d\n" % (5 if samples == 1 else 6, WIDTH, HEIGHT, maxval))
        packed = bytearray()
        for value in data:
            values = value if isinstance(value, tuple) else (value,)
            for v in values:
                packed += struct.pack(">H", v) if maxval > 255 else bytes([v])
        f.write(packed)


def run(command):
    subprocess.run(command, shell=True, check=True, stderr=subprocess.DEVNULL)


made = []

# Pillow: each mode it writes (never interlaced).
grey2, grey16 = grey_picture(2), grey_picture(256)
grey2.convert("1").save(path("pil-grey1.png"))
grey16.save(path("pil-grey8.png"))
grey16.save(path("pil-grey8-key.png"), transparency=level(5, 0, 256) * 255 // 255)
wide = Image.new("I;16", (WIDTH, HEIGHT))
wide.putdata([level(x, y, 4096) * 16 + x for y in range(HEIGHT) for x in range(WIDTH)])
wide.save(path("pil-grey16.png"))
grey_alpha = Image.merge("LA", (grey16, alpha_band()))
grey_alpha.save(path("pil-greyalpha8.png"))
for bits, colours in ((1, 2), (2, 4), (4, 16), (8, 200)):
    palette = colour_picture(colours).quantize(colours)
    palette.save(path("pil-palette%d.png" % bits), bits=bits)
palette = colour_picture(16).quantize(16)
palette.save(path("pil-palette4-alpha.png"), bits=4, transparency=bytes([(i * 37) % 256 for i in range(16)]))
rgb = colour_picture(5000)
rgb.save(path("pil-rgb8.png"))
rgb.save(path("pil-rgb8-key.png"), transparency=rgb.getpixel((3, 2)))
rgba = rgb.copy()
rgba.putalpha(alpha_band())
rgba.save(path("pil-rgba8.png"))

# Sources for the command-line writers.
for levels, maxval in ((2, 1), (4, 3), (16, 15), (256, 255), (4096, 65535)):
    write_pnm("grey-%d.pgm" % maxval,
              [level(x, y, levels) * maxval // (levels - 1) for y in range(HEIGHT) for x in range(WIDTH)], "L", maxval)
write_pnm("alpha.pgm", list(alpha_band().getdata()), "L", 255)
write_pnm("alpha16.pgm", [v * 257 for v in alpha_band().getdata()], "L", 65535)
for colours in (2, 4, 16, 200):
    colour_picture(colours).save(path("colours-%d.ppm" % colours))
rgb.save(path("rgb.ppm"))
write_pnm("rgb16.ppm", [(r * 257 + (x % 2 if r < 255 else 0), g * 257, b * 257 + (y % 2 if b < 255 else 0)) for (r, g, b), x, y in
                        zip(rgb.getdata(), [x for _ in range(HEIGHT) for x in range(WIDTH)],
                            [y for y in range(HEIGHT) for _ in range(WIDTH)])], "RGB", 65535)

for interlace in (False, True):
    suffix = "-interlaced" if interlace else ""
    # pnmtopng: greys by maxval, palettes by colour count, alpha from a PGM.
    flag = " -interlace" if interlace else ""
    for maxval in (1, 3, 15, 255, 65535):
        run("pnmtopng%s '%s' > '%s'" % (flag, path("grey-%d.pgm" % maxval), path("pnm-grey%d%s.png" % (maxval, suffix))))
    run("pnmtopng%s -alpha='%s' '%s' > '%s'" % (flag, path("alpha.pgm"), path("grey-255.pgm"),
                                               path("pnm-greyalpha8%s.png" % suffix)))
    run("pnmtopng%s -alpha='%s' '%s' > '%s'" % (flag, path("alpha16.pgm"), path("grey-65535.pgm"),
                                               path("pnm-greyalpha16%s.png" % suffix)))
    for colours in (2, 4, 16, 200):
        run("pnmtopng%s '%s' > '%s'" % (flag, path("colours-%d.ppm" % colours),
                                        path("pnm-palette%d%s.png" % (colours, suffix))))
    run("pnmtopng%s '%s' > '%s'" % (flag, path("rgb.ppm"), path("pnm-rgb8%s.png" % suffix)))
    run("pnmtopng%s -transparent='%s' '%s' > '%s'" % (flag, "rgb:%02x/%02x/%02x" % rgb.getpixel((3, 2)),
                                                      path("rgb.ppm"), path("pnm-rgb8-key%s.png" % suffix)))
    run("pnmtopng%s '%s' > '%s'" % (flag, path("rgb16.ppm"), path("pnm-rgb16%s.png" % suffix)))
    run("pnmtopng%s -alpha='%s' '%s' > '%s'" % (flag, path("alpha.pgm"), path("rgb.ppm"),
                                               path("pnm-rgba8%s.png" % suffix)))
    run("pnmtopng%s -alpha='%s' '%s' > '%s'" % (flag, path("alpha16.pgm"), path("rgb16.ppm"),
                                               path("pnm-rgba16%s.png" % suffix)))
    run("pnmtopng%s -transparent=gray50 '%s' > '%s'" % (flag, path("colours-16.ppm"),
                                                        path("pnm-palette16-key%s.png" % suffix)))
    # ImageMagick: the layout asked for through its defines.
    im = "convert -interlace %s" % ("PNG" if interlace else "None")
    for maxval, depth in ((1, 1), (3, 2), (15, 4), (255, 8), (65535, 16)):
        run("%s '%s' -define png:color-type=0 -define png:bit-depth=%d 'png:%s'" %
            (im, path("grey-%d.pgm" % maxval), depth, path("im-grey%d%s.png" % (depth, suffix))))
    for alpha, grey, depth in (("alpha.pgm", "grey-255.pgm", 8), ("alpha16.pgm", "grey-65535.pgm", 16)):
        run("%s '%s' '%s' -alpha off -compose CopyOpacity -composite -define png:color-type=4 "
            "-define png:bit-depth=%d 'png:%s'" % (im, path(grey), path(alpha), depth,
                                                   path("im-greyalpha%d%s.png" % (depth, suffix))))
    for colours, depth in ((2, 1), (4, 2), (16, 4), (200, 8)):
        run("%s '%s' -define png:color-type=3 -define png:bit-depth=%d 'png:%s'" %
            (im, path("colours-%d.ppm" % colours), depth, path("im-palette%d%s.png" % (depth, suffix))))
    run("%s '%s' 'png24:%s'" % (im, path("rgb.ppm"), path("im-rgb8%s.png" % suffix)))
    run("%s '%s' 'png48:%s'" % (im, path("rgb16.ppm"), path("im-rgb16%s.png" % suffix)))
    run("%s '%s' '%s' -alpha off -compose CopyOpacity -composite 'png32:%s'" %
        (im, path("rgb.ppm"), path("alpha.pgm"), path("im-rgba8%s.png" % suffix)))
    run("%s '%s' '%s' -alpha off -compose CopyOpacity -composite 'png64:%s'" %
        (im, path("rgb16.ppm"), path("alpha16.pgm"), path("im-rgba16%s.png" % suffix)))

for name in sorted(os.listdir(out)):
    if not name.endswith(".png"):
        continue
    data = open(path(name), "rb").read()
    _, _, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", data[16:29])
    print(name, colour_type, depth, interlace, 1 if b"tRNS" in data else 0)
