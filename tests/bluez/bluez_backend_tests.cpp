// The library over BlueZ, end to end: what a mocked bluetoothd holds, and what the exports, the
// console lines and the JSON document then say.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "bluez_test_fixture.h"
#include "classic/classic_messages.h"
#include "inventory/scan_coordinator.h"
#include "platform/utf16_to_utf8.h"
#include "vireo.h"

namespace vireo::test {
namespace {

namespace messages = vireo::classic_messages;
using std::chrono::milliseconds;

// The complete line, number included, so that a test can compare whole lines in order instead of
// looking for a fragment.
std::string RadioFound(int number) {
    return messages::kRadioFound + std::to_string(number);
}
std::string RadioCount(int count) {
    return messages::kRadioCountBefore + std::to_string(count) + messages::kRadioCountAfter;
}

// Finds the record of a remote device; an object that has the isLocalAdapter key is passed over
// whatever its value. The pointer leads into the document, which must therefore outlive it, and it
// is null when no record has the address.
const nlohmann::json* RecordOf(const nlohmann::json& document, const std::string& address) {
    const nlohmann::json* found = nullptr;
    // The loop goes on after a match on purpose: a second record with the same address must fail
    // the test.
    for (const auto& object : document) {
        if (object.value("address", "") == address && !object.contains("isLocalAdapter")) {
            EXPECT_EQ(found, nullptr) << address << " is in the document twice";
            found = &object;
        }
    }
    return found;
}

// Copies the adapter records in document order. As nothing points back into the document, a
// temporary one may be passed, which RecordOf would not allow for a result that is kept.
std::vector<nlohmann::json> AdaptersOf(const nlohmann::json& document) {
    std::vector<nlohmann::json> adapters;
    for (const auto& object : document) {
        if (object.value("isLocalAdapter", false)) {
            adapters.push_back(object);
        }
    }
    return adapters;
}

// ---- the listing says why it is empty ----

struct EmptyCase {
    const char* what;
    MockBluez::Bus bus;
    // When set, the mock is taken down again and the bus address is pointed at a place where no
    // bus answers.
    bool noBus;
    // The Windows error code that must end the kNoRadio line, 259 for example when the bus works
    // but holds no adapter.
    unsigned code;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
    // failure would show the struct as raw bytes.
    friend void PrintTo(const EmptyCase& c, std::ostream* out) { *out << c.what; }
};

class BluezEmptyListing : public BluezTest, public ::testing::WithParamInterface<EmptyCase> {};

// Whatever the reason, the caller gets an empty array and a count of 0; only the console line
// tells the four cases apart.
TEST_P(BluezEmptyListing, NamesTheReasonAndGivesAnEmptyDocument) {
    const EmptyCase& c = GetParam();
    StartMock(c.bus);
    if (c.noBus) {
        // The mock goes first and the variable is set after it, so that the library's next
        // connection goes to the absent address.
        mock_.reset();
        setenv("DBUS_SYSTEM_BUS_ADDRESS", AbsentBusAddress().c_str(), 1);
    }
    testing::internal::CaptureStderr();
    const nlohmann::json document = DevicesDocument();
    const std::vector<std::string> lines = SplitLines(testing::internal::GetCapturedStderr());
    EXPECT_EQ(document, nlohmann::json::array());
    ASSERT_FALSE(lines.empty());
    // Searches for the complete line, so code 5 cannot be satisfied by a longer number that merely
    // contains a 5.
    EXPECT_NE(std::find(lines.begin(), lines.end(), messages::kNoRadio + std::to_string(c.code)),
              lines.end())
        << "no line says " << c.code;
    EXPECT_EQ(GetDeviceCount(), 0);
    // The environment belongs to the process, so the absent address would otherwise reach the
    // tests that run after this one.
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

// The prefix is left empty, so the case name alone follows the test name. GoogleTest accepts only
// letters, digits and underscores there and wants each name once, which binds the what field of
// every row.
INSTANTIATE_TEST_SUITE_P(
    , BluezEmptyListing,
    ::testing::Values(EmptyCase{"NoSystemBus", MockBluez::Bus::WithoutBluez, true, 1062},
                      EmptyCase{"NoBluetoothDaemon", MockBluez::Bus::WithoutBluez, false, 1062},
                      EmptyCase{"BusRefusesAccess", MockBluez::Bus::RefusingAccess, false, 5},
                      EmptyCase{"NoAdapter", MockBluez::Bus::WithBluez, false, 259}),
    [](const auto& instance) { return std::string(instance.param.what); });

// ---- one adapter and the devices users have ----

struct DeviceCase {
    // Shown through SCOPED_TRACE when a check on this row fails.
    const char* what;
    MockDevice device;
    // When false, only the absence of a record is checked and the expectations below are
    // placeholders.
    bool listed;  // whether the device list has it at all
    std::string name;
    bool paired;
    bool connected;
    bool remembered;
    std::string deviceType;
    // Both bounds are inclusive. A range is needed because a simulated strength is not one fixed
    // value.
    int rssiLow;
    int rssiHigh;
};

// Simulated values where nothing is measured: the classic discovery's, and the probe's own when
// the driver has no answer.
constexpr int kSimulatedLow = -89;
constexpr int kSimulatedHigh = -60;
// Upper bound for connected devices. Paired with kSimulatedLow it accepts -89 to -40, so a row
// need not say which of the two simulated sources supplied the value.
constexpr int kProbeFallbackHigh = -40;

// A device that has a class, with the alias also as its name. Everything else keeps MockDevice's
// defaults, and the tests switch on what they need.
MockDevice Classic(std::string address, std::string alias, std::uint32_t cls) {
    MockDevice device;
    device.address = std::move(address);
    // Copies the alias before the next line moves it away; in the other order the name would be
    // taken from a moved-from string.
    device.name = alias;
    device.alias = std::move(alias);
    device.classOfDevice = cls;
    return device;
}

// Devices are built first and then copied into the table beside what the scan must say of them.
// All of them are put on one bus, so each needs an address of its own: RecordOf treats a repeated
// one as an error.
std::vector<DeviceCase> OneAdapterCases() {
    // Its reports carried -60, but bluetoothd shows an RSSI only while a discovery runs, and the
    // known-devices search that records it comes before the inquiry.
    MockDevice keyboard = Classic("00:1A:7D:0A:0B:0C", "Keyboard K380", 0x002540);
    // Being connected is what widens the expected range to kProbeFallbackHigh in this row; rows of
    // unconnected devices stop at kSimulatedHigh.
    keyboard.paired = keyboard.connected = true;
    keyboard.rssi = -60;

    MockDevice bonded = Classic("00:1A:7D:0A:0B:0D", "Bonded, now disconnected", 0x240404);
    bonded.bonded = true;  // Paired is false again since it disconnected

    // bluetoothd leaves a class of 0 out; the device is still a classic one, never LE.
    MockDevice classless = Classic("00:1A:7D:0A:0B:0E", "Class 0", 0);
    // Paired but without a usable class, it must come out as type Unknown and keep the simulated
    // range of the classic discovery, not turn into a Bluetooth LE record.
    classless.paired = true;

    MockDevice publicLe;  // LE only, public address: the Appearance tells
    publicLe.address = "E0:00:00:00:00:01";
    publicLe.name = publicLe.alias = "LE sensor";
    publicLe.appearance = 0x0540;
    // Connected is not set here, yet the row expects it to be true: the paired LE devices in this
    // table are all reported as paired, connected and remembered together.
    publicLe.paired = true;

    MockDevice phone = Classic("5C:F3:70:11:22:33", "Phone", 0x5A020C);
    phone.rssi = -70;

    MockDevice speaker = Classic("10:20:30:40:50:60", "Trusted speaker", 0x240414);
    // Trusted alone makes the row expect both remembered and paired, although the device's own
    // paired flag is not set.
    speaker.trusted = true;

    MockDevice headset = Classic("44:55:66:77:88:99", "Headset", 0x240404);
    headset.connected = true;  // connected, but BlueZ has no RSSI for it: the driver has no answer

    MockDevice mouse;
    mouse.address = "C0:11:22:33:44:55";
    mouse.addressType = "random";
    mouse.name = mouse.alias = "LE mouse";
    mouse.paired = true;
    mouse.appearance = 0x03C2;

    // Differs from the mouse in not being paired, which is enough to keep an LE device out of the
    // list.
    MockDevice unpairedTag;
    unpairedTag.address = "D0:00:00:00:00:01";
    unpairedTag.addressType = "random";
    unpairedTag.alias = "Tag";

    // Chinese characters take three UTF-8 bytes and one UTF-16 unit, the emoji four bytes and two
    // units. Together the two devices cover both ways a conversion could damage a name.
    MockDevice chinese = Classic("20:00:00:00:00:01", "蓝牙键盘", 0x002540);
    MockDevice emoji = Classic("20:00:00:00:00:02", "🎧 Buds 🐦", 0x240404);

    MockDevice nameless = Classic("20:00:00:00:00:03", "", 0x5A020C);
    // Classic has stored an empty name; reset removes it altogether, so that the mock has no name
    // to give, as opposed to an empty one.
    nameless.name.reset();
    nameless.alias = "20-00-00-00-00-03";  // what BlueZ shows for a device that gave no name

    // The LE twin of the nameless device. The two rows differ in the text they expect: Unknown BT
    // Device on the LE side, unknown on the classic side.
    MockDevice namelessLe;
    namelessLe.address = "C0:00:00:00:00:09";
    namelessLe.addressType = "random";
    namelessLe.alias = "C0-00-00-00-00-09";
    namelessLe.paired = true;

    return {
        {"ConnectedKeyboardOutsideADiscoveryHasTheProbesFallback", keyboard, true, "Keyboard K380",
         true, true, true, "Peripheral", kSimulatedLow, kProbeFallbackHigh},
        {"BondedButDisconnectedIsPairedAndRemembered", bonded, true, "Bonded, now disconnected",
         true, false, true, "Audio", kSimulatedLow, kSimulatedHigh},
        {"PairedClassicDeviceWithClassZeroIsClassic", classless, true, "Class 0", true, false, true,
         "Unknown", kSimulatedLow, kSimulatedHigh},
        {"PairedLeDeviceWithPublicAddressAndAppearanceIsAnInterface", publicLe, true, "LE sensor",
         true, true, true, "Bluetooth LE", kSimulatedLow, kSimulatedHigh},
        {"UnpairedPhone", phone, true, "Phone", false, false, false, "Phone", kSimulatedLow,
         kSimulatedHigh},
        {"TrustedButUnpairedCountsAsRemembered", speaker, true, "Trusted speaker", true, false,
         true, "Audio", kSimulatedLow, kSimulatedHigh},
        {"ConnectedWithoutSignalFallsBackToASimulatedOne", headset, true, "Headset", false, true,
         false, "Audio", kSimulatedLow, kProbeFallbackHigh},
        {"PairedLeDeviceWithRandomAddressIsAnInterface", mouse, true, "LE mouse", true, true, true,
         "Bluetooth LE", kSimulatedLow, kSimulatedHigh},
        {"UnpairedLeDeviceIsNotListed", unpairedTag, false, "", false, false, false, "", 0, 0},
        {"ChineseAlias", chinese, true, "蓝牙键盘", false, false, false, "Peripheral",
         kSimulatedLow, kSimulatedHigh},
        {"EmojiAlias", emoji, true, "🎧 Buds 🐦", false, false, false, "Audio", kSimulatedLow,
         kSimulatedHigh},
        {"LeDeviceKnownOnlyByAddressIsAnUnknownDevice", namelessLe, true, "Unknown BT Device", true,
         true, true, "Bluetooth LE", kSimulatedLow, kSimulatedHigh},
        {"DeviceKnownOnlyByAddressHasNoName", nameless, true, "unknown", false, false, false,
         "Phone", kSimulatedLow, kSimulatedHigh},
    };
}

// Puts all the devices on one adapter and scans once, so the rows also show that neighbours do not
// disturb one another.
TEST_F(BluezTest, EachDeviceIsListedAsWindowsWouldListIt) {
    StartMock();
    mock_->AddAdapter("hci0", "vireo-test");
    const std::vector<DeviceCase> cases = OneAdapterCases();
    for (const DeviceCase& c : cases) {
        mock_->AddDevice(c.device);
    }
    testing::internal::CaptureStderr();
    // Has to come before the document is read: the bounds on rssi count on signal probes that had
    // no deadline to miss on a slow machine.
    ScanWithoutProbeDeadline();
    const nlohmann::json document = DevicesDocument();
    testing::internal::GetCapturedStderr();

    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const nlohmann::json* record = RecordOf(document, c.device.address);
        if (!c.listed) {
            EXPECT_EQ(record, nullptr);
            // A row that is not listed has no record to read, so its other expectations must not
            // be reached.
            continue;
        }
        // Must be an ASSERT, since the next lines dereference the pointer. It ends the whole test,
        // so later rows stay unchecked after such a failure.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->at("name"), c.name);
        EXPECT_EQ(record->at("paired"), c.paired);
        EXPECT_EQ(record->at("connected"), c.connected);
        EXPECT_EQ(record->at("remembered"), c.remembered);
        EXPECT_EQ(record->at("deviceType"), c.deviceType);
        const int rssi = record->at("rssi").get<int>();
        EXPECT_GE(rssi, c.rssiLow);
        EXPECT_LE(rssi, c.rssiHigh);
    }
    // The adapter has a record of its own next to the devices, and exactly one is expected even
    // though the scan met many devices.
    const std::vector<nlohmann::json> adapters = AdaptersOf(document);
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0].at("name"), "vireo-test");
    EXPECT_EQ(adapters[0].at("address"), "00:01:02:03:04:05");
}

