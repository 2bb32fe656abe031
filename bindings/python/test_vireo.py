"""The binding against the real library over the simulated platform (see ../testdata)."""

import json
import os
import subprocess
import sys
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TESTDATA = os.path.join(HERE, "..", "testdata")

# The simulated platform reads the scenario at its first call, so it has to be named before the
# binding touches the library.
os.environ.setdefault("VIREO_SCENARIO", os.path.join(TESTDATA, "unicode.json"))

sys.path.insert(0, HERE)
import vireo  # noqa: E402

sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))
import kept_documents  # noqa: E402

with open(os.path.join(TESTDATA, "unicode.expected.json"), encoding="utf-8") as expectations:
    EXPECTED = json.load(expectations)
# The library's document for the scenario, byte for byte: its seed fixes every simulated signal.
with open(os.path.join(HERE, "..", "..", "tests", "expected", "unicode.json"), encoding="utf-8") as document:
    EXPECTED_DOCUMENT = document.read()

ANY_ADDRESS = "00:1A:7D:0A:0B:0C"
# Six threads over two open() objects and the module's functions, two threads each.
THREADS = 6
CALLS_PER_THREAD = 200


class DeviceListTest(unittest.TestCase):
    def test_count_and_info_report_every_device_unit_for_unit(self):
        self.assertEqual(vireo.count(), len(EXPECTED["devices"]))
        for index, device in enumerate(EXPECTED["devices"]):
            self.assertEqual(vireo.info(index),
                             (device["name"], device["address"], device["paired"]))
        # The emoji travel as one surrogate pair each: ten UTF-16 code units in all.
        buds = vireo.info(1).name
        self.assertEqual(buds, "\u8033\u673a \U0001F3A7 Buds")
        self.assertEqual(len(buds.encode("utf-16-le")) // 2, 10)

    def test_an_index_outside_the_list_gives_none(self):
        for index in (-1, -2 ** 31, len(EXPECTED["devices"]), 2 ** 31 - 1, 2 ** 31, 2 ** 70):
            with self.subTest(index=index):
                self.assertIsNone(vireo.info(index))

    def test_an_index_that_is_not_an_int_is_refused(self):
        for index in (None, "0", 1.5, True, [0]):
            with self.subTest(index=index), self.assertRaises(TypeError):
                vireo.info(index)

    def test_devices_is_the_parsed_document_devices_then_adapters(self):
        document = vireo.devices()
        wanted = EXPECTED["devices"] + EXPECTED["adapters"]
        self.assertEqual(len(document), len(wanted))
        for index, (record, expected) in enumerate(zip(document, wanted)):
            with self.subTest(index=index):
                self.assertEqual(record, expected)

    def test_devices_json_is_the_expected_document_byte_for_byte(self):
        self.assertEqual(kept_documents.kept(vireo.devices_json(), "python"), EXPECTED_DOCUMENT)

    def test_scan_report_says_what_the_scan_behind_the_list_met(self):
        count = vireo.count()
        report = vireo.scan_report()
        kept_documents.kept(json.dumps(report, ensure_ascii=False, separators=(",", ":")),
                            "python-report")
        self.assertEqual(report["list"], "calling-thread")
        self.assertEqual(report["deviceCount"], count)
        self.assertEqual(report["answer"], "full")
        self.assertEqual([radio["name"] for radio in report["radios"]],
                         [adapter["name"] for adapter in EXPECTED["adapters"]])

    def test_devices_json_is_copied_whole_under_concurrent_calls(self):
        reference = vireo.devices()
        failures = []

        def read_many():
            for _ in range(25):
                try:
                    got = json.loads(kept_documents.kept(vireo.devices_json(), "python"))
                    if got != reference:
                        failures.append(got)
                except ValueError as error:  # a text cut short or overwritten
                    failures.append(error)

        threads = [threading.Thread(target=read_many) for _ in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(failures, [])

    def test_two_open_objects_and_the_module_share_the_one_document(self):
        # Each call replaces the library's one document and frees the one before it, whichever
        # object made the call: a copy taken under a lock of one object alone reads freed memory
        # (AddressSanitizer stops the process at it) or a text cut short. A thread that keeps the
        # interpreter busy makes each caller wait for it between the library's answer and the
        # copy, while the other callers' calls go on replacing the document.
        reference = [dict(record, rssi=None) for record in vireo.devices()]
        sources = [vireo.open(), vireo.open(), vireo]
        failures = []
        done = threading.Event()

        def keep_interpreter_busy():
            while not done.is_set():
                sum(range(1000))

        def read_many(source):
            for _ in range(CALLS_PER_THREAD):
                try:
                    got = [dict(record, rssi=None) for record in json.loads(source.devices_json())]
                    if got != reference:
                        failures.append(got)
                except ValueError as error:
                    failures.append(error)

        busy = threading.Thread(target=keep_interpreter_busy)
        busy.start()
        threads = [threading.Thread(target=read_many, args=(sources[i % len(sources)],))
                   for i in range(THREADS)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        done.set()
        busy.join()
        self.assertEqual(failures, [])


class DeviceQueryTest(unittest.TestCase):
    def test_manufacturer_names_the_maker_from_the_prefix(self):
        cases = [
            ("00:1A:7D:0A:0B:0C", "Samsung Electronics"),
            ("00:03:93:12:34:56", "Apple, Inc."),
            ("00:1F:20:3C:4D:5E", "Logitech"),
            ("00:25:56:11:22:33", "Sony"),
            ("F5:E4:D3:C2:B1:A0", "Unknown Manufacturer"),
            ("00:1a:7d:0a:0b:0c", "Unknown Manufacturer"),
            ("\u5f20\u4f1f\u7684 iPhone \U0001F3A7", "Unknown Manufacturer"),
            ("00:1A:7", "Invalid Address"),
            ("", "Invalid Address"),
        ]
        for round_name in ("first", "cached", "after clear_cache"):
            if round_name == "after clear_cache":
                self.assertIs(vireo.clear_cache(), True)
            for address, maker in cases:
                with self.subTest(round=round_name, address=address):
                    self.assertEqual(vireo.manufacturer(address), maker)

    def test_battery_levels_lie_from_1_to_100(self):
        levels = {vireo.battery_level(ANY_ADDRESS) for _ in range(200)}
        self.assertTrue(levels <= set(range(1, 101)), levels)
        self.assertGreater(len(levels), 1)

    def test_has_service_answers_from_the_service_table(self):
        cases = [("1800", True), ("180A", True), ("180f", False), ("180a", False),
                 ("1801", False), ("0x180F", False), ("", False),
                 ("0000180F-0000-1000-8000-00805F9B34FB", False)]
        for uuid, offered in cases:
            with self.subTest(uuid=uuid):
                self.assertIs(vireo.has_service(ANY_ADDRESS, uuid), offered)
        answers = {vireo.has_service(ANY_ADDRESS, "180F") for _ in range(64)}
        self.assertEqual(answers, {True, False})

    def test_none_gets_the_library_fixed_answers(self):
        self.assertIsNone(vireo.manufacturer(None))
        self.assertEqual(vireo.battery_level(None), -1)
        self.assertIs(vireo.has_service(None, "1800"), False)
        self.assertIs(vireo.has_service(ANY_ADDRESS, None), False)

    def test_texts_that_are_not_str_or_hold_a_nul_are_refused(self):
        calls = [vireo.manufacturer, vireo.battery_level, vireo.connect,
                 lambda text: vireo.has_service(text, "1800"),
                 lambda text: vireo.has_service(ANY_ADDRESS, text)]
        for call in calls:
            for bad in (42, b"00:1A:7D", ["00:1A:7D"]):
                with self.subTest(bad=bad), self.assertRaises(TypeError):
                    call(bad)
            with self.assertRaises(ValueError):
                call("00:1A:7D\0:0A")


class ConsoleTest(unittest.TestCase):
    def test_list_prints_the_listing_and_connect_announces(self):
        # The library writes to the process's own standard output: a child process runs it.
        script = (
            "import sys, vireo\n"
            "vireo.list()\n"
            "sys.stderr.write(repr(vireo.connect('\\u8033\\u673a \\U0001F3A7 Buds')))\n"
            "sys.stderr.write(repr(vireo.connect(None)))\n"
        )
        child = subprocess.run([sys.executable, "-c", script], cwd=HERE, capture_output=True,
                               check=False)
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertTrue(child.stderr.endswith(b"TrueTrue"), child.stderr)
        self.assertEqual(child.stdout.decode("utf-8").split("\n"), EXPECTED["listing"] + [
            "\u5c1d\u8bd5\u8fde\u63a5\u5230\u8bbe\u5907: \u8033\u673a \U0001F3A7 Buds",
            "\u5c1d\u8bd5\u8fde\u63a5\u5230\u8bbe\u5907: ",
            "",
        ])


class LoadingTest(unittest.TestCase):
    def test_a_library_that_cannot_be_loaded_raises_at_the_first_call(self):
        path = os.path.join(HERE, "no-such-folder", vireo.LIBRARY_NAME)
        missing = vireo.open(path)
        for call in (missing.count, lambda: missing.info(0), missing.devices,
                     lambda: missing.battery_level(None)):
            with self.assertRaises(vireo.LibraryNotLoadedError) as caught:
                call()
            self.assertIsInstance(caught.exception, OSError)
            self.assertEqual(caught.exception.library_path, path)
            self.assertIn("VIREO_LIBRARY", str(caught.exception))

    def test_a_failed_search_names_the_order_it_looked_in(self):
        from unittest import mock

        with mock.patch.dict(os.environ, {"VIREO_LIBRARY": ""}):
            searched = vireo.Library()
        if searched.library_path != vireo.LIBRARY_NAME:
            self.skipTest("a library lies beside the module")
        with mock.patch.object(vireo, "_load", side_effect=OSError("not found")):
            with self.assertRaises(vireo.LibraryNotLoadedError) as caught:
                searched.count()
        message = str(caught.exception)
        order = [message.find(step) for step in
                 ("VIREO_LIBRARY (not set)", "beside this module", "the system loader")]
        self.assertNotIn(-1, order, message)
        self.assertEqual(order, sorted(order), message)

    def test_without_a_path_vireo_library_wins_then_the_library_beside_then_the_loader(self):
        import importlib.util
        import shutil
        import tempfile
        from unittest import mock

        with tempfile.TemporaryDirectory() as folder:
            shutil.copy(os.path.join(HERE, "vireo.py"), folder)
            spec = importlib.util.spec_from_file_location("vireo_copy",
                                                          os.path.join(folder, "vireo.py"))
            copy = importlib.util.module_from_spec(spec)
            spec.loader.exec_module(copy)
            beside = os.path.join(folder, copy.LIBRARY_NAME)
            cases = [  # (VIREO_LIBRARY, a library beside the module, the path chosen)
                ("/opt/elsewhere/libvireo.so.0", True, "/opt/elsewhere/libvireo.so.0"),
                (None, True, beside),
                (None, False, copy.LIBRARY_NAME),
            ]
            for named, present, chosen in cases:
                with self.subTest(named=named, present=present), mock.patch.dict(os.environ):
                    os.environ.pop("VIREO_LIBRARY", None)
                    if named:
                        os.environ["VIREO_LIBRARY"] = named
                    if present:
                        open(beside, "wb").close()
                    elif os.path.exists(beside):
                        os.remove(beside)
                    self.assertEqual(copy.Library().library_path, chosen)

    def test_open_takes_a_path_and_serves_the_same_library(self):
        again = vireo.open(vireo.open().library_path)
        self.assertEqual(again.count(), len(EXPECTED["devices"]))
        self.assertEqual(again.info(4), vireo.info(4))
        with self.assertRaises(TypeError):
            vireo.open(42)


if __name__ == "__main__":
    unittest.main()
