"""Runs the examples of README.md in every binding and the host program over one scenario, and
checks that all four report the same devices, in the same order, with the same fields, and the
same scan report; over the simulator also that README's "why is my list empty" lines of every
binding print the host program's reason for an empty list.

usage: cross_check.py --host VIREO --library LIB --scenario FILE --work DIR
                      --node NODE --node-modules DIR (--mcs MCS --mono MONO | --leave-out-dotnet WHY)

A tool given as "" or ending in -NOTFOUND is missing: the check is then skipped (exit 77). A build
in which .NET cannot run at all names the reason with --leave-out-dotnet and compares the others.
"""

import argparse
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
import kept_documents  # noqa: E402

SKIPPED = 77
HERE = os.path.dirname(os.path.abspath(__file__))


def example(language, number=0):
    """The `number`-th fenced block of `language` in README.md, exactly as written there."""
    with open(os.path.join(HERE, "README.md"), encoding="utf-8") as readme:
        blocks = re.findall(r"^```" + language + r"\n(.*?)^```$", readme.read(), re.S | re.M)
    if len(blocks) <= number:
        sys.exit(f"README.md has no {language} example number {number + 1}")
    return blocks[number]


# Programs that print the device count and then the scan report, compact, in each binding.
REPORT_PROGRAMS = {
    "js": "const vireo = require('vireo');\nconsole.log(vireo.count());\n"
          "console.log(JSON.stringify(vireo.scanReport()));\n",
    "python": "import json\nimport vireo\nprint(vireo.count())\n"
              "print(json.dumps(vireo.scan_report(), ensure_ascii=False, separators=(',', ':')))\n",
    "csharp": "using System;\nusing System.Text;\nusing Vireo;\nstatic class ReportExample {\n"
              "    static void Main() {\n"
              "        Console.OutputEncoding = new UTF8Encoding(false);\n"
              "        Console.WriteLine(Bluetooth.Count);\n"
              "        Console.WriteLine(Bluetooth.ScanReportJson());\n"
              "        var report = Bluetooth.ScanReport();\n"
              "        if (report.Answer == null || report.DeviceCount != Bluetooth.Count) {\n"
              "            Environment.Exit(9);\n        }\n    }\n}\n",
}
# Members that differ from run to run: when the scan ran and how long it took.
REPORT_TIMES = ("cacheAgeMs", "scanStartedAt", "scanDurationMs")


def comparable_report(report):
    return {key: (None if key in REPORT_TIMES else value) for key, value in report.items()}


def run(command, environment, what, exit_code=0):
    result = subprocess.run(command, env=environment, capture_output=True, check=False)
    if result.returncode != exit_code:
        sys.exit(f"{what} failed with exit code {result.returncode}:\n"
                 f"{result.stdout.decode('utf-8', 'replace')}\n"
                 f"{result.stderr.decode('utf-8', 'replace')}")
    return result.stdout.decode("utf-8")


def report(output, what):
    """(device lines, parsed document, maker line) of an example's output."""
    lines = output.rstrip("\n").split("\n")
    if len(lines) < 2:
        sys.exit(f"{what} printed too little:\n{output}")
    return lines[:-2], json.loads(lines[-2]), lines[-1]


def binding_runners(options, environment, package_folder):
    """For each binding: its README language and a function that runs a program in it."""
    def node(source, name):
        path = os.path.join(options.work, name + ".js")
        with open(path, "w", encoding="utf-8") as file:
            file.write(source)
        return run([options.node, path],
                   dict(environment, NODE_PATH=os.pathsep.join([package_folder,
                                                                options.node_modules])),
                   f"the Node program {name}")

    def python(source, name):
        path = os.path.join(options.work, name + ".py")
        with open(path, "w", encoding="utf-8") as file:
            file.write(source)
        return run([sys.executable, path],
                   dict(environment, PYTHONPATH=os.path.join(HERE, "python")),
                   f"the Python program {name}")

    def dotnet(source, name):
        path = os.path.join(options.work, name + ".cs")
        program = os.path.join(options.work, name + ".exe")
        if "static void Main" not in source:
            source = ("using System;\nusing System.Text;\nusing Vireo;\nstatic class Lines {\n"
                      "    static void Main() {\n"
                      "        Console.OutputEncoding = new UTF8Encoding(false);\n" + source +
                      "    }\n}\n")
        with open(path, "w", encoding="utf-8") as file:
            file.write(source)
        run([options.mcs, "-warnaserror", "-nologo", "-out:" + program, path,
             os.path.join(HERE, "dotnet", "Vireo.cs")], environment, f"compiling {name}.cs")
        return run([options.mono, program],
                   dict(environment, LD_LIBRARY_PATH=os.path.dirname(options.library)),
                   f"the C# program {name}")

    runners = {"Node": ("js", node), "Python": ("python", python)}
    if not options.leave_out_dotnet:
        runners[".NET"] = ("csharp", dotnet)
    return runners