// Such a device can be reached by both the classic and the LE discovery, under one address. It
// must be merged into one record and still be counted by the LE side.
TEST_F(BluezTest, DualModeDeviceIsOneRecordUnderOneKey) {
    StartMock();
    mock_->AddAdapter("hci0", "vireo-test");
    MockDevice buds = Classic("70:BF:92:00:00:01", "Dual-mode buds", 0x240418);
    buds.paired = true;
    buds.appearance = 0x0941;        // hidden by bluetoothd beside the class: it proves nothing
    buds.advertisingFlags = {0x1A};  // LE advertising seen: that tells
    mock_->AddDevice(buds);
    testing::internal::CaptureStderr();
    const nlohmann::json document = DevicesDocument();
    const std::vector<std::string> lines = SplitLines(testing::internal::GetCapturedStderr());
    // Both discoveries found it (the interface class counts it), and the list holds it once.
    const nlohmann::json* record = RecordOf(document, "70:BF:92:00:00:01");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->at("name"), "Dual-mode buds");
    EXPECT_EQ(GetDeviceCount(), 1);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) {
                               // Looks for a count of 1 among the interface class lines. The
                               // radio's own count line has to be excluded, because with one
                               // device it holds a 1 as well and would let the test pass without
                               // any LE result.
                               return line.find(" 1 ") != std::string::npos &&
                                      line.find(messages::kRadioCountAfter) == std::string::npos;
                           }),
              lines.end())
        << "no interface class counted it";
}

