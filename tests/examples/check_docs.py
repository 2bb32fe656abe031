"""Checks that the programs the documents show are the files in examples/, character for
character, so that what readers copy is what the test suite builds and runs.

A program in a document is a fenced block right after a line <!-- examples/PATH -->. Every
fenced block of a programming language must be one; every example file must be shown somewhere.
"""

import os
import re
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DOCUMENTS = ["README.md", "docs/using-vireo.md", "bindings/README.md"]
PROGRAM_LANGUAGES = {"c", "cpp", "csharp", "python", "js"}
EXAMPLE_SUFFIXES = (".c", ".cpp", ".cs", ".py", ".js")
BLOCK = re.compile(r"(?:^<!-- (?P<path>\S+) -->\n)?^```(?P<language>\w*)\n(?P<body>.*?)^```$",
                   re.S | re.M)


def main():
    problems = []
    shown = set()
    for document in DOCUMENTS:
        with open(os.path.join(SOURCE, document), encoding="utf-8") as file:
            text = file.read()
        for block in BLOCK.finditer(text):
            line = text.count("\n", 0, block.start()) + 1
            path = block.group("path")
            if path is None:
                if block.group("language") in PROGRAM_LANGUAGES:
                    problems.append(f"{document}:{line}: a {block.group('language')} program "
                                    "that is not a file of examples/")
                continue
            try:
                with open(os.path.join(SOURCE, path), encoding="utf-8") as file:
                    wanted = file.read()
            except OSError as error:
                problems.append(f"{document}:{line}: {path}: {error.strerror}")
                continue
            shown.add(path)
            if block.group("body") != wanted:
                problems.append(f"{document}:{line}: the block differs from {path}")
    for folder, _, names in os.walk(os.path.join(SOURCE, "examples")):
        for name in names:
            path = os.path.relpath(os.path.join(folder, name), SOURCE).replace(os.sep, "/")
            if name.endswith(EXAMPLE_SUFFIXES) and path not in shown:
                problems.append(f"{path} is shown in no document")
    for problem in problems:
        print("FAIL " + problem)
    print(f"{len(shown)} examples shown as they are; {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
