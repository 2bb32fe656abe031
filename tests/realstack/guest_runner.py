"""Runs inside the test guest (from guest-init.sh): starts the private system bus, then plays one
case of cases.py for each request the host leaves in the shared folder, each in a fresh world,
and answers with the case's findings. A request named "shutdown" ends it, and the guest powers
off.

Requests are SHARE/requests/ID.json ({"case": NAME}); answers SHARE/results/ID.json
({"problems": [...], "documents": [...], "log": [...]}). Both are written under another name and
renamed, so that neither side reads half a file.
"""

import argparse
import importlib
import json
import os
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cases  # noqa: E402
import scene  # noqa: E402


def write_atomically(path, value):
    with open(path + ".part", "w", encoding="utf-8") as file:
        json.dump(value, file, ensure_ascii=False, indent=1)
    os.rename(path + ".part", path)


def play_once(world, options, name):
    started = time.monotonic()
    report = cases.Report()
    try:
        world.reset()
        report.note(f"world ready in {time.monotonic() - started:.1f} s")
        if name not in cases.CASES:
            raise KeyError(f"no case {name!r}")
        cases.CASES[name](world, cases.Vireo(options.build, report), report)
    except Exception:  # a case that breaks is a failed case, and the next one still runs
        report.problem("the case broke:\n" + traceback.format_exc())
    report.note(f"case took {time.monotonic() - started:.1f} s")
    return report


def play(world, options, name):
    # Read afresh for each case, so that a case edited on the host runs without a new boot.
    importlib.reload(cases)
    report = play_once(world, options, name)
    ended = world.ended_by_itself("btvirt")
    if ended is not None:
        # The emulator itself fell over (seen about once in a hundred worlds): the scene did not
        # hold, which says nothing about the library, so the case is played once more.
        kernel = subprocess.run(["dmesg"], capture_output=True, text=True, check=False).stdout
        first = report.answer()
        report = play_once(world, options, name)
        report.log[:0] = [f"btvirt ended by itself ({ended}) during a first try, played again; "
                          f"the first try's problems: {first['problems']}; the kernel's last "
                          f"lines: {kernel.splitlines()[-3:]}"]
    return report.answer()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--share", required=True)
    parser.add_argument("--build", required=True)
    options = parser.parse_args()
    requests = os.path.join(options.share, "requests")
    results = os.path.join(options.share, "results")
    logs = os.path.join(options.share, "logs")
    for folder in (requests, results, logs):
        os.makedirs(folder, exist_ok=True)
    world = scene.World(logs)
    try:
        world.start_bus()
        with open(os.path.join(logs, "dmesg.log"), "wb") as dmesg:
            subprocess.run(["dmesg"], stdout=dmesg, check=False)
        write_atomically(os.path.join(options.share, "ready.json"),
                         {"uptime": float(open("/proc/uptime").read().split()[0])})
        while True:
            pending = sorted(name for name in os.listdir(requests) if name.endswith(".json"))
            if not pending:
                time.sleep(0.1)
                continue
            path = os.path.join(requests, pending[0])
            with open(path, encoding="utf-8") as file:
                request = json.load(file)
            os.remove(path)
            if request["case"] == "shutdown":
                break
            answer = play(world, options, request["case"])
            write_atomically(os.path.join(results, pending[0]), answer)
    finally:
        world.shutdown()


if __name__ == "__main__":
    main()
