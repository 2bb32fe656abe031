/*
 * Checks the path from a device list and the local radios to the JSON text the library exports.
 * The first tests feed strings straight to the escaping and the UTF-16 conversion, the next build
 * documents from hand-made devices and simulated radios, and the last drive the exported calls
 * with their shared buffer and scan cache. Documents are compared with literal text and also
 * parsed back by ExpectDocumentDescribes, so the two checks guard each other. The simulator's
 * scenario, call log, counters and faults are state that the steps of a test share, so a scenario
 * is loaded or reset before the calls whose number or order is asserted.
 */
#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "document_members.h"
#include "export/json_document.h"
#include "export/json_escape.h"
#include "export/local_adapters.h"
#include "export/wide_to_utf8.h"
#include "inventory/scan_coordinator.h"
#include "platform/sim/sim_control.h"
#include "platform/utf16_to_utf8.h"
#include "schema_check.h"
#include "sim_session.h"
#include "vireo.h"

namespace vireo {
namespace {

using test::CallLog;
using test::CallsOf;
using test::LoadScenario;
using test::Utf8;

// ---- escaping and conversion ----

TEST(JsonEscape, EscapesQuotesBackslashesAndEveryControlByteAndNothingElse) {
    struct Case {
        const char* what;
        std::string input;
        std::string expected;
    };
    // A NUL byte has to come from std::string(1, '\0'), because building a string from a literal
    // stops at the first NUL. In the mixed row the literal is split after \x01, since a hex escape
    // takes as many hex digits as follow and "\x01e" would be the single byte 0x1E. In the
    // word-edge row the quotation mark is byte 7 and the backslash byte 15, the last bytes of the
    // first two eight-byte words, while NUL and 0x1F are bytes 16 and 20, in the short rest after
    // them.
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"NUL", std::string(1, '\0'), "\\u0000"},
        {"0x01", "\x01", "\\u0001"},
        {"0x0B with a lower-case digit", "\x0B", "\\u000b"},
        {"0x1B", "\x1B", "\\u001b"},
        {"0x1F", "\x1F", "\\u001f"},
        {"backspace", "\b", "\\b"},
        {"form feed", "\f", "\\f"},
        {"line feed", "\n", "\\n"},
        {"carriage return", "\r", "\\r"},
        {"tab", "\t", "\\t"},
        {"quotation mark", "\"", "\\\""},
        {"backslash", "\\", "\\\\"},
        {"solidus", "/", "/"},
        {"space", " ", " "},
        {"0x7F", "\x7F", "\x7F"},
        {"two-byte character", "\xC3\xA9", "\xC3\xA9"},
        {"bytes that are not UTF-8", "\xFF\x80\xC0", "\xFF\x80\xC0"},
        {"mixed",
         "a\"b\\c\td\x01"
         "e/",
         "a\\\"b\\\\c\\td\\u0001e/"},
        // Long texts are scanned eight bytes at a time: escapes at the edges of those words, and
        // words whose bytes are all above 0x7F.
        {"escapes at word edges", "0123456\"89abcde\\" + std::string(1, '\0') + "xyz\x1f",
         "0123456\\\"89abcde\\\\\\u0000xyz\\u001f"},
        {"long plain text", std::string(40, 'x'), std::string(40, 'x')},
        {"multi-byte characters around a quotation mark",
         "\xE8\x93\x9D\xE7\x89\x99\xE8\x80\xB3\"\xE6\x9C\xBA\xF0\x9F\x8E\xA7",
         "\xE8\x93\x9D\xE7\x89\x99\xE8\x80\xB3\\\"\xE6\x9C\xBA\xF0\x9F\x8E\xA7"},
    };
    // The row's label goes into the failure message, as the compared texts may hold unprintable
    // bytes; EXPECT lets the remaining rows run after a mismatch.
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeJsonString(c.input), c.expected) << c.what;
    }
}

using Utf8Conversion = test::SimulatedPlatformTest;

