#!/usr/bin/python3
"""What a window manager or the user does to a window, for the window tests under Xvfb.
  x11.py close WINDOW_ID   asks the window to close (a WM_DELETE_WINDOW client message, as a
                           close button sends)
  x11.py unfocus           gives the keyboard focus to the root window, as when the user turns
                           to another application"""
import sys

from Xlib import X, display, protocol

screen = display.Display()
command = sys.argv[1]
if command == "close":
    window = screen.create_resource_object("window", int(sys.argv[2], 0))
    protocols = screen.intern_atom("WM_PROTOCOLS")
    delete = screen.intern_atom("WM_DELETE_WINDOW")
    data = (32, [delete, X.CurrentTime, 0, 0, 0])
    window.send_event(protocol.event.ClientMessage(window=window, client_type=protocols, data=data))
elif command == "unfocus":
    screen.set_input_focus(screen.screen().root, X.RevertToPointerRoot, X.CurrentTime)
else:
    sys.exit(f"unknown command {command}")
screen.sync()
