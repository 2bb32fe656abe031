"""The table of real-stack cases: each one sets a scene on a fresh world (scene.py), runs the host
program over libvireo.so against Debian's bluetoothd, and says what it found wrong. Runs inside
the test guest; the host only asks for a case by name and reports its answer.
"""

import json
import os
import signal
import subprocess
import time

import dbus

import scene

RADIO_LINE = "找到蓝牙适配器 #"
COUNT_LINE = "共找到 {} 个蓝牙适配器"
NO_RADIO_LINE = "无法找到蓝牙适配器，错误代码: "
INQUIRY_FAILED_LINE = "无法查找未配对设备，错误代码: "
NO_INTERFACES_LINE = "SetupDiGetClassDevs失败，错误代码: "
SIMULATED_RSSI = range(-89, -59)
PROBE_SIMULATED_RSSI = range(-89, -39)


class Report:
    def __init__(self):
        self.problems = []
        self.documents = []
        self.log = []

    def problem(self, text):
        self.problems.append(text)

    def note(self, text):
        self.log.append(text)

    def expect(self, condition, text):
        if not condition:
            self.problem(text)
        return condition

    def answer(self):
        return {"problems": self.problems, "documents": self.documents, "log": self.log}


LISTING_EXITS = (0, 6, 7, 8)


class Vireo:
    """The host program over the build's libvireo.so, on the guest's bus."""

    def __init__(self, build, report):
        self.program = os.path.join(build, "bin", "vireo")
        self.library = os.path.join(build, "bin", "libvireo.so")
        self.report = report
        self.exit_code = None

    def json(self):
        """One scan: the document (also kept for the schema check) and the console lines."""
        started = time.monotonic()
        result = subprocess.run(
            [self.program, "--library", self.library, "--messages", "utf8", "json"],
            capture_output=True, timeout=240, check=False,
            env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=scene.BUS_ADDRESS))
        lines = result.stderr.decode("utf-8", "replace").splitlines()
        text = result.stdout.decode("utf-8", "replace").rstrip("\n")
        self.report.note(f"vireo json took {time.monotonic() - started:.1f} s, exit "
                         f"{result.returncode}; lines {lines}; document {text}")
        # A listing exits 0 for a full answer, 6 when no adapter was reached, 7 or 8 when the
        # list is partial (vireo --help); anything else is a failure of the program.
        if result.returncode not in LISTING_EXITS:
            raise scene.SceneError(f"vireo json exited with {result.returncode}")
        self.exit_code = result.returncode
        self.report.documents.append(text)
        return json.loads(text), lines


def by_address(document):
    devices = {item["address"]: item for item in document if not item.get("isLocalAdapter")}
    adapters = [item for item in document if item.get("isLocalAdapter")]
    return devices, adapters


def expect_device(report, devices, address, **wanted):
    item = devices.get(address)
    if not report.expect(item is not None, f"{address} is not listed: {sorted(devices)}"):
        return None
    for key, value in wanted.items():
        report.expect(item[key] == value, f"{address}: {key} is {item[key]!r}, not {value!r}")
    return item


def expect_adapters(report, world, adapters):
    wanted = [(world.address(path), str(world.adapter_property(path, "Alias")))
              for path in (scene.LOCAL, scene.REMOTE)]
    listed = [(item["address"], item["name"]) for item in adapters]
    report.expect(listed == wanted, f"the adapters are {listed}, not {wanted}")


def classic_remote(world, vireo, report):
    """hci0 finds the discoverable remote by inquiry, with its class of device and its alias."""
    remote = world.address(scene.REMOTE)
    document, lines = vireo.json()
    devices, adapters = by_address(document)
    item = expect_device(report, devices, remote, name="蓝牙耳机 Ünïcødé 🎧", paired=False,
                         connected=False, remembered=False, deviceType="Phone")
    if item:
        report.expect(item["rssi"] in SIMULATED_RSSI, f"an unconnected signal of {item['rssi']}")
    expect_adapters(report, world, adapters)
    for line in (RADIO_LINE + "1", RADIO_LINE + "2", COUNT_LINE.format(2)):
        report.expect(line in lines, f"no line {line!r}")


