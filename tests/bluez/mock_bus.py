"""Starts or ends a mocked bluetoothd for tests that run whole programs: a private dbus-daemon
on the socket that the bus configuration names, python3-dbusmock's bluez5 template on it held to
a real bluetoothd's rules (bluetoothd_rules.py beside this file), and one adapter with the
devices below. The process ids are kept in the state folder, and `stop`
ends exactly those processes.

usage: mock_bus.py start --state DIR --config FILE --socket PATH --dbus-daemon PROGRAM
       mock_bus.py stop --state DIR

Run it with the Python that has dbusmock (Debian's /usr/bin/python3).
"""

import argparse
import os
import signal
import subprocess
import sys
import time

import dbus

# One adapter and what a user typically has paired or nearby: a paired keyboard, an unpaired
# phone, a paired LE mouse with a random address (an LE interface), and a device whose alias is
# Chinese. None is connected: whether a connected device's signal is measured depends on the
# probe's half-second deadline, which the programs run here cannot hold; the backend's own tests
# cover it without the deadline.
ADAPTER = ("hci0", "vireo-mock")
DEVICES = [
    {"Address": "00:1A:7D:0A:0B:0C", "AddressType": "public", "Name": "Keyboard K380",
     "Alias": "Keyboard K380", "Class": dbus.UInt32(0x002540), "Paired": True, "Trusted": True,
     "Connected": False, "RSSI": dbus.Int16(-60)},
    {"Address": "5C:F3:70:11:22:33", "AddressType": "public", "Name": "Phone", "Alias": "Phone",
     "Class": dbus.UInt32(0x5A020C), "Paired": False, "Trusted": False, "Connected": False,
     "RSSI": dbus.Int16(-70)},
    {"Address": "C0:11:22:33:44:55", "AddressType": "random", "Name": "LE mouse",
     "Alias": "LE mouse", "Paired": True, "Trusted": False, "Connected": False},
    {"Address": "20:00:00:00:00:01", "AddressType": "public", "Name": "蓝牙键盘",
     "Alias": "蓝牙键盘", "Class": dbus.UInt32(0x002540), "Paired": True, "Trusted": False,
     "Connected": False},
]


def start(options):
    os.makedirs(options.state, exist_ok=True)
    stop(options)
    # A socket left behind by a run that was killed would keep the daemon from listening.
    if os.path.exists(options.socket):
        os.remove(options.socket)
    daemon = subprocess.Popen(
        [options.dbus_daemon, "--config-file=" + options.config, "--nofork", "--print-address=1"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
    address = daemon.stdout.readline().decode().strip()
    if not address:
        sys.exit("the private dbus-daemon did not start")
    environment = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address)
    template = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bluetoothd_rules.py")
    environment["PYTHONDONTWRITEBYTECODE"] = "1"
    mock = subprocess.Popen([sys.executable, "-m", "dbusmock", "--system", "--template", template],
                            env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    with open(os.path.join(options.state, "pids"), "w", encoding="ascii") as pids:
        pids.write(f"{mock.pid}\n{daemon.pid}\n")
    bus = dbus.bus.BusConnection(address)
    deadline = time.monotonic() + 60
    while not bus.name_has_owner("org.bluez"):
        if mock.poll() is not None or time.monotonic() > deadline:
            stop(options)
            sys.exit("python3-dbusmock's bluez5 template did not start")
        time.sleep(0.02)
    root = bus.get_object("org.bluez", "/")
    adapter_path = root.AddAdapter(*ADAPTER, dbus_interface="org.bluez.Mock")
    for device in DEVICES:
        path = adapter_path + "/dev_" + device["Address"].replace(":", "_")
        properties = dict(device, Adapter=dbus.ObjectPath(adapter_path))
        root.AddDeviceObject(path, properties, dbus_interface="org.bluez.Mock")
    print(f"mocked bluetoothd on {address}: {len(DEVICES)} devices under {adapter_path}")


def stop(options):
    path = os.path.join(options.state, "pids")
    if not os.path.exists(path):
        return
    with open(path, encoding="ascii") as pids:
        for line in pids:
            try:
                os.kill(int(line), signal.SIGTERM)
            except (ValueError, ProcessLookupError):
                pass
    os.remove(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("action", choices=("start", "stop"))
    parser.add_argument("--state", required=True)
    parser.add_argument("--config")
    parser.add_argument("--dbus-daemon")
    parser.add_argument("--socket")
    options = parser.parse_args()
    (start if options.action == "start" else stop)(options)


if __name__ == "__main__":
    main()
