#!/usr/bin/env python3
"""Checks JSON documents of GetDevicesJSON against docs/devices.schema.json, and scan reports of
GetScanReportJSON (the documents that are objects) against docs/scan-report.schema.json beside it.

    check_documents.py reset DIRECTORY
        empties DIRECTORY, where test programs then keep every document they make
    check_documents.py check SCHEMA DIRECTORY
        validates every *.json file in DIRECTORY against SCHEMA, and also checks what a schema
        cannot say: members in the schema's order, devices before adapters, and the one compact
        form (no white space, the library's escapes)
    check_documents.py header SCHEMA HEADER
        checks that the member list in the public header names the schema's members, in the
        schema's order, with the schema's types (for both documents), and that the header, the
        report's page and the Node types name every member, answer and reason of the report
    check_documents.py self-test SCHEMA
        shows that the schema and the checks reject documents that break the contract

Exit code 77 (CTest's skip) when Debian's python3-jsonschema is missing.
"""

import json
import pathlib
import re
import shutil
import sys

SKIP = 77

jsonschema = None


def load_schema(path):
    global jsonschema
    try:
        import jsonschema
    except ImportError:
        print("skipped: the JSON schema check needs python3-jsonschema (apt-get install "
              "python3-jsonschema)")
        sys.exit(SKIP)
    schema = json.loads(pathlib.Path(path).read_text(encoding="utf-8"))
    jsonschema.Draft7Validator.check_schema(schema)
    return schema


def compact(document):
    """The document's one written form: the library writes exactly what this gives."""
    return json.dumps(document, ensure_ascii=False, separators=(",", ":"))


def parsed_against_schema(text, validator, root):
    """The text's document, and every way it breaks its schema (where, from `root` down)."""
    try:
        document = json.loads(text)
    except ValueError as error:
        return None, [f"not JSON: {error}"]
    return document, [f"{'/'.join(str(p) for p in error.absolute_path) or root}: {error.message}"
                      for error in validator.iter_errors(document)]


def problems_of(text, schema, validator):
    """Every way in which one document's text breaks the contract; empty when it keeps it."""
    document, problems = parsed_against_schema(text, validator, "document")
    if problems or not isinstance(document, list):
        return problems
    definitions = schema["definitions"]
    seen_adapter = False
    for index, entry in enumerate(document):
        kind = "adapter" if "isLocalAdapter" in entry else "device"
        if kind == "device" and seen_adapter:
            problems.append(f"{index}: a device after an adapter")
        seen_adapter = seen_adapter or kind == "adapter"
        order = list(definitions[kind]["properties"])
        if list(entry) != order:
            problems.append(f"{index}: members {list(entry)}, expected in the order {order}")
    if compact(document) != text:
        problems.append("not in the compact form (white space, or escapes other than the "
                        "library's)")
    return problems


def report_schema_path(schema_path):
    return pathlib.Path(schema_path).with_name("scan-report.schema.json")


def order_problems(value, definition, definitions, where):
    """Members of every object in the report in the order its definition lists them."""
    if "$ref" in definition:
        definition = definitions[definition["$ref"].rsplit("/", 1)[1]]
    for choice in definition.get("oneOf", []):
        if isinstance(value, dict) and "$ref" in choice:
            return order_problems(value, choice, definitions, where)
    problems = []
    if isinstance(value, dict) and "properties" in definition:
        order = list(definition["properties"])
        if list(value) != order:
            problems.append(f"{where}: members {list(value)}, expected in the order {order}")
        for key, member in value.items():
            if key in definition["properties"]:
                problems += order_problems(member, definition["properties"][key], definitions,
                                           f"{where}/{key}")
    elif isinstance(value, list) and "items" in definition:
        for index, item in enumerate(value):
            problems += order_problems(item, definition["items"], definitions, f"{where}/{index}")
    return problems


def report_problems_of(text, schema, validator):
    """Every way in which one scan report's text breaks the contract."""
    document, problems = parsed_against_schema(text, validator, "report")
    if problems:
        return problems
    problems = order_problems(document, schema, schema["definitions"], "report")
    if compact(document) != text:
        problems.append("not in the compact form")
    return problems


def check(schema_path, directory):
    schema = load_schema(schema_path)
    validator = jsonschema.Draft7Validator(schema)
    report_schema = load_schema(report_schema_path(schema_path))
    report_validator = jsonschema.Draft7Validator(report_schema)
    files = sorted(pathlib.Path(directory).glob("*.json"))
    failed = 0
    reports = 0
    for path in files:
        text = path.read_bytes().decode("utf-8", errors="strict")
        if text.startswith("{"):
            reports += 1
            problems = report_problems_of(text, report_schema, report_validator)
        else:
            problems = problems_of(text, schema, validator)
        if problems:
            failed += 1
            print(f"{path.name}: {text[:300]}")
            for problem in problems:
                print(f"    {problem}")
    print(f"{len(files) - failed} of {len(files)} documents in {directory} ({reports} scan reports) "
          f"match {schema_path} and {report_schema_path(schema_path).name}")
    return 0 if failed == 0 else 1


