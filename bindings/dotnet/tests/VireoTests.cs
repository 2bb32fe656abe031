// The .NET binding against the real library over the simulated platform (see ../../testdata).
//
// usage: VireoTests.exe TESTDATA_FOLDER              run every test
//        VireoTests.exe --expect-missing-library     the library is not to be found
//        VireoTests.exe --listing                    (child) print the listing and two announcements
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Text;
using System.Threading;
using Vireo;

namespace VireoTests
{
    [AttributeUsage(AttributeTargets.Method)]
    internal sealed class TestAttribute : Attribute
    {
    }

    internal sealed class TestFailure : Exception
    {
        public TestFailure(string message) : base(message)
        {
        }
    }

    internal static class Check
    {
        public static void Equal<T>(T expected, T actual, string what)
        {
            if (!EqualityComparer<T>.Default.Equals(expected, actual))
            {
                throw new TestFailure(what + ": expected <" + expected + ">, got <" + actual + ">");
            }
        }

        public static void True(bool condition, string what)
        {
            if (!condition)
            {
                throw new TestFailure(what);
            }
        }

        public static void Throws<TException>(Action action, string what) where TException : Exception
        {
            try
            {
                action();
            }
            catch (TException)
            {
                return;
            }
            catch (Exception other)
            {
                throw new TestFailure(what + ": threw " + other.GetType().Name + " instead of " + typeof(TException).Name);
            }
            throw new TestFailure(what + ": threw nothing, expected " + typeof(TException).Name);
        }
    }

    // Just enough JSON for the library's document and the expectations: objects, arrays, texts,
    // whole numbers, true, false and null.
    internal sealed class Json
    {
        private readonly string text;
        private int position;

        private Json(string text)
        {
            this.text = text;
        }

        public static object Parse(string text)
        {
            var reader = new Json(text);
            object value = reader.Value();
            reader.Space();
            if (reader.position != text.Length)
            {
                throw new FormatException("text after the JSON value at " + reader.position);
            }
            return value;
        }

        // A canonical text of a parsed value, keys sorted: equal values give equal texts.
        public static string Canonical(object value)
        {
            var map = value as Dictionary<string, object>;
            if (map != null)
            {
                return "{" + string.Join(",", map.OrderBy(item => item.Key, StringComparer.Ordinal)
                                                  .Select(item => Canonical(item.Key) + ":" + Canonical(item.Value))) + "}";
            }
            var list = value as List<object>;
            if (list != null)
            {
                return "[" + string.Join(",", list.Select(Canonical)) + "]";
            }
            var text = value as string;
            if (text != null)
            {
                return "\"" + string.Join("", text.Select(unit => ((int)unit).ToString("x4"))) + "\"";
            }
            if (value is bool)
            {
                return (bool)value ? "true" : "false";
            }
            return value == null ? "null" : Convert.ToString(value, CultureInfo.InvariantCulture);
        }

        private void Space()
        {
            while (position < text.Length && char.IsWhiteSpace(text[position]))
            {
                ++position;
            }
        }

        private object Value()
        {
            Space();
            char lead = text[position];
            if (lead == '{')
            {
                var map = new Dictionary<string, object>();
                ++position;
                Space();
                if (text[position] == '}')
                {
                    ++position;
                    return map;
                }
                while (true)
                {
                    Space();
                    string key = (string)Value();
                    Space();
                    Expect(':');
                    map[key] = Value();
                    Space();
                    if (text[position++] == '}')
                    {
                        return map;
                    }
                }
            }
            if (lead == '[')
            {
                var list = new List<object>();
                ++position;
                Space();
                if (text[position] == ']')
                {
                    ++position;
                    return list;
                }
                while (true)
                {
                    list.Add(Value());
                    Space();
                    if (text[position++] == ']')
                    {
                        return list;
                    }
                }
            }
            if (lead == '"')
            {
                return Text();
            }
            foreach (var literal in new[] { "true", "false", "null" })
            {
                if (string.CompareOrdinal(text, position, literal, 0, literal.Length) == 0)
                {
                    position += literal.Length;
                    return literal == "null" ? null : (object)(literal == "true");
                }
            }
            int start = position;
            while (position < text.Length && (text[position] == '-' || char.IsDigit(text[position])))
            {
                ++position;
            }
            return long.Parse(text.Substring(start, position - start), CultureInfo.InvariantCulture);
        }