// Goes through the exported functions instead of the JSON document, so the names are checked as
// UTF-16, before any conversion to UTF-8.
TEST_F(BluezTest, WideNamesReachTheCallerAsUtf16Unchanged) {
    StartMock();
    mock_->AddAdapter("hci0", "vireo-test");
    mock_->AddDevice(Classic("20:00:00:00:00:01", "蓝牙键盘", 0x002540));
    mock_->AddDevice(Classic("20:00:00:00:00:02", "🎧 Buds 🐦", 0x240404));
    testing::internal::CaptureStderr();
    ASSERT_EQ(GetDeviceCount(), 2);
    testing::internal::GetCapturedStderr();
    const std::u16string expected[] = {u"蓝牙键盘", u"🎧 Buds 🐦"};
    // Index 0 must be the first of the two devices added, which also has the lower address.
    for (int index = 0; index < 2; ++index) {
        // Capacities are passed in units, not bytes. The zero fill leaves the text terminated even
        // if the call writes nothing, so the comparison below fails cleanly instead of reading
        // past the buffer.
        vireo_char name[64] = {};
        vireo_char address[20] = {};
        bool paired = true;
        GetDeviceInfo(index, name, 64, address, 20, &paired);
        // The exported character type is viewed as char16_t, and the string is read up to its NUL.
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name)), expected[index]);
    }
}