TEST_F(Utf8Conversion, ConvertsEveryCodePointAndReplacesUnpairedSurrogates) {
    struct Case {
        const char* what;
        std::u16string input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"empty", u"", ""},
        {"ASCII", u"Pixel Buds", "Pixel Buds"},
        {"embedded NUL", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {"e with acute accent", u"\u00E9", "\xC3\xA9"},
        {"CJK", u"\u84DD\u7259", "\xE8\x93\x9D\xE7\x89\x99"},
        {"surrogate pair", u"\U0001F3A7", "\xF0\x9F\x8E\xA7"},
        {"lone high surrogate", u"\xD800", "\xEF\xBF\xBD"},
        {"lone low surrogate", u"\xDC00", "\xEF\xBF\xBD"},
        {"high surrogate before a letter", u"\xD83Dx", "\xEF\xBF\xBDx"},
        {"high surrogate at the end", u"ok\xD83D", "ok\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WideToUtf8(c.input), c.expected) << c.what;
    }
}

// The call shape and the fault cases need the simulator's converter; on Windows the system's
// own converter answers and the log does not see it.
bool ConverterIsSimulated() {
    // The probe converts one character and compares the number of logged calls before and after,
    // since earlier calls may already be in the log. It needs the call log switched on, and on the
    // simulator it leaves its own calls behind, so a test that counts calls or names a failing
    // occurrence must reset or load a scenario after asking.
    const int before = static_cast<int>(CallsOf("WideCharToMultiByte").size());
    WideToUtf8(u"x");
    return static_cast<int>(CallsOf("WideCharToMultiByte").size()) > before;
}

TEST_F(Utf8Conversion, AsksForTheSizeThenConvertsWithFlagsZeroAndNoDefaultCharacter) {
    if (!ConverterIsSimulated()) {
        GTEST_SKIP() << "the platform's own converter is not logged";
    }
    // Drops the calls that the ConverterIsSimulated probe has just logged; otherwise the check for
    // no calls on an empty text would fail.
    SimReset();
    EXPECT_EQ(WideToUtf8(u""), "");
    EXPECT_TRUE(CallsOf("WideCharToMultiByte").empty()) << "an empty text needs no call";

    // Four UTF-16 units go in and five bytes come out, three ASCII letters and two bytes for the
    // accented one, so the input length and the output size cannot be mistaken for each other in
    // the checks below.
    EXPECT_EQ(WideToUtf8(u"Caf\u00E9"), "Caf\xC3\xA9");
    const auto calls = CallsOf("WideCharToMultiByte");
    // The calls are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(calls.size(), 2u);
    // Both calls must describe the same text in the same way, or the size from the first would not
    // fit the second. 65001 is the UTF-8 code page, for which Windows rejects the two
    // default-character arguments unless they are null.
    for (const auto& call : calls) {
        EXPECT_EQ(call["codePage"], 65001);
        EXPECT_EQ(call["flags"], 0);
        EXPECT_EQ(call["wideLength"], 4) << "the terminator is not passed";
        EXPECT_EQ(call["defaultChar"], false);
        EXPECT_EQ(call["usedDefaultChar"], false);
    }
    EXPECT_EQ(calls[0]["narrowSize"], 0) << "the first call asks for the size";
    EXPECT_EQ(calls[1]["narrowSize"], 5) << "the second call gets exactly that size";
}

TEST_F(Utf8Conversion, AFailedSizeQueryOrConversionGivesAnEmptyText) {
    if (!ConverterIsSimulated()) {
        GTEST_SKIP() << "faults cannot be injected into the platform's own converter";
    }
    // Occurrence 1 is the size query and occurrence 2 the conversion of the first text. Loading
    // the scenario starts the count afresh, so neither the probe's calls nor those of the previous
    // round shift it. The fault fires once, which is why the second conversion in the same round
    // succeeds.
    for (int occurrence : {1, 2}) {
        LoadScenario(R"({"faults": [{"call": "WideCharToMultiByte", "occurrence": )" +
                     std::to_string(occurrence) + R"(, "error": 87}]})");
        EXPECT_EQ(WideToUtf8(u"Headset"), "") << "failing call " << occurrence;
        EXPECT_EQ(WideToUtf8(u"Headset"), "Headset") << "the next text converts again";
    }
}

TEST_F(Utf8Conversion, ConvertsWithTheCallLogOffAndAFaultArmedAfterwardsStillFires) {
    if (!ConverterIsSimulated()) {
        GTEST_SKIP() << "faults cannot be injected into the platform's own converter";
    }
    // With nothing watching it the simulated converter answers on a path of its own; arming a
    // failure must bring it back under the simulator's control.
    SimSetCallLog(0);
    // This conversion has to come before the fault is armed, because it is the one that runs with
    // nothing watching the converter.
    EXPECT_EQ(WideToUtf8(u"Caf\u00E9 \U0001F3A7"), "Caf\xC3\xA9 \xF0\x9F\x8E\xA7");
    // The 1 counts from this point, not from the start of the test: the probe and the text above
    // have already used the converter, and still the next call, the size query for "Headset", is
    // the one that fails.
    SimFailNthCallOf("WideCharToMultiByte", 1, 87);
    EXPECT_EQ(WideToUtf8(u"Headset"), "");
    EXPECT_EQ(WideToUtf8(u"Headset"), "Headset");
    SimSetCallLog(1);
}

TEST(Utf16ToUtf8, WritesIntoABufferOnlyWhatFits) {
    struct Case {
        const char* what;
        std::u16string input;
        std::string expected;
    };
    // No row may be empty, since the loop below also tries a buffer of one byte less than the
    // expected size, and 0 - 1 would wrap to a huge length. In "pair across groups" the three
    // letters fill units 0 to 2, so the pair takes units 3 and 4, the end of the first group of
    // four and the start of the second.
    const std::vector<Case> cases = {
        {"ASCII", u"Pixel", "Pixel"},
        {"CJK", u"\u84DD\u7259", "\xE8\x93\x9D\xE7\x89\x99"},
        {"surrogate pair", u"\U0001F3A7", "\xF0\x9F\x8E\xA7"},
        {"lone low surrogate", u"a\xDC00", "a\xEF\xBF\xBD"},
        // ASCII goes four units at a time: a run of any length, with the other units before,
        // inside and after such groups, and a pair that straddles two of them.
        {"nine ASCII", u"Keyboards", "Keyboards"},
        {"accent fourth", u"abc\u00E9xyzwv", "abc\xC3\xA9xyzwv"},
        {"accent fifth", u"abcd\u00E9xyzw", "abcd\xC3\xA9xyzw"},
        {"pair across groups", u"abc\U0001F3A7wxyz", "abc\xF0\x9F\x8E\xA7wxyz"},
        {"pair first", u"\U0001F3A7wxyz", "\xF0\x9F\x8E\xA7wxyz"},
        {"CJK between runs", u"Buds \u84DD 12345678", "Buds \xE8\x93\x9D 12345678"},
    };
    // Checks three things for each row: the counted size is the exact number of bytes, a buffer of
    // just that size is enough (so no room for a terminator is asked for), and a buffer one byte
    // shorter gives 0 instead of a partial length. For U+1F3A7 these are size 4, result 4 with
    // four bytes, and result 0 with three.
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16ToUtf8Size(c.input), c.expected.size()) << c.what;
        std::string exact(c.expected.size(), '\0');
        EXPECT_EQ(Utf16ToUtf8Into(c.input, exact.data(), exact.size()), c.expected.size())
            << c.what;
        EXPECT_EQ(exact, c.expected) << c.what;
        std::string shorter(c.expected.size() - 1, '\0');
        EXPECT_EQ(Utf16ToUtf8Into(c.input, shorter.data(), shorter.size()), 0u)
            << c.what << ": one byte short";
    }
}

// ---- the document ----

struct ExpectedAdapter {
    std::string name;  // UTF-8
    // Compared with the parsed value, so it is given as plain text, without JSON escapes.
    std::string address;
};

// Builds a device whose fields are all set, so that a test changes just the ones it is about. The
// paired and connected flags differ, which makes a document that swaps them fail, and the class of
// device is non-zero although the document must leave it out.
BluetoothDeviceInfo Device(std::u16string address, std::u16string name = u"Headset",
                           std::int32_t rssi = -65) {
    BluetoothDeviceInfo device;
    device.name = std::move(name);
    device.address = std::move(address);
    device.paired = true;
    device.connected = false;
    device.remembered = true;
    device.classOfDevice = 0x240404;
    device.deviceType = u"Audio";
    device.rssi = rssi;
    device.manufacturer = u"Unknown";
    return device;
}

// Parses the document and checks every member of every object against what was put in, so a
// byte-for-byte expectation that is itself wrong JSON cannot pass unnoticed.
// The member names of each object, in the order the document writes them.
std::vector<std::vector<std::string>> MembersOfEachObject(const std::string& document) {
    std::vector<std::vector<std::string>> members;
    // Needs ordered_json: plain nlohmann::json keeps its keys sorted, which would lose the order
    // in which the document wrote them. The result has one list per array element at the same
    // index as in the parsed array. Text that is not JSON throws here, so the caller parses it
    // under ASSERT_NO_THROW first.
    for (const auto& object : nlohmann::ordered_json::parse(document)) {
        members.emplace_back();
        for (const auto& [name, value] : object.items()) {
            members.back().push_back(name);
        }
    }
    return members;
}