# The header lists the members as lines " *   key   type   meaning" under a line that names
# the object ("Device object" or "Adapter object").
HEADER_MEMBER = re.compile(r"^\s*\*\s{3,}([a-zA-Z]+)\s+(string|boolean|integer|true|0|\"[^\"]*\")")
SCHEMA_TYPE = {"string": "string", "boolean": "boolean", "integer": "integer"}


def header_type(definition):
    if "const" in definition:
        return json.dumps(definition["const"])
    return SCHEMA_TYPE[definition["type"]]


def header(schema_path, header_path):
    schema = load_schema(schema_path)
    listed = {"device": [], "adapter": []}
    current = None
    for line in pathlib.Path(header_path).read_text(encoding="utf-8").splitlines():
        if "Device object" in line:
            current = "device"
        elif "Adapter object" in line:
            current = "adapter"
        elif current and (match := HEADER_MEMBER.match(line)):
            listed[current].append((match.group(1), match.group(2)))
        elif current and not line.strip().startswith("*"):
            current = None
    failed = 0
    for kind, members in listed.items():
        expected = [(key, header_type(definition))
                    for key, definition in schema["definitions"][kind]["properties"].items()]
        if members != expected:
            failed = 1
            print(f"{header_path}: the {kind} members are {members}; {schema_path} has {expected}")
    report_schema = load_schema(report_schema_path(schema_path))
    report_listed = []
    in_report = False
    for line in pathlib.Path(header_path).read_text(encoding="utf-8").splitlines():
        if "Report object" in line:
            in_report = True
        elif in_report and (match := REPORT_MEMBER.match(line)):
            report_listed.append(match.group(1))
        elif in_report and not line.strip().startswith("*"):
            in_report = False
    if report_listed != list(report_schema["properties"]):
        failed = 1
        print(f"{header_path}: the report members are {report_listed}; the report schema has "
              f"{list(report_schema['properties'])}")
    failed |= report_words_problems(pathlib.Path(header_path).resolve().parent.parent,
                                    report_schema)
    if not failed:
        print(f"{header_path} lists the members of {schema_path} and of the scan report, and "
              "the report's pages name its members, answers and reasons")
    return failed


# Where the scan report is described besides its schema: each must name every member, answer and
# reason the schema has, so that none of them drifts from it.
REPORT_PLACES = ["include/vireo.h", "docs/scan-report.md", "bindings/node/index.d.ts"]


def report_words_problems(root, report_schema):
    members = list(report_schema["properties"])
    answers = report_schema["properties"]["answer"]["enum"]
    reasons = report_schema["definitions"]["outcome"]["properties"]["reason"]["enum"]
    failed = 0
    for place in REPORT_PLACES:
        text = (root / place).read_text(encoding="utf-8")
        for word in answers + reasons:
            if not any(quote + word + quote in text for quote in ('"', "`", "'")):
                failed = 1
                print(f"{place} does not name the report's {word!r}")
        for member in members:
            if not re.search(r"(^|[\s`(])" + member + r"[`:\s]", text, re.M):
                failed = 1
                print(f"{place} does not name the report member {member!r}")
    return failed


REPORT_MEMBER = re.compile(r"^\s*\*\s{3,}([a-zA-Z]+)\s+(string|integer|outcome|array)\b")


def adapter(**changes):
    entry = {"name": "Radio", "address": "00:1A:7D:DA:71:13", "paired": True, "connected": True,
             "remembered": True, "deviceType": "Local Adapter", "rssi": 0,
             "manufacturer": "Local", "isLocalAdapter": True}
    entry.update(changes)
    return entry


def device(**changes):
    entry = {"name": "Headset", "address": "00:1A:7D:0A:0B:0C", "paired": True,
             "connected": False, "remembered": True, "deviceType": "Audio", "rssi": -65,
             "manufacturer": "Unknown"}
    entry.update(changes)
    return {key: value for key, value in entry.items() if value is not None}