// ---- names longer than a Bluetooth name may be ----

// A Bluetooth name is at most 248 bytes of UTF-8; BlueZ lets a user give a longer alias. A
// classic device's name then fits Windows' 248-unit field (247 and the NUL); an LE device's
// friendly name fits the interface discovery's 512-byte read.
struct LongNameCase {
    const char* what;
    // Given to a classic and an LE device alike, so that one row shows both limits.
    std::string alias;
    // Limited twice: by the 248 bytes and then by the 247 units that fit before the NUL.
    std::string classicName;
    // Limited by the 248 bytes alone, so 248 letters survive here while the classic name loses
    // one.
    std::string leName;
};

// Counts pieces, not bytes: 83 times a three-byte character makes 249 bytes.
std::string Repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST_F(BluezTest, LongAliasesAreCutAtACharacterAndTheDeviceStaysListed) {
    StartMock();
    mock_->AddAdapter("hci0", "vireo-test");
    const std::string a247 = Repeated("a", 247);
    const std::string a248 = Repeated("a", 248);
    const std::string a246 = Repeated("a", 246);
    const std::string a244 = Repeated("a", 244);
    // A cut never splits a character. After 246 letters a four-byte emoji would end at byte 250,
    // so it goes entirely and 246 remain; after 244 it ends at 248 exactly and stays, being only
    // 246 units. Of 83 Chinese characters, 249 bytes, 82 are kept, which is 246.
    const std::vector<LongNameCase> cases = {
        {"Units247", a247, a247, a247},
        {"Units248", a248, a247, a248},
        {"Units256", Repeated("a", 256), a247, a248},
        {"EmojiAcrossTheByteLimit", a246 + "🐦bbb", a246, a246},
        {"EmojiEndingAtTheByteLimit", a244 + "🐦b", a244 + "🐦", a244 + "🐦"},
        {"ChineseAcrossTheByteLimit", Repeated("蓝", 83), Repeated("蓝", 82), Repeated("蓝", 82)},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The index becomes the last digit of the address, which ties each record back to its row
        // below and allows at most ten rows.
        mock_->AddDevice(Classic("20:00:00:00:01:0" + std::to_string(i), cases[i].alias, 0x002540));
        MockDevice le;
        le.address = "C0:00:00:00:01:0" + std::to_string(i);
        le.addressType = "random";
        le.name = le.alias = cases[i].alias;
        le.paired = true;
        mock_->AddDevice(le);
    }
    testing::internal::CaptureStderr();
    const nlohmann::json document = DevicesDocument();
    testing::internal::GetCapturedStderr();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const nlohmann::json* classic = RecordOf(document, "20:00:00:00:01:0" + std::to_string(i));
        const nlohmann::json* le = RecordOf(document, "C0:00:00:00:01:0" + std::to_string(i));
        ASSERT_NE(classic, nullptr);
        // An overlong name might also cost the device its whole record, so presence is checked
        // before the text.
        ASSERT_NE(le, nullptr) << "the LE device was dropped";
        EXPECT_EQ(classic->at("name"), cases[i].classicName);
        EXPECT_EQ(le->at("name"), cases[i].leName);
        EXPECT_EQ(le->at("deviceType"), "Bluetooth LE");
    }
}