// Compares the parsed document with the devices and adapters it was made from: devices first, in
// list order and without the all-zero addresses, then the adapters. Adapter i is therefore element
// written.size() + i. An ASSERT that fails in here leaves this helper but not the test that called
// it.
void ExpectDocumentDescribes(const std::string& document, const DeviceList& devices,
                             const std::vector<ExpectedAdapter>& adapters) {
    test::KeepForSchemaCheck(document);
    nlohmann::json parsed;
    ASSERT_NO_THROW(parsed = nlohmann::json::parse(document)) << document;
    ASSERT_TRUE(parsed.is_array());
    const auto members = MembersOfEachObject(document);
    // The member lists are function-local statics, so they are fetched on the first call and
    // reused by later ones.
    static const std::vector<std::string> kDeviceMembers = test::DocumentMembers("device");
    static const std::vector<std::string> kAdapterMembers = test::DocumentMembers("adapter");
    std::vector<BluetoothDeviceInfo> written;
    // Applies the document's own rule for leaving devices out, so that index i in `written` and
    // index i in the parsed array mean the same device. The comparison is with the exact text; an
    // empty address stays in.
    for (const auto& device : devices) {
        if (device.address != u"00:00:00:00:00:00") {
            written.push_back(RecordOf(device));
        }
    }
    // Has to be an ASSERT, because the loops below index the parsed array and `members` by these
    // counts and would run past the end of `members` if the document were short.
    ASSERT_EQ(parsed.size(), written.size() + adapters.size()) << document;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const auto& object = parsed[i];
        const BluetoothDeviceInfo& device = written[i];
        // The members, in order, are those the schema lists; the values are checked below.
        EXPECT_EQ(members[i], kDeviceMembers) << "device " << i;
        EXPECT_EQ(object.value("name", ""), device.name.empty() ? "unknown" : Utf8(device.name));
        EXPECT_EQ(object.value("address", ""), Utf8(device.address));
        // The fallback is the opposite of the expected flag, so a missing member fails the check
        // whether the flag is true or false.
        EXPECT_EQ(object.value("paired", !device.paired), device.paired);
        EXPECT_EQ(object.value("connected", !device.connected), device.connected);
        EXPECT_EQ(object.value("remembered", !device.remembered), device.remembered);
        EXPECT_EQ(object.value("deviceType", ""), Utf8(device.deviceType));
        // The type is checked before the number is read, because get() would also convert a
        // floating-point value such as -65.0 and hide that it was not written as an integer.
        ASSERT_TRUE(object["rssi"].is_number_integer());
        EXPECT_EQ(object["rssi"].get<std::int64_t>(), device.rssi);
        EXPECT_EQ(object.value("manufacturer", ""), Utf8(device.manufacturer));
        // The marker belongs to adapter objects alone, which is how a reader of the document tells
        // the two kinds apart; the class of device is held in the record but not exported.
        EXPECT_FALSE(object.contains("isLocalAdapter"));
        EXPECT_FALSE(object.contains("classOfDevice"));
    }
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        const auto& object = parsed[written.size() + i];
        EXPECT_EQ(members[written.size() + i], kAdapterMembers) << "adapter " << i;
        // The fallback is "?" and not an empty text because an adapter may have an empty name,
        // unlike a device, and a missing member must not look like one. The other fallbacks below
        // likewise differ from the value expected, for example -1 against an rssi of 0.
        EXPECT_EQ(object.value("name", "?"), adapters[i].name);
        EXPECT_EQ(object.value("address", ""), adapters[i].address);
        EXPECT_EQ(object.value("paired", false), true);
        EXPECT_EQ(object.value("connected", false), true);
        EXPECT_EQ(object.value("remembered", false), true);
        EXPECT_EQ(object.value("deviceType", ""), "Local Adapter");
        EXPECT_EQ(object.value("rssi", -1), 0);
        EXPECT_EQ(object.value("manufacturer", ""), "Local");
        EXPECT_EQ(object.value("isLocalAdapter", false), true);
    }
}

// The document as the export makes it: the adapters read from the simulated radios.
std::string DocumentOf(const DeviceList& devices) {
    // Reads the radios afresh on each call, so calling this twice in a test also doubles the radio
    // calls in the log.
    std::string document = BuildDevicesJson(devices, ReadLocalAdapters());
    test::KeepForSchemaCheck(document);
    return document;
}

// Gives the exact text of one adapter object. The name is pasted in as it stands, so the caller
// must pass it already escaped, whereas ExpectedAdapter takes the plain name.
std::string AdapterObject(const std::string& name, const std::string& address) {
    return R"({"name":")" + name + R"(","address":")" + address +
           R"(","paired":true,"connected":true,"remembered":true,"deviceType":"Local Adapter",)"
           R"("rssi":0,"manufacturer":"Local","isLocalAdapter":true})";
}

// Every radio handle is closed on every path; the fixture checks that none is left open.
using DevicesJsonDocument = test::SimulatedPlatformTest;

// With no scenario loaded the simulated machine has no radio, so the search for the first one
// fails and yields neither a search handle nor a radio handle to close.
TEST_F(DevicesJsonDocument, NoDevicesAndNoRadioIsTheEmptyArray) {
    const std::string document = DocumentOf({});
    EXPECT_EQ(document, "[]");
    ExpectDocumentDescribes(document, {}, {});
    EXPECT_TRUE(CallsOf("BluetoothFindRadioClose").empty()) << "no search to close";
    EXPECT_TRUE(CallsOf("CloseHandle").empty());
}

TEST_F(DevicesJsonDocument, OneReadableRadioAloneIsOneAdapterObjectWithoutComma) {
    LoadScenario(R"({"radios": [{"address": "00:1A:7D:DA:71:13", "name": "Desk radio"}]})");
    const std::string document = DocumentOf({});
    EXPECT_EQ(document, "[" + AdapterObject("Desk radio", "00:1A:7D:DA:71:13") + "]");
    ExpectDocumentDescribes(document, {}, {{"Desk radio", "00:1A:7D:DA:71:13"}});
}

