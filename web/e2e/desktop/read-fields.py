#!/usr/bin/python3
"""Reads the controls of a program's web page through the accessibility bus (AT-SPI), as a
screen reader finds them: those of the dialog the page shows when there is one, else the page's.
Prints one JSON object: {"scope": the dialog's name or null, "controls": [{"role", "name",
"text", "states"}, ...]} in page order ("text": what the control's text says, for a file field
its "no file" words).
Run on the program's session bus, the program started with its accessibility bridge.
Usage: read-fields.py PID"""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

from atspi_tree import children  # noqa: E402
from atspi_tree import walk as walk_tree  # noqa: E402

CONTROL_ROLES = {
    Atspi.Role.ENTRY,
    Atspi.Role.PASSWORD_TEXT,
    Atspi.Role.COMBO_BOX,
    Atspi.Role.CHECK_BOX,
    Atspi.Role.SPIN_BUTTON,
    Atspi.Role.PUSH_BUTTON,
    Atspi.Role.TOGGLE_BUTTON,
}
# The items of a drop-down list are the list's, not controls of the page.
SKIPPED_ROLES = {Atspi.Role.MENU}
STATES = {
    "focused": Atspi.StateType.FOCUSED,
    "expanded": Atspi.StateType.EXPANDED,
}


def walk(node):
    return walk_tree(node, lambda inner: inner.get_role() not in SKIPPED_ROLES)


def text_of(node):
    if "Text" not in node.get_interfaces():
        return ""
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))


def describe(node):
    states = node.get_state_set()
    return {
        "role": node.get_role_name(),
        "name": node.get_name(),
        "text": text_of(node),
        "states": [name for name, state in STATES.items() if states.contains(state)],
    }


def page_of(pid):
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if app.get_process_id() != pid:
            continue
        for node in walk(app):
            if node.get_role() == Atspi.Role.DOCUMENT_WEB:
                return node
    return None


def main():
    pid = int(sys.argv[1])
    try:
        page = page_of(pid)
        scope = page
        if page is not None:
            for node in walk(page):
                if node.get_role() == Atspi.Role.DIALOG:
                    scope = node
                    break
        found = {
            "scope": scope.get_name() if scope is not None and scope is not page else None,
            "controls": [describe(node) for node in walk(scope) if node.get_role() in CONTROL_ROLES]
            if scope is not None
            else [],
        }
    except GLib.Error as error:
        # The tree changed while it was read: say so, and the caller reads it again.
        found = {"scope": None, "controls": [], "error": str(error)}
    print(json.dumps(found, ensure_ascii=False))


main()