def self_test(schema_path):
    schema = load_schema(schema_path)
    validator = jsonschema.Draft7Validator(schema)
    accepted = {
        "empty array": "[]",
        "a device and an adapter": compact([device(), adapter()]),
        "an adapter without a name": compact([adapter(name="")]),
        "a measured signal": compact([device(connected=True, rssi=196)]),
        "escapes": compact([device(name="Tab\t\"q\" \\ \x1f 耳机 🎧")]),
    }
    rejected = {
        "not an array": compact(device()),
        "a device without a name": compact([device(name="")]),
        "a device without rssi": compact([device(rssi=None)]),
        "a device with a member of its own": compact([device(classOfDevice=0)]),
        "a device marked as an adapter": compact([device(isLocalAdapter=False)]),
        "the all-zero address": compact([device(address="00:00:00:00:00:00")]),
        "a text flag": compact([device(paired="true")]),
        "a fractional rssi": compact([device(rssi=-65.5)]),
        "an adapter with a signal": compact([adapter(rssi=-40)]),
        "an adapter in lower case": compact([adapter(address="00:1a:7d:da:71:13")]),
        "an adapter of another type": compact([adapter(deviceType="Audio")]),
        "members out of order": compact([dict(reversed(list(device().items())))]),
        "a device after an adapter": compact([adapter(), device()]),
        "white space": json.dumps([device()]),
        "an escaped non-ASCII name": json.dumps([device(name="耳机")], separators=(",", ":")),
    }
    failed = misjudged(accepted, rejected, lambda text: problems_of(text, schema, validator), "")
    failed |= report_self_test(report_schema_path(schema_path))
    if not failed:
        print(f"{schema_path}: {len(accepted)} documents accepted and {len(rejected)} rejected as "
              "they should be")
    return failed


def report(**changes):
    outcome = {"code": 0, "reason": "ok", "message": "Found 1 Bluetooth adapter."}
    entry = {"version": 1, "list": "calling-thread", "answer": "full",
             "message": "Every search answered; 1 device is listed.", "source": "scan",
             "cacheAgeMs": None, "scanStartedAt": "2026-12-25T16:55:00.123Z",
             "scanDurationMs": 5120, "deviceCount": 1, "radioSearch": outcome,
             "radios": [{"number": 1, "address": "00:1A:7D:DA:71:13", "name": "Radio",
                         "knownDevices": outcome, "inquiry": dict(outcome, code=259,
                                                                  reason="nothing-more-found")}],
             "interfaceClasses": [{"name": "Bluetooth LE",
                                   "identifier": "{781AEE18-7733-4CE4-ADD0-91F41C67B592}",
                                   "opened": True, "interfaces": 1, "outcome": outcome}],
             "timedOut": [], "exception": None}
    entry.update(changes)
    return entry


def report_self_test(schema_path):
    schema = load_schema(schema_path)
    validator = jsonschema.Draft7Validator(schema)
    failure = {"code": 1062, "reason": "stack-not-running",
               "message": "No Bluetooth adapter: bluetoothd is not running (1062)."}
    accepted = {
        "a full scan": compact(report()),
        "no adapter": compact(report(answer="no-adapter", radioSearch=failure, radios=[])),
        "a cache hit": compact(report(source="cache", cacheAgeMs=1200)),
        "no list yet": compact(report(list="none", answer="none", source="none",
                                      scanStartedAt=None, scanDurationMs=None, deviceCount=0,
                                      radioSearch=None, radios=[], interfaceClasses=[])),
        "both waits": compact(report(answer="timed-out", timedOut=["classic", "interfaces"])),
    }
    rejected = {
        "an unknown reason": compact(report(radioSearch=dict(failure, reason="broken"))),
        "an unknown answer": compact(report(answer="maybe")),
        "a member of its own": compact(report(extra=1)),
        "a negative code": compact(report(radioSearch=dict(failure, code=-1))),
        "a time without zone": compact(report(scanStartedAt="2026-12-25T16:55:00")),
        "a wait twice": compact(report(timedOut=["classic", "classic"])),
        "members out of order": compact(dict(reversed(list(report().items())))),
        "white space": json.dumps(report()),
    }
    return misjudged(accepted, rejected,
                     lambda text: report_problems_of(text, schema, validator), "report ")


def misjudged(accepted, rejected, problems_in, kind):
    """1 when a document to accept has problems or one to reject has none, each printed."""
    failed = 0
    for what, text in accepted.items():
        if problems := problems_in(text):
            failed = 1
            print(f"rejected {kind}{what}: {problems}")
    for what, text in rejected.items():
        if not problems_in(text):
            failed = 1
            print(f"accepted {kind}{what}: {text}")
    return failed


def main(arguments):
    if len(arguments) == 2 and arguments[0] == "reset":
        shutil.rmtree(arguments[1], ignore_errors=True)
        pathlib.Path(arguments[1]).mkdir(parents=True)
        return 0
    if len(arguments) == 3 and arguments[0] == "check":
        return check(arguments[1], arguments[2])
    if len(arguments) == 3 and arguments[0] == "header":
        return header(arguments[1], arguments[2])
    if len(arguments) == 2 and arguments[0] == "self-test":
        return self_test(arguments[1])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