TEST_F(DevicesJsonDocument, DevicesWithTheAllZeroAddressAreLeftOut) {
    const DeviceList zeros = {Device(u"00:00:00:00:00:00", u"A"),
                              Device(u"00:00:00:00:00:00", u"B")};
    EXPECT_EQ(DocumentOf(zeros), "[]");
    ExpectDocumentDescribes(DocumentOf(zeros), zeros, {});

    // With a radio added, the adapter is the first object written although two devices come before
    // it in the list. A comma chosen by position in the list, and not by what has been written,
    // would show up here.
    LoadScenario(R"({"radios": [{"address": "0A:0B:0C:0D:0E:0F", "name": "R"}]})");
    const std::string document = DocumentOf(zeros);
    EXPECT_EQ(document, "[" + AdapterObject("R", "0A:0B:0C:0D:0E:0F") + "]");
    ExpectDocumentDescribes(document, zeros, {{"R", "0A:0B:0C:0D:0E:0F"}});
}

TEST_F(DevicesJsonDocument, OnlyTheExactAllZeroTextIsSkipped) {
    // An empty address, a shorter run of zeros and a longer text that starts with the all-zero
    // text are devices like any other.
    const DeviceList devices = {Device(u""), Device(u"00:00:00:00:00"),
                                Device(u"00:00:00:00:00:00"), Device(u"00:00:00:00:00:00 ")};
    const std::string document = DocumentOf(devices);
    ExpectDocumentDescribes(document, devices, {});
    // Four devices go in and one matches the all-zero text exactly, which leaves three; the
    // trailing space is enough to keep the last one.
    EXPECT_EQ(nlohmann::json::parse(document).size(), 3u);
}

TEST_F(DevicesJsonDocument, UnreadableFirstRadioIsSkippedWithoutAStrayComma) {
    LoadScenario(R"({"radios": [{"address": "00:00:00:00:00:01", "name": "Broken", "infoError": 5},
                                {"address": "00:00:00:00:00:02", "name": "Good"}]})");
    // The comma must depend on whether an object has been written already: the good radio is the
    // second one found but the first one listed.
    const std::string document = DocumentOf({});
    EXPECT_EQ(document, "[" + AdapterObject("Good", "00:00:00:00:00:02") + "]");
    ExpectDocumentDescribes(document, {}, {{"Good", "00:00:00:00:00:02"}});
    EXPECT_EQ(CallsOf("CloseHandle").size(), 2u) << "the unreadable radio is closed too";
}

TEST_F(DevicesJsonDocument, DevicesThenAdaptersWithOneCommaBetweenNeighbours) {
    LoadScenario(R"({"radios": [{"address": "11:22:33:44:55:66", "name": "First"},
                                {"address": "00:00:00:00:00:01", "infoError": 1167},
                                {"address": "AA:BB:CC:DD:EE:FF", "name": "Third"}]})");
    // Three devices and three radios go in, and the zero address and the unreadable radio drop
    // out. The four objects left need three commas, one of them where the devices end and the
    // adapters begin, and the gap in the middle of the radios must not add another.
    const DeviceList devices = {Device(u"00:00:00:00:00:00", u"Zero"),
                                Device(u"00:03:93:00:00:01", u"Keyboard", -40),
                                Device(u"00:1F:20:00:00:02", u"Mouse", -89)};
    const std::string document = DocumentOf(devices);
    const std::string expected =
        R"([{"name":"Keyboard","address":"00:03:93:00:00:01","paired":true,"connected":false,)"
        R"("remembered":true,"deviceType":"Audio","rssi":-40,"manufacturer":"Unknown"},)"
        R"({"name":"Mouse","address":"00:1F:20:00:00:02","paired":true,"connected":false,)"
        R"("remembered":true,"deviceType":"Audio","rssi":-89,"manufacturer":"Unknown"},)" +
        AdapterObject("First", "11:22:33:44:55:66") + "," +
        AdapterObject("Third", "AA:BB:CC:DD:EE:FF") + "]";
    EXPECT_EQ(document, expected);
    ExpectDocumentDescribes(document, devices,
                            {{"First", "11:22:33:44:55:66"}, {"Third", "AA:BB:CC:DD:EE:FF"}});
}

TEST_F(DevicesJsonDocument, FlagsAndNumbersAreWrittenBare) {
    // The three devices cover zero and both ends of the 32-bit range. INT32_MIN is the longest
    // number that can be written, eleven characters with its sign, and has no positive counterpart
    // in 32 bits, so a writer that simply negates it would go wrong.
    BluetoothDeviceInfo quiet = Device(u"00:00:00:00:00:01", u"Quiet", 0);
    quiet.paired = quiet.connected = quiet.remembered = false;
    BluetoothDeviceInfo loud = Device(u"00:00:00:00:00:02", u"Loud", INT32_MIN);
    loud.paired = loud.connected = loud.remembered = true;
    BluetoothDeviceInfo strong = Device(u"00:00:00:00:00:03", u"Strong", INT32_MAX);
    const DeviceList devices = {quiet, loud, strong};
    const std::string document = DocumentOf(devices);
    EXPECT_EQ(document,
              R"([{"name":"Quiet","address":"00:00:00:00:00:01","paired":false,)"
              R"("connected":false,"remembered":false,"deviceType":"Audio","rssi":0,)"
              R"("manufacturer":"Unknown"},)"
              R"({"name":"Loud","address":"00:00:00:00:00:02","paired":true,"connected":true,)"
              R"("remembered":true,"deviceType":"Audio","rssi":-2147483648,)"
              R"("manufacturer":"Unknown"},)"
              R"({"name":"Strong","address":"00:00:00:00:00:03","paired":true,)"
              R"("connected":false,"remembered":true,"deviceType":"Audio","rssi":2147483647,)"
              R"("manufacturer":"Unknown"}])");
    ExpectDocumentDescribes(document, devices, {});
}

TEST_F(DevicesJsonDocument, EmptyDeviceNameIsUnknownButEmptyAdapterNameStaysEmpty) {
    LoadScenario(R"({"radios": [{"address": "00:00:00:00:00:09", "name": ""}]})");
    BluetoothDeviceInfo nameless = Device(u"00:00:00:00:00:01", u"");
    nameless.deviceType = u"";
    nameless.manufacturer = u"";
    const DeviceList devices = {nameless};
    const std::string document = DocumentOf(devices);
    EXPECT_EQ(document, R"([{"name":"unknown","address":"00:00:00:00:00:01","paired":true,)"
                        R"("connected":false,"remembered":true,"deviceType":"","rssi":-65,)"
                        R"("manufacturer":""},)" +
                            AdapterObject("", "00:00:00:00:00:09") + "]");
    ExpectDocumentDescribes(document, devices, {{"", "00:00:00:00:00:09"}});
}

