#!/usr/bin/python3
# Draws the installer's pictures: the Exit button up and pressed (72 by 72),
# the icon drawn on it and the program icon. Run once; the
# results sit beside this script.
#   python3 ksetup/win/images/make_images.py
import os
from PIL import Image, ImageDraw

here = os.path.dirname(os.path.abspath(__file__))


def button(pressed):
    image = Image.new("RGB", (72, 72), (192, 192, 192))
    draw = ImageDraw.Draw(image)
    light, dark = ((128, 128, 128), (255, 255, 255)) if pressed else ((255, 255, 255), (128, 128, 128))
    for ring in range(3):
        draw.line([(ring, 71 - ring), (ring, ring), (71 - ring, ring)], fill=light)
        draw.line([(ring, 71 - ring), (71 - ring, 71 - ring), (71 - ring, ring)], fill=dark)
    shift = 2 if pressed else 0
    draw.text((24 + shift, 56 + shift), "Exit", fill=(0, 0, 0))
    return image.quantize(colors=16).convert("P")


def save_bitmap(image, name):
    image.save(os.path.join(here, name), format="BMP")


def exit_icon(path):
    # A door ajar with an arrow leaving it; drawn on the button.
    image = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rectangle([4, 2, 18, 30], outline=(0, 0, 0, 255), fill=(128, 64, 0, 255))
    draw.polygon([(18, 2), (24, 6), (24, 31), (18, 30)], outline=(0, 0, 0, 255), fill=(160, 96, 32, 255))
    draw.rectangle([12, 14, 26, 18], fill=(255, 0, 0, 255))
    draw.polygon([(26, 10), (31, 16), (26, 22)], fill=(255, 0, 0, 255))
    image.save(path, format="ICO", sizes=[(32, 32)], bitmap_format="bmp")


def program_icon(path):
    image = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rectangle([3, 6, 28, 25], fill=(0, 0, 160, 255), outline=(0, 0, 0, 255))
    draw.rectangle([7, 10, 24, 21], fill=(255, 255, 255, 255))
    draw.line([(7, 21), (14, 13), (19, 18), (24, 12)], fill=(0, 128, 0, 255), width=2)
    image.save(path, format="ICO", sizes=[(32, 32)], bitmap_format="bmp")


save_bitmap(button(False), "exitup.bmp")
save_bitmap(button(True), "exitdown.bmp")
exit_icon(os.path.join(here, "exit.ico"))
program_icon(os.path.join(here, "setup.ico"))
