"""A pairing agent that says yes to everything, for both emulated controllers: bluetoothd's
default agent with the NoInputNoOutput capability, as a headset has. Runs until SIGTERM; writes
"ready" to its standard output once bluetoothd has taken it.

usage: agent.py
"""

import signal
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

import scene

PATH = "/org/vireo/agent"


class Agent(dbus.service.Object):
    @dbus.service.method("org.bluez.Agent1", in_signature="", out_signature="")
    def Release(self):
        pass

    @dbus.service.method("org.bluez.Agent1", in_signature="os", out_signature="")
    def AuthorizeService(self, device, uuid):
        pass

    @dbus.service.method("org.bluez.Agent1", in_signature="ou", out_signature="")
    def RequestConfirmation(self, device, passkey):
        pass

    @dbus.service.method("org.bluez.Agent1", in_signature="o", out_signature="")
    def RequestAuthorization(self, device):
        pass

    @dbus.service.method("org.bluez.Agent1", in_signature="", out_signature="")
    def Cancel(self):
        pass


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(scene.BUS_ADDRESS)
    Agent(bus, PATH)
    manager = dbus.Interface(bus.get_object(scene.BLUEZ, "/org/bluez"), "org.bluez.AgentManager1")
    manager.RegisterAgent(PATH, "NoInputNoOutput")
    manager.RequestDefaultAgent(PATH)
    print("ready", flush=True)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