TEST_F(DevicesJsonDocument, NamesWithQuotesBackslashesAndControlBytesAreEscaped) {
    // The scenario is itself JSON, so its escapes are undone when it is loaded: the radio's real
    // name holds two quotation marks, a backslash and a line feed. The document has to escape them
    // again.
    LoadScenario(R"({"radios": [{"address": "00:00:00:00:00:09", "name": "Lab \"B\"\\\n"}]})");
    BluetoothDeviceInfo device = Device(u"00:00:00:00:00:01", u"My \"Buds\"\\\t\x01\x1F/");
    device.deviceType = u"Type\r";
    device.manufacturer = u"Maker\b\f";
    const DeviceList devices = {device};
    const std::string document = DocumentOf(devices);
    EXPECT_EQ(document,
              R"([{"name":"My \"Buds\"\\\t\u0001\u001f/","address":"00:00:00:00:00:01",)"
              R"("paired":true,"connected":false,"remembered":true,"deviceType":"Type\r",)"
              R"("rssi":-65,"manufacturer":"Maker\b\f"},)" +
                  AdapterObject(R"(Lab \"B\"\\\n)", "00:00:00:00:00:09") + "]");
    // Here the adapter name is given unescaped, since the parser has already turned the escapes
    // back into characters; the comparison above used the escaped form.
    ExpectDocumentDescribes(document, devices, {{"Lab \"B\"\\\n", "00:00:00:00:00:09"}});
}

TEST_F(DevicesJsonDocument, NonAsciiNamesAreRawUtf8) {
    LoadScenario(R"({"radios": [{"address": "00:00:00:00:00:09", "name": "蓝牙适配器"}]})");
    const DeviceList devices = {Device(u"00:00:00:00:00:01", u"Caf\u00E9 \U0001F3A7"),
                                Device(u"00:00:00:00:00:02", u"bad \xD800 half")};
    const std::string document = DocumentOf(devices);
    EXPECT_EQ(document,
              "[{\"name\":\"Caf\xC3\xA9 \xF0\x9F\x8E\xA7\",\"address\":\"00:00:00:00:00:01\","
              "\"paired\":true,\"connected\":false,\"remembered\":true,\"deviceType\":\"Audio\","
              "\"rssi\":-65,\"manufacturer\":\"Unknown\"},"
              "{\"name\":\"bad \xEF\xBF\xBD half\",\"address\":\"00:00:00:00:00:02\","
              "\"paired\":true,\"connected\":false,\"remembered\":true,\"deviceType\":\"Audio\","
              "\"rssi\":-65,\"manufacturer\":\"Unknown\"}," +
                  AdapterObject("\xE8\x93\x9D\xE7\x89\x99\xE9\x80\x82\xE9\x85\x8D\xE5\x99\xA8",
                                "00:00:00:00:00:09") +
                  "]");
    // The parser reads the replacement character back, not the lone surrogate.
    const DeviceList asRead = {RecordOf(devices[0]),
                               Device(u"00:00:00:00:00:02", u"bad \uFFFD half")};
    ExpectDocumentDescribes(
        document, asRead,
        {{"\xE8\x93\x9D\xE7\x89\x99\xE9\x80\x82\xE9\x85\x8D\xE5\x99\xA8", "00:00:00:00:00:09"}});
}

TEST_F(DevicesJsonDocument, RadiosAreAskedWithFullStructureSizesAndEveryHandleIsClosed) {
    LoadScenario(R"({"radios": [{"address": "00:00:00:00:00:01", "name": "A"},
                                {"address": "00:00:00:00:00:02", "infoError": 6},
                                {"address": "00:00:00:00:00:03", "name": "C"}]})");
    const std::string document = DocumentOf({});
    ExpectDocumentDescribes(document, {}, {{"A", "00:00:00:00:00:01"}, {"C", "00:00:00:00:00:03"}});
    // One search serves the whole walk. Its parameter structure holds a single 32-bit size field,
    // hence 4.
    const auto first = CallsOf("BluetoothFindFirstRadio");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["dwSize"], 4);
    const auto infos = CallsOf("BluetoothGetRadioInfo");
    ASSERT_EQ(infos.size(), 3u);
    // 520 is the size of the Windows radio record: a 4-byte size field, 4 bytes of padding, an
    // 8-byte address, 248 two-byte name characters (496) and 8 bytes for the class and version
    // fields. A wrong size would make the call fail on Windows.
    for (const auto& info : infos) {
        EXPECT_EQ(info["dwSize"], 520);
        EXPECT_EQ(info["zeroOutsideSize"], true) << "every other byte zero, padding included";
    }
    // Three radio handles were opened, the unreadable one included. Of the three next-radio calls,
    // two reach the second and third radio and the last one fails, which ends the walk.
    EXPECT_EQ(CallsOf("CloseHandle").size(), 3u);
    EXPECT_EQ(CallsOf("BluetoothFindNextRadio").size(), 3u) << "enumerated until it fails";
    EXPECT_EQ(CallsOf("BluetoothFindRadioClose").size(), 1u);
}

TEST_F(DevicesJsonDocument, FailingRadioSearchesLeaveTheDevicesAndCloseWhatWasOpened) {
    const DeviceList devices = {Device(u"00:00:00:00:00:01")};
    // The first search fails: devices only, nothing to close.
    LoadScenario(R"({"radios": [{"address": "00:00:00:00:00:09", "name": "R"}],
                     "faults": [{"call": "BluetoothFindFirstRadio", "error": 1167}]})");
    std::string document = DocumentOf(devices);
    ExpectDocumentDescribes(document, devices, {});
    EXPECT_TRUE(CallsOf("BluetoothFindRadioClose").empty());

    // The next-radio call fails early: the radios seen so far are listed, the search is closed.
    LoadScenario(R"({"radios": [{"address": "00:00:00:00:00:08", "name": "R1"},
                                {"address": "00:00:00:00:00:09", "name": "R2"}],
                     "faults": [{"call": "BluetoothFindNextRadio", "error": 5}]})");
    // A fault without an occurrence hits the first such call, so R1 has been read when the walk
    // stops and R2 is not reached. An error in the middle of the walk ends it like the normal end
    // does: one radio closed and one search closed.
    document = DocumentOf(devices);
    ExpectDocumentDescribes(document, devices, {{"R1", "00:00:00:00:00:08"}});
    EXPECT_EQ(CallsOf("BluetoothFindRadioClose").size(), 1u);
    EXPECT_EQ(CallsOf("CloseHandle").size(), 1u);
}

