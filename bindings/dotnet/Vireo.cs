// vireo for .NET: which Bluetooth devices this computer can see.
//
// The nine exports of vireo.dll and its scan report through P/Invoke, and the Bluetooth class
// over them. The same
// source serves .NET on Windows and Linux and Mono. On .NET (Core 3.0 and later) the library is
// the one VIREO_LIBRARY names, else the one beside this assembly, else vireo.dll or
// libvireo.so.0 as the system loader finds it. Mono and .NET Framework have no hook for that:
// they take the library beside the program, else the loader's (libvireo.so on LD_LIBRARY_PATH,
// vireo.dll on PATH). When the library cannot be found, the first call throws
// DllNotFoundException.
//
// Texts cross as UTF-16 (CharSet.Unicode: UTF-16 on Mono's Linux runtime too, not wchar_t);
// booleans are one byte; the JSON document is UTF-8 text that the library owns until its next
// GetDevicesJSON call, so it is read and copied under one lock.
using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;

namespace Vireo
{
    /// <summary>The library's exports as declared in vireo.h.</summary>
    public static class NativeMethods
    {
        public const string LibraryName = "vireo";

        static NativeMethods()
        {
            LibraryLookup.Register(typeof(NativeMethods).Assembly);
        }

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode,
                   ExactSpelling = true)]
        public static extern void SearchBluetoothDevices();

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode,
                   ExactSpelling = true)]
        public static extern int GetDeviceCount();

        // char[] is blittable UTF-16: the library writes into the pinned array itself.
        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode,
                   ExactSpelling = true)]
        public static extern void GetDeviceInfo(int index, [Out] char[] nameBuffer, int nameCapacity,
                                                [Out] char[] addressBuffer, int addressCapacity,
                                                [MarshalAs(UnmanagedType.I1)] out bool paired);

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode,
                   ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        public static extern bool ConnectDevice([MarshalAs(UnmanagedType.LPWStr)] string address);

        // UTF-8, owned by the library: read it with Bluetooth.DevicesJson().
        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode,
                   ExactSpelling = true)]
        public static extern IntPtr GetDevicesJSON();

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode,
                   ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        public static extern bool BLE_GetDeviceManufacturer([MarshalAs(UnmanagedType.LPWStr)] string address,
                                                            [Out] char[] buffer, int capacity);

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode,
                   ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        public static extern bool BLE_ClearDeviceCache();

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode,
                   ExactSpelling = true)]
        public static extern int BLE_GetDeviceBatteryLevel([MarshalAs(UnmanagedType.LPWStr)] string address);

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode,
                   ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        public static extern bool BLE_CheckDeviceService([MarshalAs(UnmanagedType.LPWStr)] string address,
                                                         [MarshalAs(UnmanagedType.LPWStr)] string serviceUuid);

        // vireo's own extension (0.2); a library before it throws EntryPointNotFoundException.
        // UTF-8, owned by the library: read it with Bluetooth.ScanReport().
        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode,
                   ExactSpelling = true)]
        public static extern IntPtr GetScanReportJSON();
    }

    /// <summary>Where the library is looked for, in order, where the runtime lets us choose.</summary>
    public static class LibraryLookup
    {
        static readonly bool OnWindows = Environment.OSVersion.Platform == PlatformID.Win32NT;

        /// <summary>The name the system loader knows the library by.</summary>
        public static string SystemName
        {
            get { return OnWindows ? "vireo.dll" : "libvireo.so.0"; }
        }

        /// <summary>VIREO_LIBRARY alone when it is set; else the library beside the assembly (when
        /// present), then the system loader's name.</summary>
        public static IList<string> Candidates(Assembly assembly)
        {
            var fromEnvironment = Environment.GetEnvironmentVariable("VIREO_LIBRARY");
            if (!string.IsNullOrEmpty(fromEnvironment))
            {
                return new[] { fromEnvironment };
            }
            var candidates = new List<string>();
            var folder = string.IsNullOrEmpty(assembly.Location) ? null
                                                                 : Path.GetDirectoryName(assembly.Location);
            if (folder != null)
            {
                var besideNames = OnWindows ? new[] { "vireo.dll" } : new[] { "libvireo.so.0", "libvireo.so" };
                foreach (var name in besideNames)
                {
                    var beside = Path.Combine(folder, name);
                    if (File.Exists(beside))
                    {
                        candidates.Add(beside);
                        break;
                    }
                }
            }
            candidates.Add(SystemName);
            return candidates;
        }

        // NativeLibrary exists from .NET Core 3.0 on; this source also builds for Mono, which lacks
        // it, so it is reached by reflection.
        internal static void Register(Assembly assembly)
        {
            var nativeLibrary = Type.GetType("System.Runtime.InteropServices.NativeLibrary");
            var resolverType = Type.GetType("System.Runtime.InteropServices.DllImportResolver");
            if (nativeLibrary == null || resolverType == null)
            {
                return;
            }
            var resolve = typeof(LibraryLookup).GetMethod("Resolve", BindingFlags.NonPublic | BindingFlags.Static);
            try
            {
                nativeLibrary.GetMethod("SetDllImportResolver")
                    .Invoke(null, new object[] { assembly, Delegate.CreateDelegate(resolverType, resolve) });
            }
            catch (TargetInvocationException)
            {
                // The program has its own resolver for this assembly: it decides.
            }
        }

        static IntPtr Resolve(string libraryName, Assembly assembly, DllImportSearchPath? searchPath)
        {
            if (libraryName != NativeMethods.LibraryName)
            {
                return IntPtr.Zero;
            }
            var tryLoad = Type.GetType("System.Runtime.InteropServices.NativeLibrary")
                .GetMethod("TryLoad", new[] { typeof(string), typeof(IntPtr).MakeByRefType() });
            foreach (var candidate in Candidates(assembly))
            {
                var arguments = new object[] { candidate, IntPtr.Zero };
                if ((bool)tryLoad.Invoke(null, arguments))
                {
                    return (IntPtr)arguments[1];
                }
            }
            return IntPtr.Zero;  // the runtime's own search follows, then DllNotFoundException
        }
    }

    /// <summary>One entry of the device list.</summary>
    public sealed class DeviceInfo : IEquatable<DeviceInfo>
    {
        public DeviceInfo(string name, string address, bool paired)
        {
            Name = name;
            Address = address;
            Paired = paired;
        }

        public string Name { get; private set; }

        /// <summary>"AA:BB:CC:DD:EE:FF"</summary>
        public string Address { get; private set; }

        public bool Paired { get; private set; }

        public bool Equals(DeviceInfo other)
        {
            return other != null && Name == other.Name && Address == other.Address && Paired == other.Paired;
        }

        public override bool Equals(object obj)
        {
            return Equals(obj as DeviceInfo);
        }

        public override int GetHashCode()
        {
            return (Address ?? "").GetHashCode();
        }

        public override string ToString()
        {
            return Name + " (" + Address + (Paired ? ", paired)" : ", not paired)");
        }
    }

    /// <summary>
    /// The devices this computer can see, and the simulated per-device queries. Every member may
    /// be called from any thread. The device list (Count, TryGetInfo, Devices, List, DevicesJson)
    /// comes from the library's 30-second cache or a fresh scan, which takes seconds on real radios.
    /// Address and UUID arguments may be null: the library answers them with its fixed answer.
    /// </summary>
    public static class Bluetooth
    {
        // Generous for any device name the platform reports (its own limit is 248 characters)
        // and the 17-character address text.
        private const int NameCapacity = 1024;
        private const int AddressCapacity = 64;
        private const int ManufacturerCapacity = 64;
        // Never written by the library into an address it reports: tells "no device at this index".
        private const char Untouched = '\uFFFF';

        private static readonly object JsonLock = new object();

        /// <summary>The number of devices; 0 when none is found.</summary>
        public static int Count
        {
            get { return NativeMethods.GetDeviceCount(); }
        }

        /// <summary>The device at <paramref name="index"/>; false outside the list.</summary>
        public static bool TryGetInfo(int index, out DeviceInfo info)
        {
            info = null;
            if (index < 0)
            {
                return false;
            }
            var name = new char[NameCapacity];
            var address = new char[AddressCapacity];
            address[0] = Untouched;
            bool paired;
            NativeMethods.GetDeviceInfo(index, name, NameCapacity, address, AddressCapacity, out paired);
            if (address[0] == Untouched)
            {
                return false;
            }
            info = new DeviceInfo(TextOf(name), TextOf(address), paired);
            return true;
        }

        /// <summary>Every device, in list order.</summary>
        public static IReadOnlyList<DeviceInfo> Devices()
        {
            var devices = new List<DeviceInfo>();
            int count = Count;
            for (int index = 0; index < count; ++index)
            {
                DeviceInfo info;
                if (!TryGetInfo(index, out info))
                {
                    break;  // the list changed under us: a fresh scan found fewer devices
                }
                devices.Add(info);
            }
            return devices;
        }

        /// <summary>Prints the device listing on the process's standard output.</summary>
        public static void List()
        {
            NativeMethods.SearchBluetoothDevices();
        }

        /// <summary>Announces a connection attempt on standard output; always true.</summary>
        public static bool Connect(string address)
        {
            return NativeMethods.ConnectDevice(Checked(address, "address"));
        }

        /// <summary>
        /// The JSON document: an array of every device and then every local adapter, each an
        /// object with name, address, paired, connected, remembered, deviceType, rssi and
        /// manufacturer (and isLocalAdapter for an adapter).
        /// </summary>
        public static string DevicesJson()
        {
            lock (JsonLock)
            {
                IntPtr text = NativeMethods.GetDevicesJSON();
                return text == IntPtr.Zero ? "[]" : Utf8At(text);
            }
        }

        /// <summary>
        /// The scan report as the library wrote it (docs/scan-report.md): why the list this thread
        /// received last is what it is. Null from a library without the report (before 0.2).
        /// </summary>
        public static string ScanReportJson()
        {
            lock (JsonLock)
            {
                try
                {
                    IntPtr text = NativeMethods.GetScanReportJSON();
                    return text == IntPtr.Zero ? null : Utf8At(text);
                }
                catch (EntryPointNotFoundException)
                {
                    return null;
                }
            }
        }

        /// <summary>The scan report, parsed; null from a library without it.</summary>
        public static ScanReport ScanReport()
        {
            string text = ScanReportJson();
            return text == null ? null : new ScanReport(text);
        }

        // The library's NUL-terminated UTF-8 text, copied.
        private static string Utf8At(IntPtr text)
        {
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0)
            {
                ++length;
            }
            var bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return Encoding.UTF8.GetString(bytes);
        }

        /// <summary>The maker named by the address prefix; null for a null address.</summary>
        public static string Manufacturer(string address)
        {
            var buffer = new char[ManufacturerCapacity];
            if (!NativeMethods.BLE_GetDeviceManufacturer(Checked(address, "address"), buffer, ManufacturerCapacity))
            {
                return null;
            }
            return TextOf(buffer);
        }

        /// <summary>A simulated battery level from 1 to 100; -1 for a null address.</summary>
        public static int BatteryLevel(string address)
        {
            return NativeMethods.BLE_GetDeviceBatteryLevel(Checked(address, "address"));
        }

        /// <summary>Whether the device offers the service with this 16-bit UUID ("1800", "180F", ...).</summary>
        public static bool HasService(string address, string uuid)
        {
            return NativeMethods.BLE_CheckDeviceService(Checked(address, "address"), Checked(uuid, "uuid"));
        }

        /// <summary>Empties the manufacturer cache; always true.</summary>
        public static bool ClearCache()
        {
            return NativeMethods.BLE_ClearDeviceCache();
        }

        // A NUL inside would cut the text short on the library's side.
        private static string Checked(string text, string parameter)
        {
            if (text != null && text.IndexOf('\0') >= 0)
            {
                throw new ArgumentException("must not contain a NUL character", parameter);
            }
            return text;
        }

        private static string TextOf(char[] buffer)
        {
            int end = Array.IndexOf(buffer, '\0');
            return new string(buffer, 0, end < 0 ? buffer.Length : end);
        }
    }

    /// <summary>How one search ended: the platform's code (0 success, 259 nothing more found),
    /// a stable English key and an English sentence.</summary>
    public sealed class ScanOutcome
    {
        public long Code { get; private set; }
        public string Reason { get; private set; }
        public string Message { get; private set; }

        internal ScanOutcome(IDictionary<string, object> member)
        {
            Code = (long)member["code"];
            Reason = (string)member["reason"];
            Message = (string)member["message"];
        }

        public override string ToString()
        {
            return Reason + " (" + Code + "): " + Message;
        }
    }

    /// <summary>One radio of the scan and its two searches.</summary>
    public sealed class ScanRadio
    {
        public long Number { get; private set; }
        public string Address { get; private set; }
        public string Name { get; private set; }
        public ScanOutcome KnownDevices { get; private set; }
        public ScanOutcome Inquiry { get; private set; }

        internal ScanRadio(IDictionary<string, object> member)
        {
            Number = (long)member["number"];
            Address = (string)member["address"];
            Name = (string)member["name"];
            KnownDevices = new ScanOutcome((IDictionary<string, object>)member["knownDevices"]);
            Inquiry = new ScanOutcome((IDictionary<string, object>)member["inquiry"]);
        }
    }

    /// <summary>One device-interface class of the scan.</summary>
    public sealed class ScanInterfaceClass
    {
        public string Name { get; private set; }
        public string Identifier { get; private set; }
        public bool Opened { get; private set; }
        public long Interfaces { get; private set; }
        public ScanOutcome Outcome { get; private set; }

        internal ScanInterfaceClass(IDictionary<string, object> member)
        {
            Name = (string)member["name"];
            Identifier = (string)member["identifier"];
            Opened = (bool)member["opened"];
            Interfaces = (long)member["interfaces"];
            Outcome = new ScanOutcome((IDictionary<string, object>)member["outcome"]);
        }
    }

    /// <summary>
    /// GetScanReportJSON parsed (docs/scan-report.md): Answer is "full", "no-adapter",
    /// "timed-out", "partial", "none" or "unknown", and Message says why in English.
    /// </summary>
    public sealed class ScanReport
    {
        public string Json { get; private set; }
        public long Version { get; private set; }
        public string List { get; private set; }
        public string Answer { get; private set; }
        public string Message { get; private set; }
        public string Source { get; private set; }
        public long? CacheAgeMs { get; private set; }
        public string ScanStartedAt { get; private set; }
        public long? ScanDurationMs { get; private set; }
        public long DeviceCount { get; private set; }
        public ScanOutcome RadioSearch { get; private set; }
        public IReadOnlyList<ScanRadio> Radios { get; private set; }
        public IReadOnlyList<ScanInterfaceClass> InterfaceClasses { get; private set; }
        public IReadOnlyList<string> TimedOut { get; private set; }
        public string Exception { get; private set; }

        public ScanReport(string json)
        {
            Json = json;
            var report = (IDictionary<string, object>)JsonText.Parse(json);
            Version = (long)report["version"];
            List = (string)report["list"];
            Answer = (string)report["answer"];
            Message = (string)report["message"];
            Source = (string)report["source"];
            CacheAgeMs = (long?)report["cacheAgeMs"];
            ScanStartedAt = (string)report["scanStartedAt"];
            ScanDurationMs = (long?)report["scanDurationMs"];
            DeviceCount = (long)report["deviceCount"];
            var search = report["radioSearch"] as IDictionary<string, object>;
            RadioSearch = search == null ? null : new ScanOutcome(search);
            var radios = new List<ScanRadio>();
            foreach (object radio in (IList<object>)report["radios"])
            {
                radios.Add(new ScanRadio((IDictionary<string, object>)radio));
            }
            Radios = radios;
            var classes = new List<ScanInterfaceClass>();
            foreach (object each in (IList<object>)report["interfaceClasses"])
            {
                classes.Add(new ScanInterfaceClass((IDictionary<string, object>)each));
            }
            InterfaceClasses = classes;
            var timedOut = new List<string>();
            foreach (object wait in (IList<object>)report["timedOut"])
            {
                timedOut.Add((string)wait);
            }
            TimedOut = timedOut;
            Exception = (string)report["exception"];
        }
    }

    /// <summary>
    /// The little JSON the report needs, with no library beyond the base one: objects as
    /// dictionaries in their order, arrays as lists, strings, whole numbers as long, true, false
    /// and null.
    /// </summary>
    internal sealed class JsonText
    {
        private readonly string text;
        private int at;

        private JsonText(string text)
        {
            this.text = text;
        }

        public static object Parse(string text)
        {
            var reader = new JsonText(text);
            object value = reader.Value();
            reader.Space();
            if (reader.at != text.Length)
            {
                throw new FormatException("text after the JSON value at " + reader.at);
            }
            return value;
        }

        private void Space()
        {
            while (at < text.Length && " \t\r\n".IndexOf(text[at]) >= 0)
            {
                ++at;
            }
        }

        private char Next()
        {
            Space();
            if (at >= text.Length)
            {
                throw new FormatException("the JSON text ends early");
            }
            return text[at];
        }

        private void Expect(string word)
        {
            if (string.CompareOrdinal(text, at, word, 0, word.Length) != 0)
            {
                throw new FormatException("expected " + word + " at " + at);
            }
            at += word.Length;
        }

        private object Value()
        {
            char c = Next();
            if (c == '{')
            {
                ++at;
                var members = new Dictionary<string, object>();
                if (Next() == '}')
                {
                    ++at;
                    return members;
                }
                for (;;)
                {
                    Next();
                    string key = Text();
                    if (Next() != ':')
                    {
                        throw new FormatException("expected ':' at " + at);
                    }
                    ++at;
                    members[key] = Value();
                    char end = Next();
                    ++at;
                    if (end == '}')
                    {
                        return members;
                    }
                    if (end != ',')
                    {
                        throw new FormatException("expected ',' or '}' at " + (at - 1));
                    }
                }
            }
            if (c == '[')
            {
                ++at;
                var items = new List<object>();
                if (Next() == ']')
                {
                    ++at;
                    return items;
                }
                for (;;)
                {
                    items.Add(Value());
                    char end = Next();
                    ++at;
                    if (end == ']')
                    {
                        return items;
                    }
                    if (end != ',')
                    {
                        throw new FormatException("expected ',' or ']' at " + (at - 1));
                    }
                }
            }
            if (c == '"')
            {
                return Text();
            }
            if (c == 't')
            {
                Expect("true");
                return true;
            }
            if (c == 'f')
            {
                Expect("false");
                return false;
            }
            if (c == 'n')
            {
                Expect("null");
                return null;
            }
            int start = at;
            if (text[at] == '-')
            {
                ++at;
            }
            while (at < text.Length && char.IsDigit(text[at]))
            {
                ++at;
            }
            if (at == start)
            {
                throw new FormatException("unexpected '" + c + "' at " + at);
            }
            return long.Parse(text.Substring(start, at - start), System.Globalization.CultureInfo.InvariantCulture);
        }

        private string Text()
        {
            if (text[at] != '"')
            {
                throw new FormatException("expected a string at " + at);
            }
            ++at;
            var out_ = new StringBuilder();
            while (at < text.Length && text[at] != '"')
            {
                char c = text[at++];
                if (c != '\\')
                {
                    out_.Append(c);
                    continue;
                }
                char escaped = text[at++];
                switch (escaped)
                {
                    case 'n': out_.Append('\n'); break;
                    case 't': out_.Append('\t'); break;
                    case 'r': out_.Append('\r'); break;
                    case 'b': out_.Append('\b'); break;
                    case 'f': out_.Append('\f'); break;
                    case 'u':
                        out_.Append((char)Convert.ToInt32(text.Substring(at, 4), 16));
                        at += 4;
                        break;
                    default: out_.Append(escaped); break;
                }
            }
            if (at >= text.Length)
            {
                throw new FormatException("a string does not end");
            }
            ++at;
            return out_.ToString();
        }
    }
}
