#!/usr/bin/python3
"""A stand-in desktop portal backend for the GNOME end-to-end steps, behind
the real portal frontend (xdg-desktop-portal, which chooses it through
pelta-test.portal): it serves org.freedesktop.impl.portal.RemoteDesktop,
typing the keycodes the frontend passes on through a remote-desktop session
of headless mutter as GNOME's own backend does, and
org.freedesktop.impl.portal.GlobalShortcuts. It answers every request as a
person who consents (the real backend asks one).
Prints "ready" once it owns its name, "bound ID TRIGGER" for each shortcut
a BindShortcuts call binds; a line "press ID" on stdin emits Activated then
Deactivated for ID in every session that bound it (and prints "pressed ID").
Runs until killed.
Usage: portal_to_mutter.py (on the session bus of a headless mutter)"""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

BACKEND_NAME = "org.freedesktop.impl.portal.desktop.pelta_test"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
MUTTER_NAME = "org.gnome.Mutter.RemoteDesktop"
MUTTER_SESSION = MUTTER_NAME + ".Session"
CALL_TIMEOUT_MS = 10000
KEYBOARD = 1
SHIFT_KEYCODE = 42  # evdev KEY_LEFTSHIFT
SUCCESS = 0

INTERFACES = Gio.DBusNodeInfo.new_for_xml("""
<node>
  <interface name="org.freedesktop.impl.portal.RemoteDesktop">
    <method name="CreateSession">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="SelectDevices">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="NotifyKeyboardKeycode">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="i" name="keycode" direction="in"/>
      <arg type="u" name="state" direction="in"/>
    </method>
    <property name="AvailableDeviceTypes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.impl.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.impl.portal.Session">
    <method name="Close"/>
    <signal name="Closed"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>""")
REMOTE_DESKTOP = INTERFACES.lookup_interface("org.freedesktop.impl.portal.RemoteDesktop")
SHORTCUTS = INTERFACES.lookup_interface("org.freedesktop.impl.portal.GlobalShortcuts")
SESSION = INTERFACES.lookup_interface("org.freedesktop.impl.portal.Session")

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
# Session path → its registration id, and mutter's session path once a
# remote-desktop session started.
registrations = {}
mutter_sessions = {}
# Shortcuts session path → the ids it bound.
bound = {}


def mutter(path, interface, method, args=None, reply=None):
    return bus.call_sync(MUTTER_NAME, path, interface, method, args,
                         GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)


def close_session(path):
    registration = registrations.pop(path, None)
    if registration is not None:
        bus.unregister_object(registration)
    bound.pop(path, None)
    mutter_session = mutter_sessions.pop(path, None)
    if mutter_session:
        try:
            mutter(mutter_session, MUTTER_SESSION, "Stop")
        except GLib.Error:
            pass  # mutter went first


def on_session_call(_bus, _sender, path, _interface, _method, _args, invocation):
    close_session(path)
    invocation.return_value(None)


def create_session(path):
    registrations[path] = bus.register_object(path, SESSION, on_session_call, None, None)


def reply(invocation, results):
    invocation.return_value(GLib.Variant("(ua{sv})", (SUCCESS, results)))


def on_remote_desktop(_bus, _sender, _path, _interface, method, args, invocation):
    args = args.unpack()
    if method == "CreateSession":
        create_session(args[1])
        reply(invocation, {})
    elif method == "SelectDevices":
        reply(invocation, {})
    elif method == "Start":
        path = args[1]
        mutter_session = mutter("/org/gnome/Mutter/RemoteDesktop", MUTTER_NAME, "CreateSession",
                                None, "(o)").unpack()[0]
        mutter(mutter_session, MUTTER_SESSION, "Start")
        # mutter adds the session's keyboard to the seat at its first key.
        for down in (True, False):
            mutter(mutter_session, MUTTER_SESSION, "NotifyKeyboardKeycode",
                   GLib.Variant("(ub)", (SHIFT_KEYCODE, down)))
        mutter_sessions[path] = mutter_session
        reply(invocation, {"devices": GLib.Variant("u", KEYBOARD)})
    elif method == "NotifyKeyboardKeycode":
        path, _options, keycode, state = args
        mutter_session = mutter_sessions.get(path)
        if not mutter_session:
            invocation.return_dbus_error("org.freedesktop.portal.Error.InvalidArgument",
                                         "the session is not started")
            return
        mutter(mutter_session, MUTTER_SESSION, "NotifyKeyboardKeycode",
               GLib.Variant("(ub)", (keycode, state != 0)))
        invocation.return_value(None)


def shortcut_list(path):
    return GLib.Variant("a(sa{sv})", [
        (shortcut_id, {"description": GLib.Variant("s", description),
                       "trigger_description": GLib.Variant("s", trigger)})
        for shortcut_id, (description, trigger) in bound.get(path, {}).items()])


def on_shortcuts(_bus, _sender, _path, _interface, method, args, invocation):
    args = args.unpack()
    if method == "CreateSession":
        create_session(args[1])
        reply(invocation, {})
    elif method == "BindShortcuts":
        path, shortcuts = args[1], args[2]
        ids = bound.setdefault(path, {})
        for shortcut_id, properties in shortcuts:
            trigger = properties.get("preferred_trigger", "")
            ids[shortcut_id] = (properties.get("description", ""), trigger)
            print("bound", shortcut_id, trigger, flush=True)
        reply(invocation, {"shortcuts": shortcut_list(path)})
    elif method == "ListShortcuts":
        reply(invocation, {"shortcuts": shortcut_list(args[1])})


def on_property(_bus, _sender, _path, interface, name):
    if interface == REMOTE_DESKTOP.name and name == "AvailableDeviceTypes":
        return GLib.Variant("u", KEYBOARD)
    return GLib.Variant("u", 1)


def press(shortcut_id):
    timestamp = GLib.get_monotonic_time() // 1000
    for path, ids in list(bound.items()):
        if shortcut_id not in ids:
            continue
        for signal in ("Activated", "Deactivated"):
            bus.emit_signal(None, PORTAL_PATH, SHORTCUTS.name, signal,
                            GLib.Variant("(osta{sv})", (path, shortcut_id, timestamp, {})))
    print("pressed", shortcut_id, flush=True)


def on_stdin(channel, condition):
    if condition & GLib.IO_IN:
        line = channel.readline()
        if line:
            words = line.split()
            if len(words) == 2 and words[0] == "press":
                press(words[1])
            return GLib.SOURCE_CONTINUE
    loop.quit()
    return GLib.SOURCE_REMOVE


bus.register_object(PORTAL_PATH, REMOTE_DESKTOP, on_remote_desktop, on_property, None)
bus.register_object(PORTAL_PATH, SHORTCUTS, on_shortcuts, on_property, None)
loop = GLib.MainLoop()
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()),
                  GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_stdin)


def on_name_acquired(*_):
    print("ready", flush=True)


Gio.bus_own_name_on_connection(bus, BACKEND_NAME, Gio.BusNameOwnerFlags.NONE,
                               on_name_acquired, lambda *_: loop.quit())
loop.run()