def paired_with_remote(world, report):
    """hci0 paired and bonded with the remote, the connection pairing made closed again."""
    world.start_agent()
    device = world.discover(scene.LOCAL, world.address(scene.REMOTE), "bredr")
    failure = world.pair(device)
    if failure:
        raise scene.SceneError(f"BR/EDR pairing failed: {failure}")
    properties = world.device_properties(device)
    report.note(f"paired: Paired {bool(properties['Paired'])}, Bonded "
                f"{bool(properties.get('Bonded'))}, Trusted {bool(properties['Trusted'])}")
    report.expect(properties.get("Bonded"), "bluetoothd does not say Bonded after pairing")
    if properties["Connected"]:
        world.bus.get_object(scene.BLUEZ, device).Disconnect(dbus_interface=scene.DEVICE)
    scene.wait_for("the pairing's connection to close",
                   lambda: not world.properties(device).Get(scene.DEVICE, "Connected"))
    return device


def paired_remote(world, vireo, report):
    """A bonded remote is listed as paired and remembered, also after bluetoothd restarted."""
    remote = world.address(scene.REMOTE)
    paired_with_remote(world, report)
    world.stop_bluetoothd()
    world.start_bluetoothd()
    report.expect(remote in world.devices(scene.LOCAL), "bluetoothd forgot the bond")
    document, lines = vireo.json()
    devices, adapters = by_address(document)
    expect_device(report, devices, remote, name="蓝牙耳机 Ünïcødé 🎧", paired=True,
                  connected=False, remembered=True, deviceType="Phone")
    expect_adapters(report, world, adapters)
    # On the remote's side hci0 is a bonded BR/EDR device whose class of device is 0, which
    # bluetoothd then does not show: still no LE device.
    local = devices.get(world.address(scene.LOCAL))
    report.expect(not local or local["deviceType"] != "Bluetooth LE",
                  f"hci0, bonded over BR/EDR, is listed as {local}")


def powered_off(world, vireo, report):
    """hci0 switched off: its bonded remote is still listed, and its inquiry line says 21."""
    remote = world.address(scene.REMOTE)
    paired_with_remote(world, report)
    world.set_adapter(scene.LOCAL, "Powered", False)
    scene.wait_for("hci0 off", lambda: not world.adapter_property(scene.LOCAL, "Powered"))
    document, lines = vireo.json()
    devices, adapters = by_address(document)
    expect_device(report, devices, remote, paired=True, remembered=True, deviceType="Phone")
    expect_adapters(report, world, adapters)
    numbered = radio_sections(lines)
    report.expect(INQUIRY_FAILED_LINE + "21" in numbered.get(1, []),
                  f"adapter #1's lines do not carry 21: {numbered.get(1)}")
    report.expect(INQUIRY_FAILED_LINE + "21" not in numbered.get(2, []),
                  f"the powered adapter #2 says 21: {numbered.get(2)}")


def radio_sections(lines):
    """The console lines that follow each "找到蓝牙适配器 #N" line, by N."""
    sections = {}
    current = None
    for line in lines:
        if line.startswith(RADIO_LINE):
            current = int(line[len(RADIO_LINE):])
            sections[current] = []
        elif current is not None and not line.startswith("共找到"):
            sections[current].append(line)
    return sections


def two_adapters(world, vireo, report):
    """Both adapters are listed, and each one's inquiry finds the other."""
    local, remote = world.address(scene.LOCAL), world.address(scene.REMOTE)
    world.btmgmt(0, "class", "1", "4")
    world.set_adapter(scene.LOCAL, "DiscoverableTimeout", dbus.UInt32(0))
    world.set_adapter(scene.LOCAL, "Discoverable", True)
    scene.wait_for("hci0 discoverable", lambda: world.adapter_property(scene.LOCAL, "Discoverable"))
    document, lines = vireo.json()
    devices, adapters = by_address(document)
    expect_device(report, devices, remote, name="蓝牙耳机 Ünïcødé 🎧", deviceType="Phone",
                  paired=False)
    expect_device(report, devices, local, name="vireo-host", deviceType="Computer", paired=False)
    expect_adapters(report, world, adapters)
    for line in (RADIO_LINE + "1", RADIO_LINE + "2", COUNT_LINE.format(2)):
        report.expect(line in lines, f"no line {line!r}")