        private string Text()
        {
            Expect('"');
            var result = new StringBuilder();
            while (text[position] != '"')
            {
                char unit = text[position++];
                if (unit != '\\')
                {
                    result.Append(unit);
                    continue;
                }
                char escape = text[position++];
                switch (escape)
                {
                    case 'n': result.Append('\n'); break;
                    case 't': result.Append('\t'); break;
                    case 'r': result.Append('\r'); break;
                    case 'b': result.Append('\b'); break;
                    case 'f': result.Append('\f'); break;
                    case 'u':
                        result.Append((char)int.Parse(text.Substring(position, 4), NumberStyles.HexNumber));
                        position += 4;
                        break;
                    default: result.Append(escape); break;
                }
            }
            ++position;
            return result.ToString();
        }

        private void Expect(char wanted)
        {
            if (text[position] != wanted)
            {
                throw new FormatException("expected '" + wanted + "' at " + position);
            }
            ++position;
        }
    }

    internal static class Program
    {
        private const string AnyAddress = "00:1A:7D:0A:0B:0C";
        private static Dictionary<string, object> expected;
        private static string expectedDocument;

        private static List<object> ExpectedList(string key)
        {
            return (List<object>)expected[key];
        }

        private static string Field(object record, string key)
        {
            return (string)((Dictionary<string, object>)record)[key];
        }

        [Test]
        public static void CountAndTryGetInfoReportEveryDeviceUnitForUnit()
        {
            var devices = ExpectedList("devices");
            Check.Equal(devices.Count, Bluetooth.Count, "Count");
            for (int index = 0; index < devices.Count; ++index)
            {
                var wanted = (Dictionary<string, object>)devices[index];
                DeviceInfo info;
                Check.True(Bluetooth.TryGetInfo(index, out info), "TryGetInfo(" + index + ")");
                Check.Equal(new DeviceInfo((string)wanted["name"], (string)wanted["address"], (bool)wanted["paired"]),
                            info, "device " + index);
            }
            DeviceInfo buds;
            Bluetooth.TryGetInfo(1, out buds);
            // The emoji is one surrogate pair: ten UTF-16 code units in all.
            Check.Equal("\u8033\u673a \ud83c\udfa7 Buds", buds.Name, "surrogate pair");
            Check.Equal(10, buds.Name.Length, "code units");
            Check.True(Bluetooth.Devices().SequenceEqual(Enumerable.Range(0, devices.Count).Select(index =>
            {
                DeviceInfo info;
                Bluetooth.TryGetInfo(index, out info);
                return info;
            })), "Devices() lists what TryGetInfo reports");
        }

        [Test]
        public static void AnIndexOutsideTheListGivesFalse()
        {
            foreach (int index in new[] { -1, int.MinValue, ExpectedList("devices").Count, int.MaxValue })
            {
                DeviceInfo info;
                Check.Equal(false, Bluetooth.TryGetInfo(index, out info), "TryGetInfo(" + index + ")");
                Check.Equal(null, info, "info for " + index);
            }
        }

        // The document, also kept for the schema check that follows the tests (tests/README.md).
        static string Kept(string text)
        {
            string folder = Environment.GetEnvironmentVariable("VIREO_DOCUMENT_DIR");
            if (!string.IsNullOrEmpty(folder))
            {
                byte[] bytes = Encoding.UTF8.GetBytes(text);
                string hash;
                using (var sha1 = System.Security.Cryptography.SHA1.Create())
                {
                    hash = BitConverter.ToString(sha1.ComputeHash(bytes)).Replace("-", "").Substring(0, 16);
                }
                File.WriteAllBytes(Path.Combine(folder, "dotnet-" + hash + ".json"), bytes);
            }
            return text;
        }