// ---- the inquiry ----

TEST_F(BluezTest, InquiryAsksTheAdapterForBrEdrDiscoveryOnceAndWaitsFourUnits) {
    StartMock();
    const std::string adapter = mock_->AddAdapter("hci0", "vireo-test");
    testing::internal::CaptureStderr();
    DevicesDocument();
    testing::internal::GetCapturedStderr();
    // Each call is flattened to method(arguments), so one comparison covers which calls were made,
    // their arguments, their order and that there were no others.
    std::vector<std::string> discovery;
    for (const MockCall& call : mock_->CallsOf(adapter)) {
        discovery.push_back(call.method + "(" + call.arguments + ")");
    }
    // The filter is cleared again before the connection closes: bluetoothd would otherwise keep
    // this client and stop the discovery once more when it disconnects.
    EXPECT_EQ(discovery, (std::vector<std::string>{"SetDiscoveryFilter([{Transport: bredr}])",
                                                   "StartDiscovery([])", "StopDiscovery([])",
                                                   "SetDiscoveryFilter([{}])"}));
    // bluetoothd answers its last client's stop once the kernel has stopped; a filter cleared
    // before that answer would leave the client listed, and its disconnect would stop again.
    EXPECT_EQ(mock_->KernelStops("hci0"), 1u);
    const std::vector<Inquiry> inquiries = InquiriesRun();
    ASSERT_EQ(inquiries.size(), 1u);
    EXPECT_EQ(inquiries[0].adapterPath, adapter);
    // Inquiry time is counted in units of 1.28 seconds, so four units are 5120 milliseconds.
    EXPECT_EQ(inquiries[0].wait, milliseconds(4 * 1280));
}

