"""Prints, as JSON, the average colour [red, green, blue] (0–255) of a rectangle of the X
screen: x y width height. Run inside the session's environment (its DISPLAY)."""

import json
import os
import sys

from Xlib import X, display


def main(x, y, width, height):
    screen = display.Display(os.environ["DISPLAY"]).screen()
    image = screen.root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    # 24-bit visuals hand out 4 bytes a pixel, blue first.
    count = width * height
    totals = [0, 0, 0]
    for pixel in range(count):
        blue, green, red = data[pixel * 4], data[pixel * 4 + 1], data[pixel * 4 + 2]
        totals[0] += red
        totals[1] += green
        totals[2] += blue
    print(json.dumps([round(total / count) for total in totals]))


if __name__ == "__main__":
    main(*[int(argument) for argument in sys.argv[1:5]])