        [Test]
        public static void DevicesJsonIsTheDocumentOfDevicesThenAdapters()
        {
            var document = (List<object>)Json.Parse(Kept(Bluetooth.DevicesJson()));
            var wanted = ExpectedList("devices").Concat(ExpectedList("adapters")).ToList();
            Check.Equal(wanted.Count, document.Count, "records");
            for (int index = 0; index < wanted.Count; ++index)
            {
                var record = (Dictionary<string, object>)document[index];
                var expectedRecord = (Dictionary<string, object>)wanted[index];
                Check.Equal(Json.Canonical(expectedRecord), Json.Canonical(record), "record " + index);
            }
        }

        // The scenario's seed fixes every simulated signal: the text is the expected one, byte for byte.
        [Test]
        public static void DevicesJsonIsTheExpectedDocumentByteForByte()
        {
            Check.Equal(expectedDocument, Kept(Bluetooth.DevicesJson()), "document");
        }

        [Test]
        public static void ScanReportSaysWhatTheScanBehindTheListMet()
        {
            int count = Bluetooth.Count;
            Kept(Bluetooth.ScanReportJson());
            var report = Bluetooth.ScanReport();
            Check.Equal("calling-thread", report.List, "list");
            Check.Equal((long)count, report.DeviceCount, "deviceCount");
            Check.Equal("full", report.Answer, "answer");
            var adapters = ExpectedList("adapters");
            Check.Equal(adapters.Count, report.Radios.Count, "radios");
            for (int index = 0; index < adapters.Count; ++index)
            {
                Check.Equal((string)((Dictionary<string, object>)adapters[index])["name"],
                            report.Radios[index].Name, "radio " + index);
            }
            Check.Equal("ok", report.RadioSearch.Reason, "radio search");
        }

        [Test]
        public static void DevicesJsonIsCopiedWholeUnderConcurrentCalls()
        {
            // Every call is served from the same cached list, so every text is the same.
            string reference = Kept(Bluetooth.DevicesJson());
            int failures = 0;
            var threads = Enumerable.Range(0, 4).Select(_ => new Thread(() =>
            {
                for (int i = 0; i < 25; ++i)
                {
                    if (Bluetooth.DevicesJson() != reference)
                    {
                        Interlocked.Increment(ref failures);
                    }
                }
            })).ToList();
            threads.ForEach(thread => thread.Start());
            threads.ForEach(thread => thread.Join());
            Check.Equal(0, failures, "documents cut short or changed");
        }

        [Test]
        public static void ManufacturerNamesTheMakerFromThePrefix()
        {
            var cases = new[]
            {
                Tuple.Create("00:1A:7D:0A:0B:0C", "Samsung Electronics"),
                Tuple.Create("00:03:93:12:34:56", "Apple, Inc."),
                Tuple.Create("00:1F:20:3C:4D:5E", "Logitech"),
                Tuple.Create("00:25:56:11:22:33", "Sony"),
                Tuple.Create("F5:E4:D3:C2:B1:A0", "Unknown Manufacturer"),
                Tuple.Create("00:1a:7d:0a:0b:0c", "Unknown Manufacturer"),
                Tuple.Create("\u5f20\u4f1f\u7684 iPhone \ud83c\udfa7", "Unknown Manufacturer"),
                Tuple.Create("00:1A:7", "Invalid Address"),
                Tuple.Create("", "Invalid Address"),
            };
            foreach (var round in new[] { "first", "cached", "after ClearCache" })
            {
                if (round == "after ClearCache")
                {
                    Check.Equal(true, Bluetooth.ClearCache(), "ClearCache");
                }
                foreach (var item in cases)
                {
                    Check.Equal(item.Item2, Bluetooth.Manufacturer(item.Item1), round + ": " + item.Item1);
                }
            }
        }

