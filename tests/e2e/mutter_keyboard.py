#!/usr/bin/python3
"""Holds a remote-desktop session of headless mutter open, which gives the
seat a (virtual) keyboard: without one mutter gives no window the keyboard
and refuses every copy. Prints "ready" once the session runs, then types
what it reads on stdin, one line per key, as X keysym names ("ctrl+v",
"Return"), until stdin closes.
Usage: mutter_keyboard.py (on the session bus of a headless mutter)"""
import sys

import gi

gi.require_version("Gio", "2.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gio, GLib  # noqa: E402

BUS_NAME = "org.gnome.Mutter.RemoteDesktop"
CALL_TIMEOUT_MS = 10000

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(path, interface, method, args=None, reply=None):
    return bus.call_sync(BUS_NAME, path, interface, method, args,
                         GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)


session = call("/org/gnome/Mutter/RemoteDesktop", BUS_NAME, "CreateSession", None,
               "(o)").unpack()[0]
SESSION = BUS_NAME + ".Session"
call(session, SESSION, "Start")

MODIFIERS = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L", "super": "Super_L"}


def keysym(name):
    return Gdk.keyval_from_name(name)


def press(sym, down):
    call(session, SESSION, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (sym, down)))


# mutter adds the keyboard to the seat at its first key.
press(keysym("Shift_L"), True)
press(keysym("Shift_L"), False)
print("ready", flush=True)

for line in sys.stdin:
    keys = [k for k in line.strip().split("+") if k]
    if not keys:
        continue
    syms = [keysym(MODIFIERS.get(k, k)) for k in keys]
    for s in syms:
        press(s, True)
    for s in reversed(syms):
        press(s, False)
    print("typed", line.strip(), flush=True)

try:
    call(session, SESSION, "Stop")
except GLib.Error:
    pass  # mutter went first: the session is gone with it
