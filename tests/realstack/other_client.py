"""Another program's discovery on both adapters, as a desktop's Bluetooth panel runs one: its own
bus connection, StartDiscovery on each, and a record of every change of their Discovering until
it is told to end (SIGTERM). Each record line is "SECONDS ADAPTER VALUE" on the monotonic clock;
the first line "started SECONDS NAME" says when its discoveries began and its connection's unique
name.

usage: other_client.py RECORD [--filter TRANSPORT]
"""

import signal
import sys
import time

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

import scene


def main():
    record = open(sys.argv[1], "w", encoding="ascii", buffering=1)
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(scene.BUS_ADDRESS)

    def changed(interface, values, _invalidated, path):
        if interface == scene.ADAPTER and "Discovering" in values:
            record.write(f"{time.monotonic():.3f} {path} {bool(values['Discovering'])}\n")

    for path in (scene.LOCAL, scene.REMOTE):
        bus.add_signal_receiver(changed, "PropertiesChanged", scene.PROPERTIES, scene.BLUEZ,
                                path, path_keyword="path")
        adapter = bus.get_object(scene.BLUEZ, path)
        if len(sys.argv) > 3 and sys.argv[2] == "--filter":
            adapter.SetDiscoveryFilter({"Transport": sys.argv[3]}, dbus_interface=scene.ADAPTER)
        adapter.StartDiscovery(dbus_interface=scene.ADAPTER)
    record.write(f"started {time.monotonic():.3f} {bus.get_unique_name()}\n")
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
