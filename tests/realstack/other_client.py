"""Another program's discovery on hci0, as a desktop's Bluetooth panel runs one: its own bus
connection, StartDiscovery, and a record of every change of the adapter's Discovering until it is
told to end (SIGTERM). Each record line is "SECONDS VALUE" on the monotonic clock; the first line
"started SECONDS NAME" says when its discovery began and its connection's unique name.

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
    adapter = bus.get_object(scene.BLUEZ, scene.LOCAL)

    def changed(interface, values, _invalidated):
        if interface == scene.ADAPTER and "Discovering" in values:
            record.write(f"{time.monotonic():.3f} {bool(values['Discovering'])}\n")

    bus.add_signal_receiver(changed, "PropertiesChanged", scene.PROPERTIES, scene.BLUEZ,
                            scene.LOCAL)
    if len(sys.argv) > 3 and sys.argv[2] == "--filter":
        adapter.SetDiscoveryFilter({"Transport": sys.argv[3]}, dbus_interface=scene.ADAPTER)
    adapter.StartDiscovery(dbus_interface=scene.ADAPTER)
    record.write(f"started {time.monotonic():.3f} {bus.get_unique_name()}\n")
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
