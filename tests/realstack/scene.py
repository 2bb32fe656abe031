"""The Bluetooth world inside the test guest: a private system bus, BlueZ's emulated controllers
and Debian's bluetoothd, and what a case does to them.

btvirt makes two controllers that see each other over an emulated air: hci0 is the computer's
adapter, hci1 plays the remote device. bluetoothd manages both, so the library lists both as
adapters. Every case starts from a fresh world (`reset`): new controllers, a bluetoothd with no
stored devices, hci1 named, with a class of device, discoverable and pairable.

Waits are for conditions, each with a deadline far beyond what they take under TCG.
"""

import os
import shutil
import signal
import subprocess
import threading
import time

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

BUS_SOCKET = "/run/dbus/system_bus_socket"
BUS_ADDRESS = "unix:path=" + BUS_SOCKET
BLUEZ = "org.bluez"
ADAPTER = "org.bluez.Adapter1"
DEVICE = "org.bluez.Device1"
PROPERTIES = "org.freedesktop.DBus.Properties"
BLUETOOTHD = next(place for place in ("/usr/libexec/bluetooth/bluetoothd",
                                      "/usr/sbin/bluetoothd") if os.access(place, os.X_OK))
LOCAL = "/org/bluez/hci0"
REMOTE = "/org/bluez/hci1"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
""" % BUS_SOCKET


class SceneError(Exception):
    pass


def wait_for(what, condition, seconds=120, step=0.05):
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise SceneError(f"gave up after {seconds} s waiting for {what}")
        time.sleep(step)


class World:
    """The guest's processes, each ended by its own id."""

    def __init__(self, logs):
        self.logs = logs
        self.processes = {}
        self.bus = None

    def spawn(self, name, command, **options):
        log = open(os.path.join(self.logs, name + ".log"), "ab")
        log.write(f"---- {time.monotonic():.3f} {' '.join(command)}\n".encode())
        log.flush()
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, **options)
        self.processes[name] = process
        return process

    def ended_by_itself(self, name):
        """How the process ended when it ended without being told to; None while it runs."""
        process = self.processes.get(name)
        if process is None or process.poll() is None:
            return None
        return f"exit status {process.returncode}"

    def log_of(self, name):
        with open(os.path.join(self.logs, name + ".log"), encoding="utf-8", errors="replace") as log:
            return log.read().rsplit("\n---- ", 1)[-1]

    def end(self, name):
        process = self.processes.pop(name, None)
        if process is None or process.poll() is not None:
            return
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    # ---- the system bus ----

    def start_bus(self):
        os.makedirs(os.path.dirname(BUS_SOCKET), exist_ok=True)
        with open("/run/vireo-bus.conf", "w", encoding="utf-8") as config:
            config.write(BUS_CONFIG)
        self.spawn("dbus-daemon", ["dbus-daemon", "--config-file=/run/vireo-bus.conf", "--nofork",
                                   "--nopidfile"])
        wait_for("the system bus", lambda: os.path.exists(BUS_SOCKET))
        dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
        self.bus = dbus.bus.BusConnection(BUS_ADDRESS)

    # ---- controllers and bluetoothd ----

    def start_controllers(self):
        self.spawn("btvirt", ["btvirt", "-l2"])
        wait_for("hci0 and hci1", lambda: all(
            os.path.exists(f"/sys/class/bluetooth/hci{index}") for index in (0, 1)))

    def stop_controllers(self):
        self.end("btvirt")
        wait_for("the controllers to go", lambda: not any(
            os.path.exists(f"/sys/class/bluetooth/hci{index}") for index in (0, 1)))

    def start_bluetoothd(self):
        self.spawn("bluetoothd", [BLUETOOTHD, "-n", "-d"])
        wait_for("bluetoothd's two adapters", lambda: len(self.adapters()) == 2)
        for path in (LOCAL, REMOTE):
            wait_for(f"{path} powered", lambda path=path: self.adapter_property(path, "Powered"))

    def stop_bluetoothd(self):
        self.end("bluetoothd")
        wait_for("org.bluez to go", lambda: not self.bus.name_has_owner(BLUEZ))

    def objects(self):
        if not self.bus.name_has_owner(BLUEZ):
            return {}
        manager = dbus.Interface(self.bus.get_object(BLUEZ, "/"),
                                 "org.freedesktop.DBus.ObjectManager")
        try:
            return manager.GetManagedObjects()
        except dbus.DBusException:
            return {}

    def adapters(self):
        return sorted(path for path, interfaces in self.objects().items() if ADAPTER in interfaces)

    def devices(self, adapter):
        return {str(interfaces[DEVICE]["Address"]): path
                for path, interfaces in self.objects().items()
                if DEVICE in interfaces and path.startswith(adapter + "/")}

    def properties(self, path):
        return dbus.Interface(self.bus.get_object(BLUEZ, path), PROPERTIES)

    def adapter_property(self, path, name):
        return self.properties(path).Get(ADAPTER, name)

    def set_adapter(self, path, name, value):
        self.properties(path).Set(ADAPTER, name, value)

    def address(self, path):
        return str(self.adapter_property(path, "Address"))

    def btmgmt(self, index, *arguments):
        result = subprocess.run(["btmgmt", "--index", str(index), *arguments],
                                capture_output=True, text=True, timeout=60, check=False)
        if result.returncode != 0:
            raise SceneError(f"btmgmt --index {index} {' '.join(arguments)}: "
                             f"{result.stdout}{result.stderr}")
        return result.stdout

    def reset(self):
        """A fresh world: no stored devices, new controllers, the remote ready to be found."""
        for name in list(self.processes):
            if name not in ("dbus-daemon", "btvirt", "bluetoothd"):
                self.end(name)
        if "bluetoothd" in self.processes:
            self.stop_bluetoothd()
        if "btvirt" in self.processes:
            self.stop_controllers()
        for entry in os.listdir("/var/lib/bluetooth"):
            shutil.rmtree(os.path.join("/var/lib/bluetooth", entry), ignore_errors=True)
        self.start_controllers()
        self.start_bluetoothd()
        self.set_adapter(LOCAL, "Alias", "vireo-host")
        self.make_remote("蓝牙耳机 Ünïcødé 🎧", major=2, minor=12)

    def make_remote(self, alias, major, minor):
        self.set_adapter(REMOTE, "Alias", alias)
        self.btmgmt(1, "class", str(major), str(minor))
        self.set_adapter(REMOTE, "DiscoverableTimeout", dbus.UInt32(0))
        self.set_adapter(REMOTE, "Discoverable", True)
        self.set_adapter(REMOTE, "PairableTimeout", dbus.UInt32(0))
        self.set_adapter(REMOTE, "Pairable", True)
        wait_for("the remote discoverable", lambda: self.adapter_property(REMOTE, "Discoverable"))

    def start_agent(self):
        here = os.path.dirname(os.path.abspath(__file__))
        self.spawn("agent", ["/usr/bin/python3", os.path.join(here, "agent.py")])
        wait_for("the pairing agent", lambda: "ready" in self.log_of("agent"))

    def discover(self, adapter, address, transport):
        """Runs a discovery of the given transport on the adapter until the device is there,
        and ends it as a well-behaved client does, filter cleared before anything else."""
        proxy = self.bus.get_object(BLUEZ, adapter)
        proxy.SetDiscoveryFilter({"Transport": transport}, dbus_interface=ADAPTER)
        proxy.StartDiscovery(dbus_interface=ADAPTER)
        try:
            return wait_for(f"{address} found by {adapter}",
                            lambda: self.devices(adapter).get(address), seconds=180)
        finally:
            proxy.StopDiscovery(dbus_interface=ADAPTER)
            proxy.SetDiscoveryFilter({}, dbus_interface=ADAPTER)

    def pair(self, device, seconds=180):
        """Pairs with the device; the error bluetoothd answers, or None when it paired. A pairing
        that has not ended after the given seconds is cancelled and counts as failed."""
        proxy = self.bus.get_object(BLUEZ, device)
        try:
            proxy.Pair(dbus_interface=DEVICE, timeout=seconds)
        except dbus.DBusException as error:
            if error.get_dbus_name() == "org.freedesktop.DBus.Error.NoReply":
                try:
                    proxy.CancelPairing(dbus_interface=DEVICE)
                except dbus.DBusException:
                    pass
            return f"{error.get_dbus_name()}: {error.get_dbus_message()}"
        wait_for(f"{device} paired", lambda: self.properties(device).Get(DEVICE, "Paired"))
        return None

    def device_properties(self, device):
        return {str(key): value for key, value in self.properties(device).GetAll(DEVICE).items()}

    def shutdown(self):
        for name in reversed(list(self.processes)):
            self.end(name)


class MainLoop:
    """A GLib main loop on a thread of its own, for the agent and for watching signals."""

    def __init__(self):
        self.loop = GLib.MainLoop()
        self.thread = threading.Thread(target=self.loop.run, daemon=True)
        self.thread.start()

    def stop(self):
        self.loop.quit()
        self.thread.join(timeout=10)
