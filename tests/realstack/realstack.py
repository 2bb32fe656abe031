"""The real-stack tier on the host's side: boots one test guest per run, asks it to play cases
against Debian's bluetoothd (cases.py, run inside the guest), and ends it.

usage: realstack.py kernel                 download and unpack the current kernel package
       realstack.py boot --state DIR --source SRC --build BUILD [--processors N]
       realstack.py case NAME --state DIR [--repeat N]
       realstack.py shutdown --state DIR
       realstack.py all --state DIR --source SRC --build BUILD     boot, every case, shutdown

`boot` returns once the guest is ready and leaves it running; the guest's process id and
whatever made it unbootable are kept in the state folder, so that `case` and `shutdown` find
them. When the guest cannot boot (no QEMU, no kernel package), every step exits with CTest's
skip code and names what is missing. Documents the cases make are kept for the schema check.
"""

import argparse
import json
import os
import pathlib
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import guest_machine  # noqa: E402
import kept_documents  # noqa: E402

SKIP = 77
BOOT_SECONDS = 900  # a boot takes 16 to 100 s under TCG; far more on a loaded machine
CASE_SECONDS = 600
CASE_NAMES = ("classic_remote", "paired_remote", "le_advertiser", "powered_off", "two_adapters",
              "connected_signal", "concurrent_discovery", "no_bluetoothd")


def paths(options):
    state = pathlib.Path(options.state)
    return state, state / "share"


def skip_reason(state):
    path = state / "skipped"
    return path.read_text(encoding="utf-8").strip() if path.exists() else None


def guest_pid(state):
    path = state / "pid"
    return int(path.read_text(encoding="ascii")) if path.exists() else None


def boot(options):
    state, share = paths(options)
    if (pid := guest_pid(state)) and guest_machine.is_running(pid):
        guest_machine.stop(pid, 0)
    shutil.rmtree(state, ignore_errors=True)
    share.mkdir(parents=True)
    try:
        tools = guest_machine.host_tools()
        kernel, modules = guest_machine.kernel_files(
            guest_machine.extracted_kernel(guest_machine.cache_dir()))
        initramfs = guest_machine.build_initramfs(tools, modules, state, options.source,
                                                  options.build)
    except guest_machine.Missing as missing:
        (state / "skipped").write_text(str(missing) + "\n", encoding="utf-8")
        print(f"skipped: the real-stack tier {missing}")
        return SKIP
    started = time.monotonic()
    pid = guest_machine.start(tools, kernel, initramfs, share, options.source, options.build,
                              state / "console.log", options.processors)
    (state / "pid").write_text(str(pid), encoding="ascii")
    ready = share / "ready.json"
    deadline = started + BOOT_SECONDS
    while not ready.exists():
        if not guest_machine.is_running(pid) or time.monotonic() > deadline:
            print(f"the guest did not come up ({kernel.name}); its console:")
            print((state / "console.log").read_text(encoding="utf-8", errors="replace")[-4000:])
            runner_log = share / "runner.log"
            if runner_log.exists():
                print(runner_log.read_text(encoding="utf-8", errors="replace")[-4000:])
            guest_machine.stop(pid, 0)
            return 1
        time.sleep(0.2)
    seconds = time.monotonic() - started
    (state / "boot-seconds").write_text(f"{seconds:.1f}\n", encoding="ascii")
    print(f"guest up in {seconds:.1f} s: {kernel.name}, {options.processors} processors")
    return 0


def ask(state, share, name):
    """One case played in the guest; its answer, or None when the guest went away."""
    requests = share / "requests"
    requests.mkdir(exist_ok=True)
    request_id = f"{time.time_ns()}-{name}"
    part = requests / (request_id + ".part")
    part.write_text(json.dumps({"case": name}), encoding="utf-8")
    part.rename(requests / (request_id + ".json"))
    answer = share / "results" / (request_id + ".json")
    deadline = time.monotonic() + CASE_SECONDS
    pid = guest_pid(state)
    while not answer.exists():
        if not guest_machine.is_running(pid) or time.monotonic() > deadline:
            return None
        time.sleep(0.2)
    return json.loads(answer.read_text(encoding="utf-8"))


def case(options):
    state, share = paths(options)
    if reason := skip_reason(state):
        print(f"skipped: the real-stack tier {reason}")
        return SKIP
    if not (share / "ready.json").exists():
        print("the guest is not running: realstack_boot failed")
        return 1
    failed_runs = 0
    for run in range(options.repeat):
        started = time.monotonic()
        answer = ask(state, share, options.name)
        if answer is None:
            print(f"the guest ended or gave no answer; its runner's log:\n"
                  + (share / "runner.log").read_text(encoding="utf-8", errors="replace")[-4000:])
            return 1
        for document in answer["documents"]:
            kept_documents.kept(document, "realstack-" + options.name)
        problems = answer["problems"]
        failed_runs += bool(problems)
        print(f"{options.name} run {run + 1}: {'FAIL' if problems else 'pass'} "
              f"({time.monotonic() - started:.1f} s)")
        if problems or options.repeat == 1:
            for line in answer["log"]:
                print("  " + line)
        for problem in problems:
            print("FAIL " + problem)
    if options.repeat > 1:
        print(f"{options.name}: {options.repeat - failed_runs} of {options.repeat} runs passed")
    return 1 if failed_runs else 0


def shutdown(options):
    state, share = paths(options)
    if reason := skip_reason(state):
        print(f"skipped: the real-stack tier {reason}")
        return SKIP
    pid = guest_pid(state)
    if pid is None:
        return 0
    if guest_machine.is_running(pid):
        (share / "requests").mkdir(exist_ok=True)
        part = share / "requests" / "~shutdown.part"
        part.write_text(json.dumps({"case": "shutdown"}), encoding="utf-8")
        part.rename(share / "requests" / "~shutdown.json")
        guest_machine.stop(pid, 120)
    (state / "pid").unlink()
    print("guest powered off")
    return 0


def kernel(_options):
    try:
        image, _ = guest_machine.kernel_files(
            guest_machine.extracted_kernel(guest_machine.cache_dir()))
    except guest_machine.Missing as missing:
        print(f"the real-stack tier {missing}")
        return 1
    print(f"kernel for the real-stack guest: {image}")
    return 0


def everything(options):
    result = boot(options)
    if result != 0:
        return result
    failed = []
    try:
        for name in CASE_NAMES:
            options.name = name
            if case(options) != 0:
                failed.append(name)
    finally:
        shutdown(options)
    print("failed: " + " ".join(failed) if failed else "every case passed")
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("step", choices=("kernel", "boot", "case", "shutdown", "all"))
    parser.add_argument("name", nargs="?")
    parser.add_argument("--state")
    parser.add_argument("--source")
    parser.add_argument("--build")
    parser.add_argument("--processors", type=int, default=2)
    parser.add_argument("--repeat", type=int, default=1)
    options = parser.parse_args()
    if options.step != "kernel" and not options.state:
        parser.error(options.step + " needs --state")
    if options.step in ("boot", "all") and not (options.source and options.build):
        parser.error("boot needs --source and --build")
    if options.step == "case" and not options.name:
        parser.error("case needs a NAME")
    steps = {"kernel": kernel, "boot": boot, "case": case, "shutdown": shutdown, "all": everything}
    return steps[options.step](options)


if __name__ == "__main__":
    sys.exit(main())