TEST_F(BluezTest, DeviceThatAppearsDuringTheInquiryIsFound) {
    StartMock();
    const std::string adapter = mock_->AddAdapter("hci0", "vireo-test");
    // The device is put on the bus only while the inquiry waits, after the known-devices search
    // has run, so nothing but the inquiry can find it. The ASSERT in the callback leaves only the
    // callback, not the test.
    WhileDiscovering([&](const std::string&) {
        const std::vector<MockCall> calls = mock_->CallsOf(adapter);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().method, "StartDiscovery");
        mock_->AddDevice(Classic("5C:F3:70:99:88:77", "New phone", 0x5A020C));
    });
    testing::internal::CaptureStderr();
    const nlohmann::json document = DevicesDocument();
    testing::internal::GetCapturedStderr();
    const nlohmann::json* record = RecordOf(document, "5C:F3:70:99:88:77");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->at("name"), "New phone");
}

TEST_F(BluezTest, DiscoveryThatAnotherProgramRunsIsJoinedAndStillRunsAfterTheScan) {
    StartMock();
    const std::string adapter = mock_->AddAdapter("hci0", "vireo-test");
    // Starts a discovery of its own before the library scans. It refers to the mock, and as a
    // local it ends before the fixture does.
    DiscoveringClient other(*mock_, "hci0");
    bool added = false;
    WhileDiscovering([&](const std::string&) {
        // exchange hands back the old value, so the device is added on the first call only. The
        // second scan below runs the callback again and would otherwise add the same address
        // twice.
        if (!std::exchange(added, true)) {
            mock_->AddDevice(Classic("5C:F3:70:99:88:77", "New phone", 0x5A020C));
        }
    });
    testing::internal::CaptureStderr();
    const nlohmann::json document = DevicesDocument();
    const std::vector<std::string> lines = SplitLines(testing::internal::GetCapturedStderr());
    EXPECT_NE(RecordOf(document, "5C:F3:70:99:88:77"), nullptr);
    ASSERT_EQ(InquiriesRun().size(), 1u);
    EXPECT_EQ(InquiriesRun()[0].wait, milliseconds(4 * 1280));
    // rfind with position 0 tests for a prefix: it gives 0 only when the line begins with the
    // text. Joining a running discovery must not be reported as a failed inquiry.
    for (const std::string& line : lines) {
        EXPECT_NE(line.rfind(messages::kInquirySearchFailed, 0), 0u) << line;
    }
    EXPECT_TRUE(mock_->Discovering("hci0")) << "the other program's discovery was stopped";
    // A later scan leaves it running as well.
    ForgetScanCache();
    testing::internal::CaptureStderr();
    DevicesDocument();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(mock_->Discovering("hci0")) << "stopped by the second scan";
}

// ---- signal strengths: bluetoothd has them only while a discovery runs ----

TEST_F(BluezTest, ConnectedDeviceSignalIsMeasuredWhileAnotherProgramDiscovers) {
    StartMock();
    mock_->AddAdapter("hci0", "vireo-test");
    // Has to be running before the scan starts, because the mock shows signal values only during a
    // discovery and these devices are read as known ones.
    DiscoveringClient other(*mock_, "hci0");
    MockDevice keyboard = Classic("00:1A:7D:0A:0B:0C", "Keyboard K380", 0x002540);
    keyboard.paired = keyboard.connected = true;
    keyboard.rssi = -60;
    mock_->AddDevice(keyboard);
    MockDevice unavailable = Classic("00:1A:7D:0A:0B:0D", "No signal in its reports", 0x002540);
    unavailable.connected = true;
    unavailable.rssi = 127;  // bluetoothd's "not available"
    mock_->AddDevice(unavailable);
    testing::internal::CaptureStderr();
    ScanWithoutProbeDeadline();
    const nlohmann::json document = DevicesDocument();
    testing::internal::GetCapturedStderr();
    const nlohmann::json* measured = RecordOf(document, "00:1A:7D:0A:0B:0C");
    ASSERT_NE(measured, nullptr);
    // The driver answers with one unsigned byte: -60 is 256 - 60 = 196, and the document passes it
    // on without turning it negative again.
    EXPECT_EQ(measured->at("rssi"), 196) << "the driver's byte for -60";
    const nlohmann::json* fallback = RecordOf(document, "00:1A:7D:0A:0B:0D");
    ASSERT_NE(fallback, nullptr);
    // A reading of 127 must not be shown as a strength; the device is treated like one without a
    // signal and gets a simulated value.
    EXPECT_GE(fallback->at("rssi").get<int>(), kSimulatedLow);
    EXPECT_LE(fallback->at("rssi").get<int>(), kProbeFallbackHigh);
}