def le_advertiser(world, vireo, report):
    """An LE-only advertiser is no interface device while unpaired; paired, it is one."""
    remote = world.address(scene.REMOTE)
    world.set_adapter(scene.REMOTE, "Powered", False)
    scene.wait_for("hci1 off", lambda: not world.adapter_property(scene.REMOTE, "Powered"))
    world.btmgmt(1, "bredr", "off")
    # Secure Connections needs the kernel's ECDH; legacy LE pairing does not.
    for index in (0, 1):
        world.btmgmt(index, "sc", "off")
    world.btmgmt(1, "appearance", "961")
    world.set_adapter(scene.REMOTE, "Powered", True)
    scene.wait_for("hci1 on", lambda: world.adapter_property(scene.REMOTE, "Powered"))
    world.btmgmt(1, "add-adv", "-c", "-g", "-n", "-a", "1")
    world.start_agent()
    device = world.discover(scene.LOCAL, remote, "le")
    properties = world.device_properties(device)
    report.note("the advertiser as bluetoothd shows it: " + ", ".join(
        f"{key}={properties[key]}" for key in sorted(properties)
        if key in ("AddressType", "Class", "Appearance", "Alias", "Paired", "RSSI")))
    document, lines = vireo.json()
    devices, _ = by_address(document)
    report.expect(remote not in devices, f"the unpaired advertiser is listed: {devices.get(remote)}")
    started = time.monotonic()
    # bluetoothd gives up on a failing LE pairing only after two minutes.
    failure = world.pair(device, seconds=30)
    report.note(f"LE pairing took {time.monotonic() - started:.1f} s")
    if failure:
        # Under TCG the guest kernel's ECDH fails its self-test, and LE pairing with it, legacy
        # pairing included.
        report.note(f"LE pairing failed: {failure}")
        document, lines = vireo.json()
        devices, _ = by_address(document)
        report.expect(remote not in devices,
                      f"the advertiser that could not be paired is listed: {devices.get(remote)}")
        return
    document, lines = vireo.json()
    devices, _ = by_address(document)
    expect_device(report, devices, remote, paired=True, deviceType="Bluetooth LE")


def start_other_client(world):
    """other_client.py discovering on both adapters; its process and its record's path."""
    record_path = "/tmp/other-client.record"
    if os.path.exists(record_path):
        os.remove(record_path)
    here = os.path.dirname(os.path.abspath(__file__))
    other = world.spawn("other-client", ["/usr/bin/python3", os.path.join(here, "other_client.py"),
                                         record_path])
    scene.wait_for("the other client's discovery",
                   lambda: os.path.exists(record_path) and "started" in open(record_path).read())
    scene.wait_for("both adapters discovering", lambda: all(
        world.adapter_property(path, "Discovering") for path in (scene.LOCAL, scene.REMOTE)))
    return other, record_path


