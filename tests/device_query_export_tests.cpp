/*
 * Calls the library's exported device functions against a simulated Bluetooth platform and checks
 * what reaches standard output, standard error, the caller's buffers and the simulator's call log.
 * A typical test loads a scenario, runs an export inside Capture and compares the resulting lines
 * with those built by the shared test helpers. The scan cache links the calls of a test: the first
 * one searches the platform and later ones inside the lifetime do not, so counting platform calls
 * tells a cache hit from a new scan. The platform-specific tests give the library a standard
 * output that the host has already put in an unusual state, by way of a child process, a
 * redirected file or a replaced stream buffer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <string>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#endif

#include "console_texts.h"
#include "inventory/scan_coordinator.h"
#include "platform/sim/sim_control.h"
#include "sim_session.h"
#include "vireo.h"

namespace vireo {
namespace {

using test::LoadScenario;
using test::SplitLines;

// Three classic devices on one radio; the listing's order is the address order, not the order
// in which the radio reports them.
const char* const kThreeDevices = R"({"radios": [{"known": [
    {"address": "B0:00:00:00:00:02", "name": "Lautsprecher Küche", "authenticated": 1},
    {"address": "00:1A:7D:0A:0B:0C", "name": "耳机", "remembered": 1},
    {"address": "0A:00:00:00:00:01", "name": ""}]}]})";

using DeviceQueryExports = test::ExportTest;

// Keeps the two streams apart, because an export's own lines go to standard output while the lines
// of the scan it starts go to standard error.
struct Console {
    std::vector<std::string> out;
    std::vector<std::string> err;
};

// Runs the call with both streams redirected and returns what it wrote, split into lines. Fetching
// the captured text also ends the redirection, so both streams must be fetched even if a test
// looks at one. Calls must not be nested: googletest allows one capture per stream at a time. The
// call's own result has to leave through a variable the lambda captures by reference.
template <typename Call>
Console Capture(Call call) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    call();
    Console console;
    console.err = SplitLines(testing::internal::GetCapturedStderr());
    console.out = SplitLines(testing::internal::GetCapturedStdout());
    return console;
}

// Converts unit by unit up to the terminator, so that the same u"" expectations work whether
// vireo_char is wchar_t or char16_t. The text must be terminated; a surrogate pair passes through
// as its two units.
std::u16string Text(const vireo_char* text) {
    std::u16string result;
    for (; *text != 0; ++text) {
        result.push_back(static_cast<char16_t>(*text));
    }
    return result;
}

// The order follows the characters of the address: "00" comes before "0A" because '0' (0x30) is
// less than 'A' (0x41), and "B0" comes last. The first device is expected as paired although the
// scenario marks it only as remembered.
TEST_F(DeviceQueryExports, ListingWritesEveryDeviceInAddressOrder) {
    LoadScenario(kThreeDevices);
    const Console console = Capture([] { SearchBluetoothDevices(); });
    const std::vector<std::string> expected = {
        test::kListingStart,
        test::ListingCountLine(3),
        test::ListingLine("耳机", "00:1A:7D:0A:0B:0C", true),
        test::ListingLine("", "0A:00:00:00:00:01", false),
        test::ListingLine("Lautsprecher Küche", "B0:00:00:00:00:02", true),
    };
    EXPECT_EQ(console.out, expected);
    EXPECT_FALSE(console.err.empty()) << "the scan's own lines go to standard error";
    // Code page 65001 is UTF-8. at(0) throws when no such call was recorded, which fails the test
    // as well.
    EXPECT_EQ(test::CallsOf("SetConsoleOutputCP").at(0)["codePage"], 65001);
    EXPECT_EQ(test::CallsOf("SetConsoleCP").at(0)["codePage"], 65001);
}

TEST_F(DeviceQueryExports, ListingLeavesTheCRuntimeInTheUsersDefaultLocale) {
    // Hosts that format with printf or strftime read the C runtime's locale; the listing sets it
    // from the user's default for the whole process, also where no C++ locale of that name can be
    // made (mingw's runtime).
    std::setlocale(LC_ALL, "C");
    // The locale is set to "C" just before, so that a listing which left it alone would be noticed
    // wherever the user's default is another one.
    Capture([] { SearchBluetoothDevices(); });
    // A null locale only asks for the current name. The answer is copied into a string at once,
    // because a later setlocale call may overwrite the storage it points to.
    const std::string after = std::setlocale(LC_ALL, nullptr);
    const char* made = std::setlocale(LC_ALL, "");
    // setlocale returns null and changes nothing when the user's default cannot be set; the locale
    // is then still the "C" set above.
    const std::string userDefault = made != nullptr ? made : "C";
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(after, userDefault);
}

TEST_F(DeviceQueryExports, SecondListingWithinTheLifetimeIsServedFromTheCache) {
    LoadScenario(kThreeDevices);
    const Console first = Capture([] { SearchBluetoothDevices(); });
    // Read between the two listings, so that the last check sees only the calls the second one
    // adds.
    const int platformCalls = SimCallCount("BluetoothFindFirstRadio");
    const Console second = Capture([] { SearchBluetoothDevices(); });
    EXPECT_EQ(second.out, first.out);
    EXPECT_TRUE(second.err.empty()) << "no discovery runs, so no discovery line is written";
    EXPECT_EQ(SimCallCount("BluetoothFindFirstRadio"), platformCalls);
}

TEST_F(DeviceQueryExports, WithoutDevicesTheListingHasTwoLinesAndTheCountIsZero) {
    const Console console = Capture([] { SearchBluetoothDevices(); });
    EXPECT_EQ(console.out,
              (std::vector<std::string>{test::kListingStart, test::ListingCountLine(0)}));
    // Starts at -1, so that the 0 expected below can only come from the call.
    int32_t count = -1;
    Capture([&] { count = GetDeviceCount(); });
    EXPECT_EQ(count, 0);
}

TEST_F(DeviceQueryExports, CountScansOnceAndThenServesTheCache) {
    LoadScenario(kThreeDevices);
    int32_t first = 0;
    int32_t second = 0;
    const Console console = Capture([&] {
        first = GetDeviceCount();
        second = GetDeviceCount();
    });
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 3);
    // Counted over both calls: the first opens the radio search once and the second must not open
    // it again.
    EXPECT_EQ(SimCallCount("BluetoothFindFirstRadio"), 1);
    EXPECT_TRUE(console.out.empty()) << "GetDeviceCount writes nothing itself";
}

TEST_F(DeviceQueryExports, InfoCopiesNameAddressAndPairedOfTheIndexedDevice) {
    LoadScenario(kThreeDevices);
    vireo_char name[64];
    vireo_char address[32];
    bool paired = false;
    // Indexes follow the listing's address order, so 2 is the "B0" device, although the radio
    // reports it first.
    Capture([&] { GetDeviceInfo(2, name, 64, address, 32, &paired); });
    EXPECT_EQ(test::Utf8(Text(name)), "Lautsprecher Küche");
    EXPECT_EQ(test::Utf8(Text(address)), "B0:00:00:00:00:02");
    EXPECT_TRUE(paired);
    // The buffers are used again on purpose: the empty name of device 1 must replace the text left
    // from device 2, and the flag must go from true back to false.
    Capture([&] { GetDeviceInfo(1, name, 64, address, 32, &paired); });
    EXPECT_EQ(Text(name), u"");
    EXPECT_EQ(Text(address), u"0A:00:00:00:00:01");
    EXPECT_FALSE(paired);
}

TEST_F(DeviceQueryExports, InfoOutOfRangeWritesNothing) {
    LoadScenario(kThreeDevices);
    // Three devices make 0 to 2 the valid indexes; 3 is the first one past the end and -1 the
    // first one below.
    for (int32_t index : {-1, 3, 1000, INT32_MIN}) {
        vireo_char name[8];
        vireo_char address[8];
        // The buffers are filled without a terminator and the flag starts as true, so that even a
        // lone terminator or a stored false would show.
        std::fill(std::begin(name), std::end(name), vireo_char('x'));
        std::fill(std::begin(address), std::end(address), vireo_char('y'));
        bool paired = true;
        Capture([&] { GetDeviceInfo(index, name, 8, address, 8, &paired); });
        EXPECT_TRUE(std::all_of(std::begin(name), std::end(name), [](auto c) { return c == 'x'; }))
            << index;
        EXPECT_TRUE(std::all_of(std::begin(address), std::end(address), [](auto c) {
            return c == 'y';
        })) << index;
        EXPECT_TRUE(paired) << index;
    }
}

TEST_F(DeviceQueryExports, InfoCutsTextsShortAtTheCapacity) {
    LoadScenario(R"({"radios": [{"known": [
        {"address": "00:00:00:00:00:01", "name": "0123456789", "authenticated": 1}]}]})");
    vireo_char name[8];
    vireo_char address[8];
    std::fill(std::begin(name), std::end(name), vireo_char('x'));
    std::fill(std::begin(address), std::end(address), vireo_char('y'));
    bool paired = false;
    // A capacity counts the terminator: 5 leaves room for "0123" and a zero in name[4], so name[5]
    // must still hold its filler.
    Capture([&] { GetDeviceInfo(0, name, 5, address, 1, &paired); });
    EXPECT_EQ(Text(name), u"0123");
    EXPECT_EQ(name[5], 'x') << "nothing is written past the capacity";
    EXPECT_EQ(address[0], 0) << "a capacity of 1 holds only the terminator";
    EXPECT_EQ(address[1], 'y');
    EXPECT_TRUE(paired) << "the flag is stored after truncated texts";
}

TEST_F(DeviceQueryExports, InfoSkipsOnlyTheOutputsThatCannotBeWritten) {
    LoadScenario(kThreeDevices);
    vireo_char name[64];
    vireo_char address[32] = {'y', 0};
    bool paired = false;
    // A null name buffer must not keep the address and the flag from being stored.
    Capture([&] { GetDeviceInfo(0, nullptr, 64, address, 32, &paired); });
    EXPECT_EQ(Text(address), u"00:1A:7D:0A:0B:0C");
    EXPECT_TRUE(paired);
    // Marked again, because the call above has just written the address here.
    address[0] = 'y';
    address[1] = 0;
    Capture([&] { GetDeviceInfo(0, name, 64, address, 0, nullptr); });
    EXPECT_EQ(test::Utf8(Text(name)), "耳机");
    EXPECT_EQ(address[0], 'y') << "a capacity of 0 leaves the buffer alone";
    // Null buffers and negative capacities together: there is nothing to compare, the call only
    // has to return.
    Capture([&] { GetDeviceInfo(0, name, -5, nullptr, -1, nullptr); });
}

TEST_F(DeviceQueryExports, ConnectAnnouncesAnyTextAndReturnsTrue) {
    const std::u16string inputs[] = {u"", u"no address at all", u"00:1A:7D:0A:0B:0C"};
    for (const std::u16string& input : inputs) {
        // Builds the text in the platform's own unit type, one unit at a time, so that one table
        // of inputs serves every platform.
        const std::basic_string<vireo_char> text(input.begin(), input.end());
        bool result = false;
        const Console console = Capture([&] { result = ConnectDevice(text.c_str()); });
        EXPECT_TRUE(result);
        EXPECT_EQ(console.out, std::vector<std::string>{test::kConnectBefore + test::Utf8(input)});
    }
    bool result = false;
    // A null text is announced like an empty one: the line holds the fixed beginning and nothing
    // after it.
    const Console console = Capture([&] { result = ConnectDevice(nullptr); });
    EXPECT_TRUE(result);
    EXPECT_EQ(console.out, std::vector<std::string>{test::kConnectBefore});
    EXPECT_EQ(SimCallCount("BluetoothFindFirstRadio"), 0) << "connecting does not scan";
}

#ifndef _WIN32
// The standard output of `body` run in a child process: a C stream's orientation, once set, stays
// for the life of the process.
template <typename Body>
std::string StandardOutputOfChild(Body body) {
    // The child writes into the pipe as its standard output and the parent collects the bytes
    // until the end of the stream.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        // The scan's own lines are dropped here, so that they do not mix with the test program's
        // error output.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        // Reopening clears the orientation that this test program's own output gave the stream.
        if (std::freopen("/dev/stdout", "w", stdout) == nullptr) {
            _exit(2);
        }
        body();
        // _exit does not flush C streams, so buffered output has to be written first. A normal
        // exit would instead run the exit handlers and flush the buffers that the child inherited
        // from the test program.
        std::fflush(stdout);
        _exit(0);
    }
    // While the parent holds a write end open, read never reports the end of the stream and the
    // loop below would not finish.
    close(pipeEnds[1]);
    std::string out;
    char chunk[256];
    for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) {
        out.append(chunk, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    // Waiting comes after reading: a child whose output fills the pipe would block in its write
    // and never exit.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return out;
}

TEST_F(DeviceQueryExports, HostThatPrintedWideTextFirstStillGetsEveryLine) {
    // Printing through std::wcout makes the C stream wide-oriented, and byte output to such a
    // stream is dropped without an error.
    const std::string out = StandardOutputOfChild([] {
        std::wcout << L"host before" << std::endl;
        SearchBluetoothDevices();
        ConnectDevice(u"00:1A:7D:0A:0B:0C");
        std::wcout << L"host after" << std::endl;
    });
    // The order matters as much as the text: the library's lines must land between the two lines
    // the host prints through its wide stream.
    const std::vector<std::string> expected = {
        "host before", test::kListingStart, test::ListingCountLine(0),
        test::kConnectBefore + "00:1A:7D:0A:0B:0C", "host after"};
    EXPECT_EQ(SplitLines(out), expected);
}
#endif

#ifdef _WIN32
// A file's bytes when the host writes "host-before", the library announces "AB" and the host
// writes "host-after", stdout redirected to that file in `mode` all along.
std::string FileWrittenInMode(int mode) {
    const std::wstring path = L"wide_mode_output.txt";
    // Text still in the buffer belongs to the old target and must go out before descriptor 1 is
    // switched.
    std::fflush(stdout);
    const int saved = _dup(1);
    const int file = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
    _dup2(file, 1);
    _close(file);
    // The file is opened in binary mode and takes the mode under test only here, on the descriptor
    // that stdout writes to.
    _setmode(1, mode);
    // A stream in one of the Unicode modes does not accept the byte printing functions, so the
    // host prints with fwprintf there; %hs takes the same narrow text.
    const bool wide = mode != _O_TEXT && mode != _O_BINARY;
    auto host = [&](const char* text) {
        if (wide) {
            std::fwprintf(stdout, L"%hs\n", text);
        } else {
            std::fprintf(stdout, "%s\n", text);
        }
    };
    host("host-before");
    ConnectDevice(L"AB");
    host("host-after");
    // Has to come before descriptor 1 is put back, or the host's last line would end up on the
    // original output.
    std::fflush(stdout);
    _dup2(saved, 1);
    _close(saved);
    std::string bytes;
    if (FILE* written = _wfopen(path.c_str(), L"rb")) {
        char chunk[256];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, written)) > 0;) {
            bytes.append(chunk, got);
        }
        std::fclose(written);
    }
    _wremove(path.c_str());
    return bytes;
}

// Writes each unit with its low byte first: 'A' (0x0041) becomes the bytes 41 00.
std::string Utf16LittleEndian(const std::u16string& text) {
    std::string bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

TEST_F(DeviceQueryExports, ConnectionLineTakesTheEncodingOfTheHostsStdoutMode) {
    // Hosts that print Unicode with wprintf switch stdout to a wide mode; a file must then hold
    // one encoding throughout, and the host's mode must be the same after the call.
    struct Case {
        const char* name;
        int mode;
        std::string expected;
    };
    // The "\r\n" comes from the C runtime, which turns each "\n" into it in every mode of the
    // table except binary. The expected bytes begin with the host's text, with no byte order mark.
    const std::u16string lines = u"host-before\r\n尝试连接到设备: AB\r\nhost-after\r\n";
    const Case cases[] = {
        {"UTF-16", _O_U16TEXT, Utf16LittleEndian(lines)},
        {"wide", _O_WTEXT, Utf16LittleEndian(lines)},
        {"UTF-8", _O_U8TEXT, "host-before\r\n尝试连接到设备: AB\r\nhost-after\r\n"},
        {"text", _O_TEXT, "host-before\r\n尝试连接到设备: AB\r\nhost-after\r\n"},
        // A wide stream in binary mode ends its lines with LF as well.
        {"binary", _O_BINARY, "host-before\n尝试连接到设备: AB\nhost-after\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileWrittenInMode(c.mode), c.expected) << c.name;
    }
}
#else
TEST_F(DeviceQueryExports, HostThatReplacedTheWideStreamsBufferGetsTheLines) {
    // A host that collects its output in a std::wstringbuf reads nothing from descriptor 1.
    std::wstringbuf collected;
    // rdbuf returns the buffer it replaces, which is needed to undo the change.
    std::wstreambuf* const standard = std::wcout.rdbuf(&collected);
    const Console console = Capture([] {
        SearchBluetoothDevices();
        ConnectDevice(u"张伟 😀");
    });
    // Must happen before `collected` is destroyed, or std::wcout would be left with a dangling
    // buffer.
    std::wcout.rdbuf(standard);
    // The emoji goes in as two UTF-16 units; where wchar_t has 32 bits it is a single unit in this
    // literal, so the library has to join the pair.
    EXPECT_EQ(collected.str(),
              L"开始搜索蓝牙设备...\n找到 0 个蓝牙设备:\n尝试连接到设备: 张伟 😀\n");
    EXPECT_TRUE(console.out.empty());
    EXPECT_TRUE(std::wcout.good());
}
#endif

// Every export that reports devices reads the one cache lifetime: each is served from the cache
// inside it and scans again once it has passed.
TEST_F(DeviceQueryExports, EveryDeviceExportKeepsTheOneCacheLifetime) {
    using namespace std::chrono_literals;
    // Short enough to sleep through once per export, long enough for a call to fit inside it as a
    // rule.
    constexpr auto kLifetime = 300ms;
    // The lambdas in the table capture nothing, so each converts to the plain function pointer
    // held here.
    struct Export {
        const char* name;
        void (*call)();
    };
    const Export exports[] = {
        {"GetDeviceCount", [] { GetDeviceCount(); }},
        {"GetDeviceInfo",
         [] {
             vireo_char name[8];
             vireo_char address[8];
             bool paired = false;
             GetDeviceInfo(0, name, 8, address, 8, &paired);
         }},
        {"SearchBluetoothDevices", [] { SearchBluetoothDevices(); }},
        {"GetDevicesJSON", [] { GetDevicesJSON(); }},
    };
    LoadScenario(kThreeDevices);
    ScanSettings settings;
    settings.cacheLifetime = kLifetime;
    SetScanSettings(settings);
    for (const Export& e : exports) {
        // Without this the previous export's scan could still answer the call below, and the two
        // clock readings would not enclose the start of the lifetime.
        ForgetScanCache();
        const auto beforeScan = std::chrono::steady_clock::now();
        Capture([] { GetDeviceCount(); });
        // The lifetime starts somewhere between the two readings. If the scan ran from 0 to 40 ms,
        // the cache ends between 300 and 340 ms: a hit is certain only before 300, counted from
        // beforeScan, and a new scan only from 340, counted from afterScan.
        const auto afterScan = std::chrono::steady_clock::now();
        const int searches = SimCallCount("BluetoothFindFirstDevice");
        Capture(e.call);
        // Only a call that certainly read the clock inside the lifetime proves the hit.
        if (std::chrono::steady_clock::now() - beforeScan < kLifetime) {
            EXPECT_EQ(SimCallCount("BluetoothFindFirstDevice"), searches)
                << e.name << " inside the lifetime";
        }
        test::SleepUntil(afterScan + kLifetime);
        Capture(e.call);
        // With one radio a scan makes two device searches, so exactly one new scan adds 2;
        // scanning twice would add 4.
        EXPECT_EQ(SimCallCount("BluetoothFindFirstDevice"), searches + 2)
            << e.name << " after the lifetime: the known-devices search and the inquiry again";
    }
}

}  // namespace
}  // namespace vireo
