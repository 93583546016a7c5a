#!/usr/bin/python3
"""Writes what the X display shows in a rectangle to a PNG: the window's own pixels, as the
X server holds them, whatever WebKit believes it painted.

    screen-grab.py <x> <y> <width> <height> <out.png>
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

x, y, width, height = (int(value) for value in sys.argv[1:5])
pixels = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, width, height)
if pixels is None:
    sys.exit("screen-grab: the display gave no pixels")
pixels.savev(sys.argv[5], "png", [], [])