// Long runs switch the call log off; the radio walk's calls must still be counted and still meet
// the scenario's faults, and a log switched back on must get their details again.
TEST_F(DevicesJsonDocument, WithTheCallLogOffTheRadioCallsAreStillCountedAndStillFail) {
    const DeviceList devices = {Device(u"00:00:00:00:00:01")};
    LoadScenario(R"({"radios": [{"address": "00:00:00:00:00:08", "name": "R1"},
                                {"address": "00:00:00:00:00:09", "name": "R2"},
                                {"address": "00:00:00:00:00:0A", "name": "R3"}],
                     "faults": [{"call": "BluetoothGetRadioInfo", "occurrence": 2, "error": 6},
                                {"call": "BluetoothFindNextRadio", "occurrence": 2, "error": 5}]})");
    // The log goes off after the scenario is loaded and on again before the results are checked.
    // The walk reads R1, moves on to R2, fails to read it (second info call), closes it, and then
    // fails to move on (second next-radio call), so R3 is not reached. That gives one search, two
    // info calls, two handles closed and two next-radio calls.
    SimSetCallLog(0);
    const std::string document = DocumentOf(devices);
    SimSetCallLog(1);
    ExpectDocumentDescribes(document, devices, {{"R1", "00:00:00:00:00:08"}});
    // Nothing was recorded while the log was off, so the numbers below have to come from the
    // simulator's counters and not from CallsOf.
    EXPECT_TRUE(CallLog().empty()) << CallLog().dump();
    EXPECT_EQ(SimCallCount("BluetoothFindFirstRadio"), 1);
    EXPECT_EQ(SimCallCount("BluetoothGetRadioInfo"), 2);
    EXPECT_EQ(SimCallCount("CloseHandle"), 2);
    EXPECT_EQ(SimCallCount("BluetoothFindNextRadio"), 2);
    EXPECT_EQ(SimCallCount("BluetoothFindRadioClose"), 1);

    // A second walk in the same scenario, now logged. The counters run on from the first walk
    // while the log starts here, which is why the log shows one search and the counter says two.
    DocumentOf(devices);
    const auto first = CallsOf("BluetoothFindFirstRadio");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["dwSize"], 4);
    const auto infos = CallsOf("BluetoothGetRadioInfo");
    ASSERT_FALSE(infos.empty());
    EXPECT_EQ(infos[0]["dwSize"], 520);
    EXPECT_EQ(SimCallCount("BluetoothFindFirstRadio"), 2);
}

TEST_F(DevicesJsonDocument, TextsThatCannotBeConvertedAreWrittenEmptyAndNamesAsUnknown) {
    if (!ConverterIsSimulated()) {
        GTEST_SKIP() << "faults cannot be injected into the platform's own converter";
    }
    // Texts are converted in the order name, address, manufacturer, device type, each with a
    // size query and a conversion: the name's size query, the address's conversion and the
    // device type's size query fail.
    LoadScenario(R"({"faults": [{"call": "WideCharToMultiByte", "occurrence": 1, "error": 87},
                                {"call": "WideCharToMultiByte", "occurrence": 3, "error": 87},
                                {"call": "WideCharToMultiByte", "occurrence": 6, "error": 87}]})");
    // A failed size query skips the conversion, and that shifts the numbers: the name uses call 1
    // alone, the address calls 2 and 3, the manufacturer 4 and 5, and the device type call 6. A
    // change in the order of the texts would move the faults to other members.
    const std::string document = DocumentOf({Device(u"00:00:00:00:00:01")});
    EXPECT_EQ(document,
              R"([{"name":"unknown","address":"","paired":true,"connected":false,)"
              R"("remembered":true,"deviceType":"","rssi":-65,"manufacturer":"Unknown"}])");
    // The expected device is what the document can still say: the empty name is checked as
    // "unknown", and the empty address keeps the device in the list, since it is not the all-zero
    // text.
    BluetoothDeviceInfo asWritten = Device(u"", u"");
    asWritten.deviceType = u"";
    ExpectDocumentDescribes(document, {asWritten}, {});
}

TEST_F(DevicesJsonDocument, EachTextIsConvertedWithASizeQueryThenAConversionInItsOrder) {
    if (!ConverterIsSimulated()) {
        GTEST_SKIP() << "the platform's own converter is not logged";
    }
    LoadScenario(R"({"radios": [{"address": "00:00:00:00:00:09", "name": "Desk"}]})");
    BluetoothDeviceInfo device = Device(u"00:00:00:00:00:01", u"Caf\u00E9");
    device.manufacturer = u"Maker";
    device.deviceType = u"Computer";
    // The adapters are read before the reset, so that the log afterwards holds only the
    // conversions made while the document is built. The list outlives the reset, which takes the
    // simulated radios away.
    const std::vector<LocalAdapter> adapters = ReadLocalAdapters();
    SimReset();
    const std::string document = BuildDevicesJson({device}, adapters);
    ExpectDocumentDescribes(document, {device}, {{"Desk", "00:00:00:00:00:09"}});
    // Name, address, manufacturer and device type of the device, then the adapter's name and
    // address: the manufacturer is converted before the device type, as it always was, although
    // it is written after it.
    const std::vector<std::pair<int, int>> expected = {{4, 0}, {4, 5}, {17, 0}, {17, 17},
                                                       {5, 0}, {5, 5}, {8, 0},  {8, 8},
                                                       {4, 0}, {4, 4}, {17, 0}, {17, 17}};
    std::vector<std::pair<int, int>> calls;
    // Pairs the units passed with the buffer size of each call: (4, 0) then (4, 5) is the size
    // query and the conversion of the accented name. "Maker" has 5 units and "Computer" 8, so
    // swapping the manufacturer and the device type would change the sequence.
    for (const auto& call : CallsOf("WideCharToMultiByte")) {
        calls.emplace_back(call["wideLength"].get<int>(), call["narrowSize"].get<int>());
    }
    EXPECT_EQ(calls, expected);
    // Converting in one order and writing in another must not mix up the two texts.
    EXPECT_EQ(nlohmann::json::parse(document)[0]["manufacturer"], "Maker");
}

