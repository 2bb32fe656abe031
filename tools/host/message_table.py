#!/usr/bin/env python3
"""The host program's English message table, made from docs/messages.md, the one table there is.

    message_table.py DOCUMENT OUTPUT
        writes OUTPUT, a C++ header with every row of the document's standard error table: the
        library's line (its placeholders N and E stand for numbers, TEXT for any text) and its
        English; fails when a row's English lacks a placeholder of its line, or the other way
    message_table.py --check DOCUMENT
        only the checks
"""

import pathlib
import re
import sys

ROW = re.compile(r"^\|\s*`([^`]+)`\s*\|\s*([^|]+?)\s*\|")
PLACEHOLDER = re.compile(r"(?<![A-Za-z])(N|E|TEXT)(?![A-Za-z])")


def rows(document):
    section = None
    found = []
    for line in pathlib.Path(document).read_text(encoding="utf-8").splitlines():
        if line.startswith("## "):
            section = line[3:].strip()
        elif section and section.startswith("Standard error") and (match := ROW.match(line)):
            found.append((match.group(1), match.group(2)))
    return found


def problems_of(table):
    problems = []
    if len(table) < 10:
        problems.append(f"only {len(table)} rows in the standard error table")
    for line, english in table:
        if sorted(PLACEHOLDER.findall(line)) != sorted(PLACEHOLDER.findall(english)):
            problems.append(f"'{line}' and '{english}' name different placeholders")
        if not english.isascii():
            problems.append(f"'{english}' is not plain English")
    return problems


def literal(text):
    out = '"'
    for byte in text.encode("utf-8"):
        if byte in (0x22, 0x5C):
            out += "\\" + chr(byte)
        elif 0x20 <= byte < 0x7F:
            out += chr(byte)
        else:
            out += f'\\x{byte:02x}""'
    return out + '"'


def main(arguments):
    check_only = arguments[:1] == ["--check"]
    if check_only:
        arguments = arguments[1:]
    table = rows(arguments[0])
    if problems := problems_of(table):
        print("\n".join(f"{arguments[0]}: {problem}" for problem in problems))
        return 1
    if check_only:
        print(f"{arguments[0]}: {len(table)} standard error lines, each with its English")
        return 0
    body = "".join(f"    {{{literal(line)}, {literal(english)}}},\n" for line, english in table)
    text = ("// Made from docs/messages.md by tools/host/message_table.py when the program is built.\n"
            "#pragma once\n\nnamespace vireo_host {\n\nstruct MessageRow {\n"
            "    const char* line;     // UTF-8; N and E stand for numbers, TEXT for any text\n"
            "    const char* english;  // with the same placeholders\n};\n\n"
            "inline constexpr MessageRow kMessageTable[] = {\n" + body + "};\n\n}  // namespace vireo_host\n")
    output = pathlib.Path(arguments[1])
    if not output.exists() or output.read_text(encoding="utf-8") != text:
        output.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
