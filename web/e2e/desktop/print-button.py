#!/usr/bin/python3
"""Reads, through the accessibility bus (AT-SPI), whether the print dialog a program shows can
print: GTK's dialog keeps its print button insensitive until it has found and selected the
printer it was preset to, and a key pressed before then does nothing.
Prints one JSON object: {"dialog": a print dialog is shown, "printable": its print button can be
pressed}. With --press, a button that can be pressed is pressed in the same look ("pressed": true):
a key sent after a separate look could meet the button insensitive again while the dialog still
settles its printer, and do nothing.
Run on the program's session bus, the program started with its accessibility bridge.
Usage: print-button.py PID [--press]"""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

from atspi_tree import children, walk  # noqa: E402

# The dialog's title and its print button's name, in the language GTK speaks (French; English
# where the French catalog is missing).
PRINT_NAMES = {"Imprimer", "Print"}
PRINTABLE = (Atspi.StateType.SHOWING, Atspi.StateType.SENSITIVE, Atspi.StateType.ENABLED)


def print_dialog_of(pid):
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if app.get_process_id() != pid:
            continue
        # The dialog is one of the program's top-level windows: the page is never walked.
        for window in children(app):
            if window.get_role() == Atspi.Role.DIALOG and window.get_name() in PRINT_NAMES:
                if window.get_state_set().contains(Atspi.StateType.SHOWING):
                    return window
    return None


def print_button(dialog):
    for node in walk(dialog):
        if node.get_role() == Atspi.Role.PUSH_BUTTON and node.get_name() in PRINT_NAMES:
            return node
    return None


def printable(button):
    states = button.get_state_set()
    return all(states.contains(state) for state in PRINTABLE)


def main():
    pid = int(sys.argv[1])
    press = "--press" in sys.argv[2:]
    try:
        dialog = print_dialog_of(pid)
        button = print_button(dialog) if dialog else None
        found = {"dialog": dialog is not None, "printable": button is not None and printable(button)}
        if press and found["printable"]:
            found["pressed"] = button.get_action_iface().do_action(0)
    except GLib.Error as error:
        # The tree changed while it was read: say so, and the caller reads it again.
        found = {"dialog": False, "printable": False, "error": str(error)}
    print(json.dumps(found))


main()