        [Test]
        public static void BatteryLevelsLieFrom1To100()
        {
            var levels = new HashSet<int>();
            for (int i = 0; i < 200; ++i)
            {
                int level = Bluetooth.BatteryLevel(AnyAddress);
                Check.True(level >= 1 && level <= 100, "level " + level);
                levels.Add(level);
            }
            Check.True(levels.Count > 1, "the levels are drawn, not fixed");
        }

        [Test]
        public static void HasServiceAnswersFromTheServiceTable()
        {
            var cases = new[]
            {
                Tuple.Create("1800", true), Tuple.Create("180A", true), Tuple.Create("180f", false),
                Tuple.Create("180a", false), Tuple.Create("1801", false), Tuple.Create("0x180F", false),
                Tuple.Create("", false), Tuple.Create("0000180F-0000-1000-8000-00805F9B34FB", false),
            };
            foreach (var item in cases)
            {
                Check.Equal(item.Item2, Bluetooth.HasService(AnyAddress, item.Item1), item.Item1);
            }
            var answers = new HashSet<bool>();
            for (int i = 0; i < 64; ++i)
            {
                answers.Add(Bluetooth.HasService(AnyAddress, "180F"));
            }
            Check.Equal(2, answers.Count, "180F answers both ways");
        }

        [Test]
        public static void NullGetsTheLibraryFixedAnswers()
        {
            Check.Equal(null, Bluetooth.Manufacturer(null), "Manufacturer(null)");
            Check.Equal(-1, Bluetooth.BatteryLevel(null), "BatteryLevel(null)");
            Check.Equal(false, Bluetooth.HasService(null, "1800"), "HasService(null, 1800)");
            Check.Equal(false, Bluetooth.HasService(AnyAddress, null), "HasService(address, null)");
        }

        [Test]
        public static void TextsHoldingANulAreRefused()
        {
            Check.Throws<ArgumentException>(() => Bluetooth.Manufacturer("00:1A:7D\0:0A"), "Manufacturer");
            Check.Throws<ArgumentException>(() => Bluetooth.BatteryLevel("00:1A:7D\0"), "BatteryLevel");
            Check.Throws<ArgumentException>(() => Bluetooth.Connect("00:1A\0"), "Connect");
            Check.Throws<ArgumentException>(() => Bluetooth.HasService(AnyAddress, "1800\0junk"), "HasService");
        }

        [Test]
        public static void LookupTakesVireoLibraryAloneElseBesideThenTheSystemName()
        {
            var assembly = typeof(Bluetooth).Assembly;
            var named = Environment.GetEnvironmentVariable("VIREO_LIBRARY");
            try
            {
                Environment.SetEnvironmentVariable("VIREO_LIBRARY", "/opt/elsewhere/libvireo.so.0");
                Check.Equal("/opt/elsewhere/libvireo.so.0", string.Join("|", LibraryLookup.Candidates(assembly)),
                            "candidates with VIREO_LIBRARY set");
                Environment.SetEnvironmentVariable("VIREO_LIBRARY", null);
                // The test program lies beside a copy of the library (libvireo.so, the link's name).
                var beside = Path.Combine(Path.GetDirectoryName(assembly.Location), "libvireo.so");
                Check.Equal(beside + "|libvireo.so.0", string.Join("|", LibraryLookup.Candidates(assembly)),
                            "candidates without VIREO_LIBRARY");
            }
            finally
            {
                Environment.SetEnvironmentVariable("VIREO_LIBRARY", named);
            }
        }

