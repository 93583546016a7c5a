#!/usr/bin/python3
"""What a window manager or the user does to a window, for the window tests under Xvfb.
  x11.py close WINDOW_ID   asks the window to close (a WM_DELETE_WINDOW client message, as a
                           close button sends)
  x11.py unfocus           gives the keyboard focus to the root window, as when the user turns
                           to another application
  x11.py focused           prints the id of the window that has the keyboard focus
  x11.py ping WINDOW_ID    pings the window as a window manager does to tell a hung one
                           (_NET_WM_PING, answered by the window's main thread) every 50 ms
                           until standard input closes, then prints the round trips in ms as
                           JSON; a ping unanswered for 30 s ends the run
  x11.py forget-a11y-bus   drops the accessibility bus address an earlier program's session left
                           on the root window (AT_SPI_BUS; the display outlives each program), so
                           the next program started with its accessibility bridge starts a bus
                           of its own on its own session bus instead of failing to reach that one
  x11.py workarea X Y W H  announces the screen's work area as a desktop whose panels leave that
                           rectangle free does (_NET_WORKAREA, through a window manager's check
                           window); it stays until the display ends"""
import json
import select
import sys
import time

from Xlib import X, Xatom, display, protocol


def announce_work_area(screen, area):
    root = screen.screen().root
    atom = screen.intern_atom
    # Toolkits read the work area only from a window manager that says it keeps one.
    check = root.create_window(-1, -1, 1, 1, 0, X.CopyFromParent)
    check.change_property(atom("_NET_SUPPORTING_WM_CHECK"), Xatom.WINDOW, 32, [check.id])
    check.change_property(atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, b"work area")
    root.change_property(atom("_NET_SUPPORTING_WM_CHECK"), Xatom.WINDOW, 32, [check.id])
    supported = ["_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA", "_NET_NUMBER_OF_DESKTOPS", "_NET_CURRENT_DESKTOP"]
    root.change_property(atom("_NET_SUPPORTED"), Xatom.ATOM, 32, [atom(name) for name in supported])
    root.change_property(atom("_NET_NUMBER_OF_DESKTOPS"), Xatom.CARDINAL, 32, [1])
    root.change_property(atom("_NET_CURRENT_DESKTOP"), Xatom.CARDINAL, 32, [0])
    root.change_property(atom("_NET_WORKAREA"), Xatom.CARDINAL, 32, area)
    screen.set_close_down_mode(X.RetainPermanent)  # the check window outlives this script


def ping_until_stdin_closes(screen, window):
    root = screen.screen().root
    root.change_attributes(event_mask=X.SubstructureNotifyMask)  # where the answers go
    protocols = screen.intern_atom("WM_PROTOCOLS")
    ping = screen.intern_atom("_NET_WM_PING")
    round_trips = []
    stamp = 0
    while True:
        stamp += 1
        sent = time.monotonic()
        data = (32, [ping, stamp, window.id, 0, 0])
        window.send_event(protocol.event.ClientMessage(window=window, client_type=protocols, data=data))
        screen.flush()
        answered = False
        while not answered and time.monotonic() - sent < 30:
            select.select([screen.fileno()], [], [], 0.5)
            while screen.pending_events():
                event = screen.next_event()
                fields = getattr(event, "data", None)
                if event.type == X.ClientMessage and fields and fields[1][0] == ping and fields[1][1] == stamp:
                    answered = True
        if not answered:
            break
        round_trips.append((time.monotonic() - sent) * 1000)
        if select.select([sys.stdin], [], [], 0.05)[0] and not sys.stdin.read(1):
            break
    print(json.dumps(round_trips))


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
elif command == "ping":
    ping_until_stdin_closes(screen, screen.create_resource_object("window", int(sys.argv[2], 0)))
elif command == "forget-a11y-bus":
    screen.screen().root.delete_property(screen.intern_atom("AT_SPI_BUS"))
elif command == "workarea":
    announce_work_area(screen, [int(value) for value in sys.argv[2:6]])
elif command == "focused":
    focus = screen.get_input_focus().focus
    print(focus if isinstance(focus, int) else focus.id)
else:
    sys.exit(f"unknown command {command}")
screen.sync()