TEST_F(DevicesJsonDocument, TheDocumentKeepsABlockOfItsOwnSize) {
    LoadScenario(R"({"radios": [{"address": "00:00:00:00:00:09", "name": "Desk"}]})");
    // Plain names, names whose escapes take six bytes a character (more than the block is first
    // sized for, so that it must grow), names the converter makes longer than counted, and
    // devices left out (the block is sized for them too).
    const DeviceList cases[] = {
        {Device(u"00:00:00:00:00:01", u"Headset")},
        {Device(u"00:00:00:00:00:00", u"Left out"), Device(u"00:00:00:00:00:01", u"Headset")},
        {Device(u"00:00:00:00:00:01", std::u16string(300, u'\x01')),
         Device(u"00:00:00:00:00:02", std::u16string(40, u'"'))},
        {Device(u"00:00:00:00:00:01", u"\U0001F3A7\u84DD\u7259\xD800")},
        {},
    };
    for (const DeviceList& devices : cases) {
        // WriteDevicesJson is called directly here because the size and capacity of the block are
        // not visible in the string that DocumentOf returns.
        const DevicesJsonText written = WriteDevicesJson(devices, ReadLocalAdapters());
        const std::string document(written.c_str(), written.size);
        test::KeepForSchemaCheck(document);
        EXPECT_EQ(document, DocumentOf(devices));
        EXPECT_EQ(written.c_str()[written.size], '\0');
        // The one extra byte is for the terminator checked above. However far the block was
        // oversized or had to grow while writing, it must end up at the document's own length.
        EXPECT_EQ(written.capacity, written.size + 1) << document.substr(0, 80);
    }
}

// ---- the export and its buffer ----

DeviceList OneDevice() {
    // Shorter than the list of TwoDevices, so that the tests below can replace a long document
    // with a short one and tell the two apart.
    return {Device(u"00:1A:7D:00:00:01", u"Phone", -50)};
}

DeviceList TwoDevices() {
    return {Device(u"00:03:93:00:00:01", u"Laptop"), Device(u"00:25:56:00:00:02", u"Speaker")};
}

// A source that hands over the list that `List` makes, as the coordinator hands over its cache.
template <DeviceList (*List)()>
void Serve(DeviceListReader read, void* context) {
    // The list is a local that lives until `read` returns, so the reader must finish with it
    // during the call. As `List` is a template argument, each instance is a function of its own
    // with the plain signature a source needs. If `List` throws, the reader is not called at all.
    const DeviceList devices = List();
    read(devices, context);
}

DeviceList ScanThatCannotStartItsTasks() {
    // Thrown while Serve is still making its list, so the export gets no list whatsoever, not even
    // an empty one.
    throw std::runtime_error("resource unavailable");
}

DeviceList ScanWithoutMemory() {
    // std::bad_alloc is not a std::runtime_error, so a handler written for the other failing
    // source alone would let this one through.
    throw std::bad_alloc();
}

constexpr const char* kOneRadio =
    R"({"radios": [{"address": "00:1A:7D:DA:71:13", "name": "Desk radio"}]})";

using DevicesJsonExport = test::SimulatedPlatformTest;

TEST_F(DevicesJsonExport, EachCallReplacesTheDocumentWhole) {
    LoadScenario(kOneRadio);
    const char* first = RefreshDevicesJson(&Serve<TwoDevices>);
    ASSERT_NE(first, nullptr);
    // Copied at once, because the next refresh replaces the text behind the pointer.
    const std::string firstText = first;
    EXPECT_EQ(firstText, DocumentOf(TwoDevices()));
    ExpectDocumentDescribes(firstText, TwoDevices(), {{"Desk radio", "00:1A:7D:DA:71:13"}});

    // A shorter document after a longer one: nothing of the earlier text may remain.
    const char* second = RefreshDevicesJson(&Serve<OneDevice>);
    ASSERT_NE(second, nullptr);
    const std::string secondText = second;
    EXPECT_EQ(secondText, DocumentOf(OneDevice()));
    ExpectDocumentDescribes(secondText, OneDevice(), {{"Desk radio", "00:1A:7D:DA:71:13"}});
}

TEST_F(DevicesJsonExport, AScanThatFailsStillGivesTheAdapters) {
    LoadScenario(kOneRadio);
    // Both kinds of exception must end inside the export and turn into a document without devices;
    // the radios are still read and listed.
    for (DeviceListSource scan : {&Serve<ScanThatCannotStartItsTasks>, &Serve<ScanWithoutMemory>}) {
        const char* document = RefreshDevicesJson(scan);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(std::string(document),
                  "[" + AdapterObject("Desk radio", "00:1A:7D:DA:71:13") + "]");
        ExpectDocumentDescribes(document, {}, {{"Desk radio", "00:1A:7D:DA:71:13"}});
    }
    // The reset takes the radio away, so the failing scan now leaves nothing to list. The result
    // must still be a valid empty array and not a null pointer.
    SimReset();
    const char* document = RefreshDevicesJson(&Serve<ScanThatCannotStartItsTasks>);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(std::string(document), "[]");
    ExpectDocumentDescribes(document, {}, {});
}

