"""The host program's status line during a scan: drawn on a terminal (a pseudo-terminal here),
taken away before the listing and the count, so that the screen keeps no trace of it; never
written when standard error is a pipe, nor with --quiet.

usage: check_status_line.py PROGRAM SCENARIO
The scenario's inquiry blocks for 1.5 s, so a scan lasts long enough for the line to show.
"""

import os
import pty
import subprocess
import sys

STATUS = b"vireo: searching radio 1"
ERASE = b"\x1b[K"
LISTING = "找到 2 个蓝牙设备:".encode("utf-8")


def on_terminal(command, stdout_on_terminal=True, stderr_on_terminal=True):
    """All bytes that reached the terminal, and what went to pipes instead."""
    master, slave = pty.openpty()
    process = subprocess.Popen(command, stdin=slave,
                               stdout=slave if stdout_on_terminal else subprocess.PIPE,
                               stderr=slave if stderr_on_terminal else subprocess.PIPE)
    os.close(slave)
    seen = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the last program holding the terminal has ended
            break
        if not chunk:
            break
        seen += chunk
    piped_out, piped_err = process.communicate()
    os.close(master)
    if process.returncode != 0:
        sys.exit(f"{command} ended with {process.returncode}:\n{seen!r}\n{piped_err!r}")
    return seen, piped_out or b"", piped_err or b""


def screen(seen):
    """The lines a terminal shows after these bytes: a carriage return goes back to the line's
    start, ESC [ K erases from the cursor to the line's end."""
    lines = []
    for raw in seen.replace(b"\r\n", b"\n").split(b"\n"):
        line = bytearray()
        cursor = 0
        i = 0
        while i < len(raw):
            if raw[i:i + 3] == ERASE:
                del line[cursor:]
                i += 3
                continue
            if raw[i] == 0x0D:
                cursor = 0
            else:
                line[cursor:cursor + 1] = raw[i:i + 1]
                cursor += 1
            i += 1
        lines.append(bytes(line))
    return lines


def main():
    program, scenario = sys.argv[1:3]
    base = [program, "--scenario", scenario]
    problems = []

    for command in (["count"], ["list"], ["--messages", "utf8", "list"], ["devices"]):
        seen, _, _ = on_terminal(base + command)
        if STATUS not in seen or ERASE not in seen:
            problems.append(f"{command}: no status line on the terminal:\n{seen!r}")
        shown = screen(seen)
        if any(b"vireo: " in line for line in shown):
            problems.append(f"{command}: the status line stays on the screen:\n" +
                            "\n".join(repr(line) for line in shown))
        if "list" in command:
            listing = [line for line in shown if line == LISTING]
            if len(listing) != 1:
                problems.append(f"{command}: the listing's count line is not whole on its own "
                                "line:\n" + "\n".join(repr(line) for line in shown))
        if command == ["count"] and shown[-2:] != [b"2", b""]:
            problems.append(f"count: the count is not the last line:\n{shown!r}")

    # Standard error into a pipe: no status line at all, wherever standard output goes.
    for stdout_on_terminal in (True, False):
        seen, out, err = on_terminal(base + ["count"], stdout_on_terminal, False)
        for name, text in (("terminal", seen), ("standard output", out), ("standard error", err)):
            if b"vireo: " in text or ERASE in text:
                problems.append(f"stderr piped, {name} holds a status line:\n{text!r}")
    seen, _, _ = on_terminal(base + ["--quiet", "count"])
    if b"vireo: " in seen or ERASE in seen:
        problems.append(f"--quiet still shows a status line:\n{seen!r}")

    for problem in problems:
        print("FAIL " + problem)
    print(f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
