#!/usr/bin/python3
"""Starts a program, reads the texts of the first dialog it shows through the accessibility
bus (AT-SPI), presses the dialog's button of the given name and waits for the program to end.
Prints one JSON object: {"texts": [...], "status": exit status}.
Run inside a session bus of its own (dbus-run-session), with accessibility enabled for GTK.
Usage: read-dialog.py BUTTON_NAME PROGRAM [ARGUMENTS...]"""
import json
import subprocess
import sys
import time

import gi
from Xlib import display

# The display outlives each reader (it does not reset between clients), so the accessibility bus
# address that an earlier reader's bus left on the root window would still be found there: drop it,
# so that this reader's own session bus starts a fresh accessibility bus.
with_root = display.Display()
with_root.screen().root.delete_property(with_root.intern_atom("AT_SPI_BUS"))
with_root.sync()
with_root.close()

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from atspi_tree import walk  # noqa: E402

DIALOG_ROLES = {Atspi.Role.DIALOG, Atspi.Role.ALERT}
TIMEOUT_S = 60


def find_dialog(pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is None or app.get_process_id() != pid:
            continue
        for node in walk(app):
            if node.get_role() in DIALOG_ROLES and node.get_state_set().contains(Atspi.StateType.SHOWING):
                return node
    return None


def main():
    button_name, command = sys.argv[1], sys.argv[2:]
    program = subprocess.Popen(command, stdout=sys.stderr)
    deadline = time.monotonic() + TIMEOUT_S
    dialog = None
    while dialog is None and program.poll() is None and time.monotonic() < deadline:
        time.sleep(0.2)
        try:
            dialog = find_dialog(program.pid)
        except gi.repository.GLib.Error:
            dialog = None  # the tree changed while it was read
    texts, buttons = [], []
    if dialog is not None:
        for node in walk(dialog):
            if node.get_role() == Atspi.Role.LABEL and node.get_name():
                texts.append(node.get_name())
            if node.get_role() == Atspi.Role.PUSH_BUTTON and node.get_name() == button_name:
                buttons.append(node)
    for button in buttons[:1]:
        button.get_action_iface().do_action(0)
    try:
        status = program.wait(timeout=max(1, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        program.kill()
        status = program.wait()
    print(json.dumps({"texts": texts, "status": status}))


main()