TEST_F(DevicesJsonExport, ConcurrentCallersNeverWriteTheBufferAtOnce) {
    LoadScenario(kOneRadio);
    std::vector<std::thread> callers;
    // Eight threads make 25 calls each, 200 in all. At the same i, neighbouring threads ask for
    // different lists, so long and short documents keep replacing each other in the one buffer.
    for (int t = 0; t < 8; ++t) {
        callers.emplace_back([t] {
            for (int i = 0; i < 25; ++i) {
                // The text behind the pointer belongs to the next caller at once, so it is not
                // read here.
                RefreshDevicesJson((t + i) % 2 == 0 ? &Serve<OneDevice> : &Serve<TwoDevices>);
            }
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    // Safe to copy from the pointer only now: the threads are joined, so no other caller can
    // replace the text.
    const std::string last = RefreshDevicesJson(&Serve<TwoDevices>);
    ExpectDocumentDescribes(last, TwoDevices(), {{"Desk radio", "00:1A:7D:DA:71:13"}});
}

// Each adapter's texts are converted while its radio is open, before the next radio is asked.
TEST_F(DevicesJsonExport, ConvertsEachAdapterBeforeTheNextRadioIsAsked) {
    if (!ConverterIsSimulated()) {
        GTEST_SKIP() << "the platform's own converter is not logged";
    }
    LoadScenario(R"({"radios": [{"address": "00:00:00:00:00:01", "name": "A"},
                                {"address": "00:00:00:00:00:02", "infoError": 6},
                                {"address": "00:00:00:00:00:03", "name": "C"}]})");
    const std::string document = RefreshDevicesJson(&Serve<OneDevice>);
    ExpectDocumentDescribes(document, OneDevice(),
                            {{"A", "00:00:00:00:00:01"}, {"C", "00:00:00:00:00:03"}});
    std::vector<std::string> calls;
    // Skips conversions logged before the first radio is read, which belong to the device and not
    // to an adapter. From then on the filter keeps radio reads, conversions and handle closes, and
    // leaves out the search calls between them.
    bool radiosAsked = false;
    for (const auto& entry : CallLog()) {
        const std::string call = entry.value("call", "");
        radiosAsked = radiosAsked || call == "BluetoothGetRadioInfo";
        if (radiosAsked && (call == "BluetoothGetRadioInfo" || call == "WideCharToMultiByte" ||
                            call == "CloseHandle")) {
            calls.push_back(call == "WideCharToMultiByte" ? "convert" : call);
        }
    }
    // A readable radio gives four conversions, a size query and a conversion for its name and the
    // same for its address, all before its handle is closed. The unreadable second radio is closed
    // straight after its failed read, with nothing to convert.
    const std::vector<std::string> expected = {"BluetoothGetRadioInfo",
                                               "convert",
                                               "convert",
                                               "convert",
                                               "convert",
                                               "CloseHandle",
                                               "BluetoothGetRadioInfo",
                                               "CloseHandle",
                                               "BluetoothGetRadioInfo",
                                               "convert",
                                               "convert",
                                               "convert",
                                               "convert",
                                               "CloseHandle"};
    EXPECT_EQ(calls, expected);
}

using GetDevicesJsonExport = test::ExportTest;

TEST_F(GetDevicesJsonExport, ScansOnceAndListsTheScannedDevicesThenTheAdapters) {
    LoadScenario(R"({"radios": [{"address": "00:1A:7D:DA:71:13", "name": "Desk radio",
        "known": [{"address": "00:1F:20:00:00:01", "name": "Mouse", "classOfDevice": 9600,
                   "remembered": 1},
                  {"address": "00:25:56:00:00:02", "name": "", "authenticated": 1}]}]})");
    // Captures what the calls write to stderr. The pointers are checked only after the capture has
    // ended, because a failing ASSERT returns from the test and would leave stderr captured for
    // the tests that follow.
    testing::internal::CaptureStderr();
    const char* first = GetDevicesJSON();
    const std::string firstText = first != nullptr ? first : "";
    // Taken between the two calls, so that the searches of the first can be told from those of the
    // second.
    const auto searches = CallsOf("BluetoothFindFirstDevice").size();
    const char* second = GetDevicesJSON();
    const std::string secondText = second != nullptr ? second : "";
    testing::internal::GetCapturedStderr();

    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The expected devices come from the scan's own cache, so this test checks that the document
    // agrees with the scan and leaves the content of the scan to others.
    const DeviceList scanned = ToDeviceList(ScanCacheContents());
    ASSERT_EQ(scanned.size(), 2u);
    ExpectDocumentDescribes(firstText, scanned, {{"Desk radio", "00:1A:7D:DA:71:13"}});
    EXPECT_EQ(nlohmann::json::parse(firstText)[1]["name"], "unknown");
    EXPECT_EQ(searches, 2u) << "one scan: the known devices and one inquiry";
    EXPECT_EQ(CallsOf("BluetoothFindFirstDevice").size(), 2u) << "the second call uses the cache";
    // Each of the two documents accounts for one radio search, and the single scan for the third.
    // A second scan would raise this number as well.
    EXPECT_EQ(CallsOf("BluetoothFindFirstRadio").size(), 3u) << "adapters are read on every call";
    EXPECT_EQ(secondText, firstText);
}

// A scan's searches, in the order they reached the platform, against the adapters' radio reads.
TEST_F(GetDevicesJsonExport, ScansBeforeItReadsTheAdapters) {
    LoadScenario(R"({"radios": [{"address": "00:1A:7D:DA:71:13", "name": "Desk radio",
        "known": [{"address": "00:1F:20:00:00:01", "name": "Mouse", "remembered": 1}]}]})");
    testing::internal::CaptureStderr();
    const std::string document = GetDevicesJSON();
    testing::internal::GetCapturedStderr();
    ExpectDocumentDescribes(document, ToDeviceList(ScanCacheContents()),
                            {{"Desk radio", "00:1A:7D:DA:71:13"}});

    // Signed positions, so that -1 can mean "not seen".
    std::ptrdiff_t lastScanCall = -1;
    std::ptrdiff_t firstRadioInfo = -1;
    std::ptrdiff_t at = 0;
    for (const auto& entry : CallLog()) {
        const std::string call = entry.value("call", "");
        // Each scan call overwrites the position, which leaves the last one, while the branch
        // below keeps the first radio read. rfind with position 0 tests for a prefix, so any call
        // whose name starts with SetupDi counts as part of the scan.
        if (call == "BluetoothFindFirstDevice" || call.rfind("SetupDi", 0) == 0) {
            lastScanCall = at;
        } else if (call == "BluetoothGetRadioInfo" && firstRadioInfo < 0) {
            firstRadioInfo = at;
        }
        ++at;
    }
    // Without this check a call that did not scan would pass the comparison below, as -1 is less
    // than any position.
    ASSERT_GE(lastScanCall, 0) << "the call scanned";
    ASSERT_GE(firstRadioInfo, 0) << "the adapters were read";
    EXPECT_LT(lastScanCall, firstRadioInfo) << "the whole scan comes before the adapters";
}

// The source is asked for the list before any radio is read, also when it serves a cached list.
TEST_F(DevicesJsonExport, ReadsTheDeviceListBeforeTheRadios) {
    LoadScenario(kOneRadio);
    // Static, because the lambda below must have no captures to serve as a source, and a static
    // local can be used without one.
    static std::size_t radioReadsBeforeTheList;
    // A value that cannot be taken for a real count here: if the source were not called, the check
    // for 0 would fail instead of passing on the static's initial zero.
    radioReadsBeforeTheList = 99;
    const DeviceListSource source = [](DeviceListReader read, void* context) {
        radioReadsBeforeTheList = CallsOf("BluetoothGetRadioInfo").size();
        const DeviceList devices = OneDevice();
        read(devices, context);
    };
    const std::string document = RefreshDevicesJson(source);
    EXPECT_EQ(radioReadsBeforeTheList, 0u);
    // The read is expected after the list was served, which shows that the 0 above comes from the
    // order and not from the radios being left out.
    EXPECT_EQ(CallsOf("BluetoothGetRadioInfo").size(), 1u);
    ExpectDocumentDescribes(document, OneDevice(), {{"Desk radio", "00:1A:7D:DA:71:13"}});
}

TEST_F(GetDevicesJsonExport, NothingToFindIsTheEmptyArray) {
    testing::internal::CaptureStderr();
    // Runs a real scan on a machine with no radio and no devices: finding nothing is not an error,
    // so the caller gets the empty array and not a null pointer.
    const char* document = GetDevicesJSON();
    testing::internal::GetCapturedStderr();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(std::string(document), "[]");
    ExpectDocumentDescribes(document, {}, {});
}

}  // namespace
}  // namespace vireo