def concurrent_discovery(world, vireo, report):
    """Another program's discovery on each adapter is still running after the library's scan,
    and its Discovering never turned false meanwhile."""
    other, record_path = start_other_client(world)

    def discovering():
        return all(world.adapter_property(path, "Discovering")
                   for path in (scene.LOCAL, scene.REMOTE))

    other_name = open(record_path).read().split("\n", 1)[0].split()[2]
    names_before = set(world.bus.list_names())
    vireo.json()
    ended = time.monotonic()
    # The library's connections are gone once the bus has dropped their names; a call to
    # bluetoothd after that is answered only once it has handled their disconnection too.
    scene.wait_for("the library's bus names to go",
                   lambda: not (set(world.bus.list_names()) - names_before))
    world.adapter_property(scene.LOCAL, "Discovering")
    synced = time.monotonic()
    # What bluetoothd does on that disconnection reaches the kernel and comes back as a
    # Discovering change within milliseconds; the window is generous against a slow machine.
    deadline = synced + 5
    while time.monotonic() < deadline and discovering():
        time.sleep(0.05)
    still = bool(discovering())
    # bluetoothd still held a discovery client of the library's when its connection closed
    # (its debug log says so): whether that then stops the other discovery or only flips
    # Discovering depends on the phase of the kernel's discovery at that moment, so this is
    # the fault's certain sign.
    held = sorted({line.rsplit("owner ", 1)[1].strip()
                   for line in world.log_of("bluetoothd").splitlines()
                   if "discovery_disconnect() owner " in line} - {other_name})
    other.send_signal(signal.SIGTERM)
    other.wait(timeout=30)
    changes = open(record_path).read().splitlines()[1:]
    report.note(f"scan ended at {ended:.3f}, disconnection handled by {synced:.3f}; the other "
                f"client {other_name} saw {changes}")
    report.expect(still, "an adapter stopped discovering after the library's scan")
    report.expect(not any(line.endswith("False") for line in changes),
                  f"the other client's Discovering turned false: {changes}")
    report.expect(not held, f"bluetoothd still held the discovery clients {held} when their "
                  "connections closed")


def connected_signal(world, vireo, report):
    """A connected remote's signal: bluetoothd's RSSI of it, in the Windows driver's one-byte
    form, while another discovery runs; the probe's simulated value when none runs, since
    bluetoothd then has no RSSI of it."""
    remote = world.address(scene.REMOTE)
    device = paired_with_remote(world, report)
    # An L2CAP channel that the remote listens for keeps the BR/EDR link up on both sides, as a
    # headset's audio would.
    world.spawn("l2cap-listener", ["l2test", "-d", "-i", "hci1"])
    scene.wait_for("the remote listening", lambda: "Waiting for connection" in
                   world.log_of("l2cap-listener"))
    world.spawn("l2cap-client", ["l2test", "-n", "-i", "hci0", remote])
    scene.wait_for("the remote connected",
                   lambda: world.properties(device).Get(scene.DEVICE, "Connected"))
    report.expect("RSSI" not in world.device_properties(device),
                  "bluetoothd has an RSSI of the connected remote with no discovery running")
    document, _ = vireo.json()
    item = expect_device(report, devices_of(document), remote, connected=True, paired=True)
    if item:
        report.expect(item["rssi"] in PROBE_SIMULATED_RSSI,
                      f"a signal of {item['rssi']} where bluetoothd had none")
    other, _ = start_other_client(world)
    rssi = scene.wait_for("an RSSI of the remote",
                          lambda: world.device_properties(device).get("RSSI"))
    report.note(f"bluetoothd's RSSI of the connected remote: {rssi}")
    document, _ = vireo.json()
    expect_device(report, devices_of(document), remote, connected=True, paired=True,
                  rssi=int(rssi) & 0xFF)
    report.expect(world.properties(device).Get(scene.DEVICE, "Connected"),
                  "the link went down during the scans: the scene did not hold")
    other.send_signal(signal.SIGTERM)
    other.wait(timeout=30)


def devices_of(document):
    return by_address(document)[0]


def no_bluetoothd(world, vireo, report):
    """Without bluetoothd: an empty list, and both discoveries say 1062."""
    world.stop_bluetoothd()
    document, lines = vireo.json()
    report.expect(document == [], f"the document is {document}")
    for line in (NO_RADIO_LINE + "1062", NO_INTERFACES_LINE + "1062"):
        report.expect(line in lines, f"no line {line!r}")
    report.expect(vireo.exit_code == 6, f"vireo json exited with {vireo.exit_code}, not 6")
    explained = "vireo: no Bluetooth adapter: bluetoothd is not running on the system bus (1062)"
    report.expect(explained in lines, f"no line {explained!r}")


CASES = {
    "classic_remote": classic_remote,
    "paired_remote": paired_remote,
    "le_advertiser": le_advertiser,
    "powered_off": powered_off,
    "two_adapters": two_adapters,
    "connected_signal": connected_signal,
    "concurrent_discovery": concurrent_discovery,
    "no_bluetoothd": no_bluetoothd,
}