TEST_F(BluezTest, DeviceThatConnectsDuringTheInquiryKeepsTheSignalReadBeforeItEnds) {
    StartMock();
    mock_->AddAdapter("hci0", "vireo-test");
    // The device exists only from the middle of the inquiry, already connected and with a signal,
    // so no earlier reading can know it.
    WhileDiscovering([&](const std::string&) {
        MockDevice headset = Classic("44:55:66:77:88:99", "Headset", 0x240404);
        headset.connected = true;
        headset.rssi = -70;
        mock_->AddDevice(headset);
    });
    testing::internal::CaptureStderr();
    ScanWithoutProbeDeadline();
    const nlohmann::json document = DevicesDocument();
    testing::internal::GetCapturedStderr();
    const nlohmann::json* record = RecordOf(document, "44:55:66:77:88:99");
    ASSERT_NE(record, nullptr);
    // 256 - 70 = 186. A fallback would be negative, so this value proves that a real reading was
    // used.
    EXPECT_EQ(record->at("rssi"), 186) << "the driver's byte for -70";
    // With the discovery over, bluetoothd no longer shows a signal, so the value above must have
    // been kept from before the stop.
    EXPECT_FALSE(mock_->Discovering("hci0"));
}

TEST_F(BluezTest, SignalProbesAnswerFromTheScansReadingsNotFromMoreOfThem) {
    StartMock();
    const std::string adapter = mock_->AddAdapter("hci0", "vireo-test");
    // Five connected devices call for five signal probes. If each probe read the bus for itself,
    // the count below would grow with the number of devices.
    for (int i = 0; i < 5; ++i) {
        MockDevice device = Classic("00:1A:7D:0A:0B:0" + std::to_string(i), "Connected", 0x002540);
        device.connected = true;
        mock_->AddDevice(device);
    }
    testing::internal::CaptureStderr();
    ScanWithoutProbeDeadline();
    testing::internal::GetCapturedStderr();
    int readings = 0;
    for (const MockCall& call : mock_->CallsOf("/")) {
        // The conditional covers the whole comparison, so each matching call adds one.
        readings += call.method == "GetManagedObjects" ? 1 : 0;
    }
    // The radio search, the known-devices search, the inquiry and the interface set.
    EXPECT_EQ(readings, 4);
}

struct InquiryFailure {
    const char* what;
    // When false the adapter is switched off and errorName is not used.
    bool powered;
    const char* errorName;  // what StartDiscovery answers, when the adapter is on
    // The code that must follow kInquirySearchFailed: 21 for an adapter that is off, 31 for either
    // error from StartDiscovery.
    unsigned code;
    friend void PrintTo(const InquiryFailure& c, std::ostream* out) { *out << c.what; }
};

class BluezInquiryFailure : public BluezTest,
                            public ::testing::WithParamInterface<InquiryFailure> {};

// A failed inquiry costs only its own results. The device found by the earlier search stays, and
// the filter set before the failed start is still cleared.
TEST_P(BluezInquiryFailure, KnownDevicesStayListedAndTheInquiryLineSaysWhy) {
    StartMock();
    const std::string adapter = mock_->AddAdapter("hci0", "vireo-test");
    if (!GetParam().powered) {
        mock_->UpdateProperties(adapter, "org.bluez.Adapter1", {{"Powered", false}});
    } else {
        mock_->FailAdapterMethod("hci0", "StartDiscovery", GetParam().errorName);
    }
    MockDevice keyboard = Classic("00:1A:7D:0A:0B:0C", "Keyboard", 0x002540);
    keyboard.paired = true;
    mock_->AddDevice(keyboard);
    testing::internal::CaptureStderr();
    const nlohmann::json document = DevicesDocument();
    const std::vector<std::string> lines = SplitLines(testing::internal::GetCapturedStderr());
    EXPECT_NE(RecordOf(document, "00:1A:7D:0A:0B:0C"), nullptr);
    std::vector<std::string> classic;
    // Keeps the lines of the classic discovery only, since the LE side writes to the same stream.
    // The kept lines are then compared in order: radio, failure, count.
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(classic), [](const auto& line) {
        return line.rfind(messages::kRadioFound, 0) == 0 ||
               line.rfind(messages::kInquirySearchFailed, 0) == 0 ||
               line.rfind(messages::kKnownSearchFailed, 0) == 0 ||
               line.rfind(messages::kRadioCountBefore, 0) == 0;
    });
    EXPECT_EQ(classic,
              (std::vector<std::string>{
                  RadioFound(1), messages::kInquirySearchFailed + std::to_string(GetParam().code),
                  RadioCount(1)}));
    EXPECT_TRUE(InquiriesRun().empty()) << "waited for an inquiry that never started";
    const std::vector<MockCall> calls = mock_->CallsOf(adapter);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().method + "(" + calls.back().arguments + ")", "SetDiscoveryFilter([{}])")
        << "the filter was left set";
    // Stopping is only right after a start that succeeded, whereas clearing the filter is due in
    // both cases.
    for (const MockCall& call : calls) {
        EXPECT_NE(call.method, "StopDiscovery") << "stopped a discovery that never started";
    }
}