        [Test]
        public static void ListPrintsTheListingAndConnectAnnounces()
        {
            // The library writes to the process's own standard output: a child process runs it.
            var start = new ProcessStartInfo
            {
                FileName = Process.GetCurrentProcess().MainModule.FileName,
                Arguments = "\"" + Assembly.GetExecutingAssembly().Location + "\" --listing",
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
                StandardOutputEncoding = new UTF8Encoding(false),
            };
            using (var child = Process.Start(start))
            {
                string output = child.StandardOutput.ReadToEnd();
                string errors = child.StandardError.ReadToEnd();
                child.WaitForExit();
                Check.Equal(0, child.ExitCode, "child exit code; its errors: " + errors);
                Check.True(errors.EndsWith("TrueTrue", StringComparison.Ordinal), "answers of Connect: " + errors);
                var lines = ExpectedList("listing").Cast<string>().ToList();
                lines.Add("\u5c1d\u8bd5\u8fde\u63a5\u5230\u8bbe\u5907: \u8033\u673a \ud83c\udfa7 Buds");
                lines.Add("\u5c1d\u8bd5\u8fde\u63a5\u5230\u8bbe\u5907: ");
                Check.Equal(string.Join("\n", lines) + "\n", output, "standard output");
            }
        }

        private static int RunListing()
        {
            Bluetooth.List();
            Console.Error.Write(Bluetooth.Connect("\u8033\u673a \ud83c\udfa7 Buds"));
            Console.Error.Write(Bluetooth.Connect(null));
            return 0;
        }

        private static int RunMissingLibrary()
        {
            var calls = new Dictionary<string, Action>
            {
                { "Count", () => { int count = Bluetooth.Count; } },
                { "TryGetInfo", () => { DeviceInfo info; Bluetooth.TryGetInfo(0, out info); } },
                { "DevicesJson", () => Bluetooth.DevicesJson() },
                { "BatteryLevel", () => Bluetooth.BatteryLevel(null) },
            };
            int failed = 0;
            foreach (var call in calls)
            {
                try
                {
                    Check.Throws<DllNotFoundException>(call.Value, call.Key);
                }
                catch (TestFailure failure)
                {
                    Console.WriteLine("FAIL " + failure.Message);
                    ++failed;
                }
            }
            Console.WriteLine("{0} passed, {1} failed", calls.Count - failed, failed);
            return failed == 0 ? 0 : 1;
        }

        private static int Main(string[] arguments)
        {
            if (arguments.Length == 1 && arguments[0] == "--listing")
            {
                return RunListing();
            }
            if (arguments.Length == 1 && arguments[0] == "--expect-missing-library")
            {
                return RunMissingLibrary();
            }
            if (arguments.Length != 1)
            {
                Console.Error.WriteLine("usage: VireoTests.exe TESTDATA_FOLDER | --expect-missing-library");
                return 2;
            }
            expected = (Dictionary<string, object>)Json.Parse(
                File.ReadAllText(Path.Combine(arguments[0], "unicode.expected.json"), Encoding.UTF8));
            expectedDocument = File.ReadAllText(
                Path.Combine(arguments[0], "..", "..", "tests", "expected", "unicode.json"), Encoding.UTF8);
            // The simulated platform reads the scenario at its first call: name it before that.
            if (string.IsNullOrEmpty(Environment.GetEnvironmentVariable("VIREO_SCENARIO")))
            {
                Environment.SetEnvironmentVariable("VIREO_SCENARIO", Path.Combine(arguments[0], "unicode.json"));
            }

            int passed = 0;
            int failed = 0;
            var tests = typeof(Program).GetMethods(BindingFlags.Public | BindingFlags.Static)
                                       .Where(method => method.GetCustomAttributes(typeof(TestAttribute), false).Length > 0);
            foreach (var test in tests)
            {
                var watch = Stopwatch.StartNew();
                try
                {
                    test.Invoke(null, null);
                    ++passed;
                    Console.WriteLine("PASS {0} ({1} ms)", test.Name, watch.ElapsedMilliseconds);
                }
                catch (TargetInvocationException error)
                {
                    ++failed;
                    Console.WriteLine("FAIL {0}: {1}", test.Name, error.InnerException);
                }
            }
            Console.WriteLine("{0} passed, {1} failed", passed, failed);
            return failed == 0 ? 0 : 1;
        }
    }
}
