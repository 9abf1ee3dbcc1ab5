#!/usr/bin/python3
"""A stand-in desktop portal for the GNOME end-to-end steps: it serves
org.freedesktop.portal.RemoteDesktop on the session bus, gives consent to
every request (the real portal asks a person), and types the keycodes it is
sent through a remote-desktop session of headless mutter, as GNOME's own
portal does. Prints "ready" once it owns its name; runs until killed.
Usage: portal_to_mutter.py (on the session bus of a headless mutter)"""
import itertools
import pathlib

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

PORTAL_NAME = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
MUTTER_NAME = "org.gnome.Mutter.RemoteDesktop"
MUTTER_SESSION = MUTTER_NAME + ".Session"
CALL_TIMEOUT_MS = 10000
KEYBOARD = 1
SHIFT_KEYCODE = 42  # evdev KEY_LEFTSHIFT

# The interfaces as the tests' other stand-in portal serves them.
SUPPORT = pathlib.Path(__file__).resolve().parent.parent / "support"
INTERFACES = Gio.DBusNodeInfo.new_for_xml((SUPPORT / "portal_interfaces.xml").read_text())
REMOTE_DESKTOP = INTERFACES.lookup_interface("org.freedesktop.portal.RemoteDesktop")
SESSION = INTERFACES.lookup_interface("org.freedesktop.portal.Session")

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
# Portal session path → (its registration id, mutter's session path or None).
sessions = {}
tokens = itertools.count(1)


def mutter(path, interface, method, args=None, reply=None):
    return bus.call_sync(MUTTER_NAME, path, interface, method, args,
                         GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)


def caller_part(sender):
    return sender[1:].replace(".", "_")


def answer(sender, options, results):
    """The Request object's path for this call, and its Response (success)
    sent once the call has returned."""
    path = f"{PORTAL_PATH}/request/{caller_part(sender)}/{options['handle_token']}"

    def respond():
        bus.emit_signal(sender, path, "org.freedesktop.portal.Request", "Response",
                        GLib.Variant("(ua{sv})", (0, results)))
        return GLib.SOURCE_REMOVE

    GLib.idle_add(respond)
    return GLib.Variant("(o)", (path,))


def close_session(path):
    registration, mutter_session = sessions.pop(path, (None, None))
    if registration is not None:
        bus.unregister_object(registration)
    if mutter_session:
        try:
            mutter(mutter_session, MUTTER_SESSION, "Stop")
        except GLib.Error:
            pass  # mutter went first


def on_session_call(_bus, _sender, path, _interface, _method, _args, invocation):
    close_session(path)
    invocation.return_value(None)


def on_call(_bus, sender, _path, _interface, method, args, invocation):
    args = args.unpack()
    if method == "CreateSession":
        options = args[0]
        path = f"{PORTAL_PATH}/session/{caller_part(sender)}/{options['session_handle_token']}"
        sessions[path] = (bus.register_object(path, SESSION, on_session_call, None, None), None)
        invocation.return_value(
            answer(sender, options, {"session_handle": GLib.Variant("s", path)}))
    elif method == "SelectDevices":
        invocation.return_value(answer(sender, args[1], {}))
    elif method == "Start":
        path = args[0]
        mutter_session = mutter("/org/gnome/Mutter/RemoteDesktop", MUTTER_NAME, "CreateSession",
                                None, "(o)").unpack()[0]
        mutter(mutter_session, MUTTER_SESSION, "Start")
        # mutter adds the session's keyboard to the seat at its first key.
        for down in (True, False):
            mutter(mutter_session, MUTTER_SESSION, "NotifyKeyboardKeycode",
                   GLib.Variant("(ub)", (SHIFT_KEYCODE, down)))
        registration, _ = sessions.get(path, (None, None))
        sessions[path] = (registration, mutter_session)
        results = {"devices": GLib.Variant("u", KEYBOARD),
                   "restore_token": GLib.Variant("s", f"token-{next(tokens)}")}
        invocation.return_value(answer(sender, args[2], results))
    elif method == "NotifyKeyboardKeycode":
        path, _options, keycode, state = args
        _, mutter_session = sessions.get(path, (None, None))
        if not mutter_session:
            invocation.return_dbus_error("org.freedesktop.portal.Error.InvalidArgument",
                                         "the session is not started")
            return
        mutter(mutter_session, MUTTER_SESSION, "NotifyKeyboardKeycode",
               GLib.Variant("(ub)", (keycode, state != 0)))
        invocation.return_value(None)


def on_property(_bus, _sender, _path, _interface, name):
    return GLib.Variant("u", KEYBOARD if name == "AvailableDeviceTypes" else 2)


bus.register_object(PORTAL_PATH, REMOTE_DESKTOP, on_call, on_property, None)
loop = GLib.MainLoop()


def on_name_acquired(*_):
    print("ready", flush=True)


Gio.bus_own_name_on_connection(bus, PORTAL_NAME, Gio.BusNameOwnerFlags.NONE,
                               on_name_acquired, lambda *_: loop.quit())
loop.run()