// InProgress on the library's own fresh connection is no other program's discovery (that one
// is joined): a second start, a start still pending, or the kernel refusing the first.
INSTANTIATE_TEST_SUITE_P(, BluezInquiryFailure,
                         ::testing::Values(InquiryFailure{"AdapterIsOff", false, "", 21},
                                           InquiryFailure{"OtherFailure", true,
                                                          "org.bluez.Error.Failed", 31},
                                           InquiryFailure{"RefusedAsInProgress", true,
                                                          "org.bluez.Error.InProgress", 31}),
                         [](const auto& instance) { return std::string(instance.param.what); });

// ---- several adapters, and adapters that go away ----

TEST_F(BluezTest, DeviceSeenByTwoAdaptersIsRecordedOnceThroughTheFirst) {
    StartMock();
    mock_->AddAdapter("hci0", "first");
    mock_->AddAdapter("hci1", "second");
    MockDevice seenFirst = Classic("00:1A:7D:0A:0B:0C", "Seen by hci0", 0x002540);
    // The copy shares the address and differs in adapter and name, so the name in the record tells
    // which adapter it came through.
    MockDevice seenSecond = seenFirst;
    seenSecond.adapter = "hci1";
    seenSecond.name = seenSecond.alias = "Seen by hci1";
    mock_->AddDevice(seenFirst);
    mock_->AddDevice(seenSecond);
    testing::internal::CaptureStderr();
    const nlohmann::json document = DevicesDocument();
    const std::vector<std::string> lines = SplitLines(testing::internal::GetCapturedStderr());
    const nlohmann::json* record = RecordOf(document, "00:1A:7D:0A:0B:0C");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->at("name"), "Seen by hci0");
    const std::vector<nlohmann::json> adapters = AdaptersOf(document);
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].at("address"), "00:01:02:03:04:05");
    EXPECT_EQ(adapters[0].at("name"), "first");
    EXPECT_EQ(adapters[1].at("address"), "01:02:03:04:05:06");
    EXPECT_EQ(adapters[1].at("name"), "second");
    // Two radios are counted although they share one device.
    EXPECT_NE(std::find(lines.begin(), lines.end(), RadioCount(2)), lines.end());
    // Finding the device through the first adapter does not spare the second its inquiry.
    EXPECT_EQ(InquiriesRun().size(), 2u);
}

TEST_F(BluezTest, AdapterRemovedDuringTheScanEndsItsSearchAndLeavesNothingOpen) {
    StartMock();
    mock_->AddAdapter("hci0", "vireo-test");
    MockDevice keyboard = Classic("00:1A:7D:0A:0B:0C", "Keyboard", 0x002540);
    keyboard.paired = true;
    mock_->AddDevice(keyboard);
    // Removes the adapter while the library waits, when the known-devices search has already
    // delivered the keyboard.
    WhileDiscovering([&](const std::string&) { mock_->RemoveAdapterWithDevices("hci0"); });
    testing::internal::CaptureStderr();
    const nlohmann::json document = DevicesDocument();
    const std::vector<std::string> lines = SplitLines(testing::internal::GetCapturedStderr());
    // Found before the adapter went: still listed. The adapter itself is gone from the document.
    EXPECT_NE(RecordOf(document, "00:1A:7D:0A:0B:0C"), nullptr);
    // The document reads the radios after the scan, when the adapter has already gone.
    EXPECT_TRUE(AdaptersOf(document).empty());
    EXPECT_TRUE(AdaptersOf(DevicesDocument()).empty());
    // The inquiry's line must give 1167, the Windows code for a device that is no longer
    // connected, rather than report an ordinary end of the search.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        messages::kInquirySearchFailed + std::to_string(1167)),
              lines.end());
}

}  // namespace
}  // namespace vireo::test
