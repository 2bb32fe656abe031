"""Builds and runs the examples of examples/ against an installed tree, as a user would, and
checks that each reports what the installed host program reports over the same scenario.

  check_examples.py install --build DIR --work DIR [--cmake CMAKE] [--toolchain FILE]
      [--c-flags FLAGS]
      installs the build's default component and the simulator into WORK/prefix and builds the
      C and C++ examples there as a project of their own (a copy outside the source tree)
  check_examples.py run EXAMPLE --work DIR --scenario FILE [--emulator PROGRAM] [--node NODE
      --npm NPM] [--mcs MCS --mono MONO] [--example-env NAME=VALUE...]
      runs one example (c, cpp, c-load, c-count, python, python-ctypes, node, csharp,
      csharp-native)
  check_examples.py run EXAMPLE --work DIR --scenario FILE --each-once [...]
      over a scene whose classic search runs past the library's wait, so that the cache keeps a
      shorter list than the count: the example lists each device once, the same ones as the host
      program, and the time-out line says why

The library is found as an installed program finds it: beside a Windows program, and through
the loader's path (LD_LIBRARY_PATH) elsewhere; VIREO_LIBRARY is never set. A tool given as ""
or ending in -NOTFOUND is missing: the example is then skipped (exit 77).
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import kept_documents  # noqa: E402

SKIPPED = 77
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
EXAMPLES = os.path.join(SOURCE, "examples")


def run(command, what, environment=None, cwd=None, errors=None, exit_code=0):
    """The standard output of a command that must end with `exit_code`; its standard error into
    `errors`."""
    result = subprocess.run(command, env=environment, cwd=cwd, capture_output=True, check=False)
    if errors is not None:
        errors.append(result.stderr)
    if result.returncode != exit_code:
        sys.exit(f"{what} failed with exit code {result.returncode}:\n  {' '.join(command)}\n"
                 f"{result.stdout.decode('utf-8', 'replace')}\n"
                 f"{result.stderr.decode('utf-8', 'replace')}")
    # Windows programs end their lines with CR LF.
    return result.stdout.decode("utf-8").replace("\r\n", "\n")


def install(options):
    shutil.rmtree(options.work, ignore_errors=True)
    prefix = os.path.join(options.work, "prefix")
    run([options.cmake, "--install", options.build, "--prefix", prefix], "the default install")
    run([options.cmake, "--install", options.build, "--prefix", prefix, "--component", "simulator"],
        "the simulator's install")
    project = os.path.join(tempfile.mkdtemp(prefix="vireo-examples-"), "examples")
    try:
        shutil.copytree(EXAMPLES, project)
        configure = [options.cmake, "-S", project, "-B", os.path.join(options.work, "build"), "-G",
                     "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_PREFIX_PATH=" + prefix]
        # The examples are what users copy: they compile without a warning.
        flags = "-Wall -Wextra -Werror " + (options.c_flags or "")
        configure += ["-DCMAKE_C_FLAGS=" + flags, "-DCMAKE_CXX_FLAGS=" + flags,
                      "-DCMAKE_EXE_LINKER_FLAGS=" + (options.c_flags or "")]
        if options.toolchain:
            # A cross tool chain searches only its own root; the package is named where it lies.
            configure += ["-DCMAKE_TOOLCHAIN_FILE=" + options.toolchain,
                          "-Dvireo_DIR=" + os.path.join(prefix, "lib", "cmake", "vireo")]
        run(configure, "configuring the examples")
        run([options.cmake, "--build", os.path.join(options.work, "build")],
            "building the examples")
    finally:
        shutil.rmtree(os.path.dirname(project), ignore_errors=True)
    return 0


def missing(*tools):
    return [tool for tool in tools if not tool or tool.endswith("NOTFOUND")]


def windows_program(options, name):
    """A Windows example runs beside the installed DLL and the simulated stack, as deployed."""
    bin_dir = os.path.join(options.work, "prefix", "bin")
    program = os.path.join(bin_dir, name + ".exe")
    shutil.copy(os.path.join(options.work, "build", name + ".exe"), program)
    return [options.emulator, program], bin_dir


def example_command(options, example, environment, scratch):
    """(command, working folder) of one example, or an exit code when it cannot run here."""
    prefix = os.path.join(options.work, "prefix")
    built = {"c": "list_devices_c", "cpp": "list_devices_cpp", "c-load": "load_at_run_time",
             "c-count": "count_devices"}
    if example in built:
        if options.emulator:
            return windows_program(options, built[example])
        return [os.path.join(options.work, "build", built[example])], scratch
    if options.emulator:
        print(f"skipped: the {example} example runs on the Linux build")
        return SKIPPED
    if example in ("python", "python-ctypes"):
        script = "list_devices.py" if example == "python" else "ctypes_only.py"
        if example == "python":
            environment["PYTHONPATH"] = os.path.join(SOURCE, "bindings", "python")
        return [sys.executable, os.path.join(EXAMPLES, "python", script)], scratch
    if example == "node":
        if missing(options.node, options.npm):
            print("skipped: needs node and npm (Debian packages nodejs, npm)")
            return SKIPPED
        # The package as published: packed, then installed by name into an empty project.
        packed = run([options.npm, "pack", "--silent", "--pack-destination", scratch,
                      os.path.join(SOURCE, "bindings", "node")], "npm pack").strip().split("\n")[-1]
        with tarfile.open(os.path.join(scratch, packed)) as tarball:
            held = set(tarball.getnames())
        wanted = {"package/README.md", "package/LICENSE", "package/index.d.ts", "package/index.js"}
        if not wanted <= held:
            sys.exit(f"the packed package lacks {sorted(wanted - held)}; it holds {sorted(held)}")
        project = os.path.join(scratch, "project")
        os.makedirs(project)
        with open(os.path.join(project, "package.json"), "w", encoding="utf-8") as file:
            json.dump({"name": "vireo-example", "version": "1.0.0", "private": True}, file)
        run([options.npm, "install", "--no-audit", "--no-fund", "--prefer-offline",
             os.path.join(scratch, packed)], "npm install of the packed package", cwd=project)
        shutil.copy(os.path.join(EXAMPLES, "node", "list_devices.js"), project)
        return [options.node, "list_devices.js"], project
    if example in ("csharp", "csharp-native"):
        if missing(options.mcs, options.mono):
            print("skipped: needs mcs and mono (Debian packages mono-mcs, mono-runtime)")
            return SKIPPED
        program = os.path.join(scratch, "Example.exe")
        sources = ([os.path.join(EXAMPLES, "csharp", "ListDevices.cs"),
                    os.path.join(SOURCE, "bindings", "dotnet", "Vireo.cs")]
                   if example == "csharp" else [os.path.join(EXAMPLES, "csharp", "NativeCalls.cs")])
        run([options.mcs, "-warnaserror", "-nologo", "-out:" + program] + sources,
            "compiling the C# example")
        return [options.mono, program], scratch
    sys.exit(f"no example named {example}")


# The classic time-out line as the library writes it, in code page 936.
CLASSIC_TIMEOUT = "经典蓝牙搜索超时".encode("gbk")


def verdict(options, problems, kept):
    """Prints each problem, or what the example kept when there is none; the exit code."""
    for problem in problems:
        print(f"FAIL the {options.example} example {problem}")
    if not problems:
        print(f"the {options.example} example {kept}")
    return 1 if problems else 0


def device_lines(output):
    """The device lines an example prints before its document and maker lines."""
    lines = output.rstrip("\n").split("\n")
    return [line for line in lines[:-2] if line]


def each_device_once(options, output, host_output, errors):
    lines = device_lines(output)
    host_lines = host_output.rstrip("\n").split("\n")
    addresses = [line.split("\t")[2] for line in lines if line.count("\t") == 3]
    problems = []
    if not any(CLASSIC_TIMEOUT in error for error in errors):
        problems.append("the scene should make the classic search time out, and no time-out "
                        "line was written")
    if not lines or len(addresses) != len(lines):
        problems.append("lists no device, or lines that are no device:\n  " + "\n  ".join(lines))
    if len(set(addresses)) != len(addresses):
        problems.append("lists a device more than once:\n  " + "\n  ".join(lines))
    if lines != host_lines:
        problems.append("lists\n  " + "\n  ".join(lines) + "\nwhere the host program lists\n  " +
                        "\n  ".join(host_lines))
    return verdict(options, problems, f"lists each of the {len(lines)} devices the cache keeps "
                   "once, as the host program does")


def run_example(options):
    environment = dict(os.environ, VIREO_SCENARIO=options.scenario, PYTHONDONTWRITEBYTECODE="1")
    environment.pop("VIREO_LIBRARY", None)
    prefix = os.path.join(options.work, "prefix")
    if not options.emulator:
        environment["LD_LIBRARY_PATH"] = os.path.join(prefix, "lib")
    errors = []
    with tempfile.TemporaryDirectory(prefix="vireo-example-") as scratch:
        command = example_command(options, options.example, environment, scratch)
        if command == SKIPPED:
            return SKIPPED
        command, folder = command
        example_environment = dict(environment)
        example_environment.update(setting.split("=", 1) for setting in options.example_env)
        output = run(command, f"the {options.example} example", example_environment, folder,
                     errors=errors)

    host = [options.emulator] if options.emulator else []
    host.append(os.path.join(prefix, "bin", "vireo.exe" if options.emulator else "vireo"))
    if options.each_once:
        # The scenario's classic search runs past its wait: the listing's documented exit code.
        host_output = run(host + ["devices"], "vireo devices", environment, errors=errors,
                          exit_code=7)
        return each_device_once(options, output, host_output, errors)
    host_lines = run(host + ["devices"], "vireo devices", environment).rstrip("\n").split("\n")
    if len(host_lines) < 2:
        sys.exit("the scenario should give the host program at least two devices")
    lines = output.rstrip("\n").split("\n")
    if options.example in ("c-load", "c-count"):
        wanted = f"{len(host_lines)} devices"
        if lines != [wanted]:
            sys.exit(f"the example printed {lines!r} where {wanted!r} was due")
        print(f"{wanted}, as the host program counts")
        return 0

    host_document = json.loads(kept_documents.kept(run(host + ["json"], "vireo json", environment).rstrip("\n"), "example"))
    host_maker = run(host + ["manufacturer", "00:1A:7D:0A:0B:0C"], "vireo manufacturer",
                     environment).rstrip("\n")
    if len(lines) < 2:
        sys.exit(f"the example printed too little:\n{output}")
    problems = []
    if lines[:-2] != host_lines:
        problems.append("lists\n  " + "\n  ".join(lines[:-2]) +
                        "\nwhere the host program lists\n  " + "\n  ".join(host_lines))
    # The C and C++ examples print the library's text itself; the others print what their
    # language makes of it, which is no document of the library's.
    document = json.loads(kept_documents.kept(lines[-2], "example") if options.example in ("c", "cpp") else lines[-2])
    # Over the native simulator the scenario's seed fixes every drawn signal, so the documents are
    # equal; the Windows library draws from the C runtime, as under Windows.
    if options.emulator:
        document = kept_documents.comparable(document, host_document)
    if document != host_document:
        problems.append(f"gives the document {json.dumps(document, ensure_ascii=False)}\nwhere "
                        f"the host program gives {json.dumps(host_document, ensure_ascii=False)}")
    if lines[-1] != host_maker:
        problems.append(f"names the maker {lines[-1]!r} where the host program names "
                        f"{host_maker!r}")
    return verdict(options, problems, f"reports the {len(host_lines)} devices, the document and "
                   "the maker as the host program does")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("step", choices=("install", "run"))
    parser.add_argument("example", nargs="?")
    parser.add_argument("--work", required=True)
    parser.add_argument("--cmake", default="cmake")
    for option in ("build", "toolchain", "c-flags", "scenario", "emulator", "node", "npm", "mcs",
                   "mono"):
        parser.add_argument("--" + option, default="")
    # For the example's process only, such as the sanitizer runtime a sanitized library needs.
    parser.add_argument("--example-env", action="append", default=[], metavar="NAME=VALUE")
    parser.add_argument("--each-once", action="store_true")
    options = parser.parse_args()
    return install(options) if options.step == "install" else run_example(options)


if __name__ == "__main__":
    sys.exit(main())