def main():
    parser = argparse.ArgumentParser()
    for option in ("host", "library", "scenario", "work", "node", "node-modules"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--mcs", default="")
    parser.add_argument("--mono", default="")
    parser.add_argument("--leave-out-dotnet", metavar="WHY")
    # Over BlueZ the library draws the signals it does not measure from the C runtime, so each
    # process draws its own; over the simulator the scenario's seed fixes them.
    parser.add_argument("--draws-vary", action="store_true")
    options = parser.parse_args()

    tools = ("node",) if options.leave_out_dotnet else ("node", "mcs", "mono")
    missing = [name for name in tools
               if not getattr(options, name) or getattr(options, name).endswith("NOTFOUND")]
    if missing:
        print("skipped: the cross-check needs " + ", ".join(missing) +
              " (Debian packages nodejs, npm, mono-mcs, mono-runtime)")
        return SKIPPED

    os.makedirs(options.work, exist_ok=True)
    environment = dict(os.environ, VIREO_SCENARIO=options.scenario, VIREO_LIBRARY=options.library,
                       PYTHONDONTWRITEBYTECODE="1")

    host_lines = run([options.host, "--library", options.library, "devices"], environment,
                     "vireo devices").rstrip("\n").split("\n")
    host_text = run([options.host, "--library", options.library, "json"], environment,
                    "vireo json").rstrip("\n")
    kept_documents.kept(host_text, "cross-check")
    host_document = json.loads(host_text)
    host_maker = run([options.host, "--library", options.library, "manufacturer",
                      "00:1A:7D:0A:0B:0C"], environment, "vireo manufacturer").rstrip("\n")
    if len(host_lines) < 2:
        sys.exit("the scenario should give the host program at least two devices:\n" +
                 "\n".join(host_lines))

    # require('vireo') finds the package through a folder that holds only a link named vireo.
    package_folder = os.path.join(options.work, "node-packages")
    os.makedirs(package_folder, exist_ok=True)
    link = os.path.join(package_folder, "vireo")
    if not os.path.islink(link):
        os.symlink(os.path.join(HERE, "node"), link)
    node_example = os.path.join(options.work, "example.js")
    python_example = os.path.join(options.work, "example.py")
    dotnet_example = os.path.join(options.work, "Example.cs")
    dotnet_program = os.path.join(options.work, "Example.exe")
    for path, language in ((node_example, "js"), (python_example, "python"),
                           (dotnet_example, "csharp")):
        with open(path, "w", encoding="utf-8") as file:
            file.write(example(language))

    reports = {
        "Node": run([options.node, node_example],
                    dict(environment, NODE_PATH=os.pathsep.join([package_folder,
                                                                 options.node_modules])),
                    "the Node example"),
        "Python": run([sys.executable, python_example],
                      dict(environment, PYTHONPATH=os.path.join(HERE, "python")),
                      "the Python example"),
    }
    if options.leave_out_dotnet:
        print("the .NET example is left out: " + options.leave_out_dotnet)
    else:
        run([options.mcs, "-warnaserror", "-nologo", "-out:" + dotnet_program, dotnet_example,
             os.path.join(HERE, "dotnet", "Vireo.cs")], environment, "compiling the C# example")
        reports[".NET"] = run([options.mono, dotnet_program],
                              dict(environment, LD_LIBRARY_PATH=os.path.dirname(options.library)),
                              "the C# example")
    # The scan report: the same in every binding as in the host program, but for its times.
    host_report_text = run([options.host, "--library", options.library, "report"], environment,
                           "vireo report").rstrip("\n")
    kept_documents.kept(host_report_text, "cross-check-report")
    host_report = comparable_report(json.loads(host_report_text))
    runners = binding_runners(options, environment, package_folder)
    failures = {}
    for binding, (language, runner) in runners.items():
        output = runner(REPORT_PROGRAMS[language], "report")
        lines = output.rstrip("\n").split("\n")
        kept_documents.kept(lines[-1], "cross-check-report")
        if comparable_report(json.loads(lines[-1])) != host_report:
            failures.setdefault(binding, []).append(
                f"gives the report {lines[-1]}\nwhere the host program gives {host_report_text}")
    # README's lines for an empty list print the reason the host program gives.
    if options.scenario:
        empty = os.path.join(options.work, "empty-scenario.json")
        with open(empty, "w", encoding="utf-8") as file:
            file.write("{}")
        empty_environment = dict(environment, VIREO_SCENARIO=empty)
        reason = json.loads(run([options.host, "--library", options.library, "report"],
                                empty_environment, "vireo report", exit_code=6))["message"]
        for binding, (language, runner) in binding_runners(options, empty_environment,
                                                           package_folder).items():
            said = runner(example(language, 1), "empty").rstrip("\n")
            if said != reason:
                failures.setdefault(binding, []).append(
                    f"says {said!r} of an empty list where the host program says {reason!r}")

    for binding, output in reports.items():
        lines, document, maker = report(output, binding)
        problems = []
        if lines != host_lines:
            problems.append("lists\n  " + "\n  ".join(lines) +
                            "\nwhere the host program lists\n  " + "\n  ".join(host_lines))
        if options.draws_vary:
            document = kept_documents.comparable(document, host_document)
        if document != host_document:
            problems.append(f"gives the document {json.dumps(document, ensure_ascii=False)}\n"
                            f"where the host program gives {json.dumps(host_document, ensure_ascii=False)}")
        if maker != host_maker:
            problems.append(f"names the maker {maker!r} where the host program names {host_maker!r}")
        if problems:
            failures.setdefault(binding, []).extend(problems)
    for binding, problems in failures.items():
        for problem in problems:
            print(f"FAIL {binding} {problem}")
    print(f"{len(host_lines)} devices and {len(host_document) - len(host_lines)} adapters, and "
          "the scan report, compared across the host program, " + ", ".join(reports))
    print(f"{len(reports) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
