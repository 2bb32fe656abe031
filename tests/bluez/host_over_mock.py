"""The host program over libvireo.so on BlueZ, as a user runs it.

usage: host_over_mock.py devices --host VIREO --library LIB
           the mocked bus of mock_bus.py: every device and the adapter are printed
       host_over_mock.py no-bus --host VIREO --library LIB
           no system bus at all: an empty list, the reason on the console and in English, and
           the exit code for "no adapter reached" (6)
"""

import argparse
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import kept_documents  # noqa: E402

NO_RADIO = "无法找到蓝牙适配器，错误代码: ".encode("gb18030")


def run(options, *command, environment=None, exit_code=0):
    result = subprocess.run([options.host, "--library", options.library, *command],
                            capture_output=True, env=environment, check=False, timeout=120)
    if result.returncode != exit_code:
        sys.exit(f"vireo {' '.join(command)} exited with {result.returncode}:\n"
                 f"{result.stdout.decode('utf-8', 'replace')}{result.stderr!r}")
    return result


def devices(options):
    compact = run(options, "json").stdout.rstrip(b"\n")
    kept_documents.kept(compact, "bluez-host")
    document = json.loads(compact.decode("utf-8"))
    pretty = json.loads(run(options, "json", "--pretty").stdout.decode("utf-8"))
    by_address = {item["address"]: item for item in document}
    expected = {
        "00:1A:7D:0A:0B:0C": ("Keyboard K380", True, False, "Peripheral"),
        "5C:F3:70:11:22:33": ("Phone", False, False, "Phone"),
        "C0:11:22:33:44:55": ("LE mouse", True, True, "Bluetooth LE"),
        "20:00:00:00:00:01": ("蓝牙键盘", True, False, "Peripheral"),
    }
    problems = []
    for address, (name, paired, connected, kind) in expected.items():
        item = by_address.get(address)
        if item is None:
            problems.append(f"{address} is missing")
        elif (item["name"], item["paired"], item["connected"], item["deviceType"]) != \
                (name, paired, connected, kind):
            problems.append(f"{address} is {item}")
    adapters = [item for item in document if item.get("isLocalAdapter")]
    if [(a["name"], a["address"]) for a in adapters] != [("vireo-mock", "00:01:02:03:04:05")]:
        problems.append(f"adapters are {adapters}")
    if [item["address"] for item in pretty] != [item["address"] for item in document]:
        problems.append("json --pretty lists other objects than json")
    if len(document) != len(expected) + 1:
        problems.append(f"{len(document)} objects where {len(expected) + 1} were expected")
    for problem in problems:
        print("FAIL " + problem)
    print(json.dumps(document, ensure_ascii=False, indent=2))
    return 1 if problems else 0


def no_bus(options):
    environment = dict(os.environ,
                       DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + os.path.join(options.work, "no-bus"))
    result = run(options, "--messages", "raw", "json", environment=environment, exit_code=6)
    kept_documents.kept(result.stdout.rstrip(b"\n"), "bluez-host")
    problems = []
    if json.loads(result.stdout.decode("utf-8")) != []:
        problems.append(f"the document is {result.stdout!r}")
    if NO_RADIO + b"1062" not in result.stderr.splitlines():
        problems.append(f"no line gives the reason 1062: {result.stderr!r}")
    explanation = b"vireo: no Bluetooth adapter: bluetoothd is not running on the system bus (1062)"
    if explanation not in result.stderr.splitlines():
        problems.append(f"no line explains it in English: {result.stderr!r}")
    report = run(options, "report", environment=environment, exit_code=6).stdout.rstrip(b"\n")
    kept_documents.kept(report, "bluez-host-report")
    search = json.loads(report.decode("utf-8"))["radioSearch"]
    if (search["code"], search["reason"]) != (1062, "stack-not-running"):
        problems.append(f"the report's radio search is {search}")
    for problem in problems:
        print("FAIL " + problem)
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("check", choices=("devices", "no-bus"))
    parser.add_argument("--host", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--work", default=".")
    options = parser.parse_args()
    return devices(options) if options.check == "devices" else no_bus(options)


if __name__ == "__main__":
    sys.exit(main())
