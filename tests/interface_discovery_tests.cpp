/*
 * Feeds ScanBleInterfaces simulated device interfaces and checks the map it fills, the lines it
 * writes to standard error and the platform calls it makes. A test loads a JSON scenario first and
 * then scans, since the scenario sets both what the platform reports and which calls fail.
 * Expectations come in class order: the classic class first, then Bluetooth LE, with both writing
 * into one map keyed by address. The call log and call counts start afresh with each loaded
 * scenario, so they must be read before the next load. The last tests make one platform call or
 * one memory allocation after another fail, and check that no handle or block stays open.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "allocation_failure.h"
#include "interface_scenarios.h"
#include "interfaces/interface_classes.h"
#include "interfaces/interface_enumeration.h"
#include "platform/sim/sim_control.h"
#include "sim_session.h"

namespace vireo {
namespace {

using test::CallLog;
using test::CallsOf;
using test::InterfacesScenario;
using test::LoadScenario;
using test::SplitLines;
using test::Utf8;

// The console texts in code page 936, written out byte by byte.
const std::string kOpenFailed =
    "SetupDiGetClassDevs\xca\xa7\xb0\xdc\xa3\xac\xb4\xed\xce\xf3\xb4\xfa\xc2\xeb\x3a\x20";
const std::string kNoInterface = "\xce\xb4\xd5\xd2\xb5\xbd\xc0\xb6\xd1\xc0\xbd\xd3\xbf\xda";

// The line for a class with at least one listed interface: the number stands between two fixed
// texts. A class that lists none writes kNoInterface instead, so a count of 0 is not expected in
// this form.
std::string CountLine(int count) {
    return "\xd5\xd2\xb5\xbd\x20" + std::to_string(count) +
           "\x20\xb8\xf6\xc0\xb6\xd1\xc0\xbd\xd3\xbf\xda";
}

// Spelled as the call log spells class identifiers, upper case and in braces. They are compared as
// text, so a change of case would break the comparison.
const std::string kBluetoothClass = "{E0CBF06C-CD8B-4647-BB8A-263B43F0F974}";
const std::string kBluetoothLeClass = "{781AEE18-7733-4CE4-ADD0-91F41C67B592}";

// What one scan leaves behind: the map after the scan, including any entries it was given, and the
// captured standard error split into lines.
struct ScanResult {
    DeviceMap devices;
    std::vector<std::string> lines;
};

// Takes the map by value, so a test can pass in entries that exist before the scan. The capture
// encloses nothing but the scan, so the lines are the scan's own. An exception would leave the
// capture running, so the test that runs out of memory calls ScanBleInterfaces itself.
ScanResult Scan(DeviceMap devices = {}) {
    ScanResult result{std::move(devices), {}};
    testing::internal::CaptureStderr();
    ScanBleInterfaces(result.devices);
    result.lines = SplitLines(testing::internal::GetCapturedStderr());
    return result;
}

// A JSON interface with a friendly name and one hardware identifier.
std::string Interface(const std::string& friendlyName, const std::string& hardwareId) {
    // Both texts go into the JSON unescaped: a quote or backslash in them must already be written
    // as JSON wants it.
    return R"({"friendlyName": ")" + friendlyName + R"(", "hardwareIds": [")" + hardwareId +
           R"("]})";
}

using InterfaceDiscovery = test::SimulatedPlatformTest;

TEST_F(InterfaceDiscovery, WritesOneLinePerClassWithTheCountOfEveryListedInterface) {
    struct Case {
        std::string scenario;
        std::vector<std::string> lines;
        std::size_t stored;
    };
    // The number in the line and the number stored are separate expectations. In the second case
    // three interfaces are listed, but GENERIC holds no address, so two are stored. In the third
    // case the last identifier has 11 digits, one short of an address, and the fourth interface
    // has its address only in its second identifier.
    const Case cases[] = {
        {"{}", {kNoInterface, kNoInterface}, 0},
        {InterfacesScenario(R"([{"hardwareIds": ["X_A1B2C3D4E5F6"], "description": "d"},
                      {"friendlyName": "no address", "hardwareIds": ["GENERIC"]},
                      {"friendlyName": "n", "hardwareIds": ["X_000000000002"]}])",
                            "[]"),
         {CountLine(3), kNoInterface},
         2},
        // Skipped for every reason the platform can give: the count still includes them.
        {InterfacesScenario("[]", R"([{"hardwareIds": ["X_000000000001"]},
                            {"friendlyName": "n"},
                            {"friendlyName": "n", "hardwareIds": []},
                            {"friendlyName": "n", "hardwareIds": ["GENERIC", "X_000000000004"]},
                            {"friendlyName": "n", "hardwareIds": ["X_00000000000"]}])"),
         {kNoInterface, CountLine(5)},
         0},
        // An interface that is not present is not listed at all.
        {InterfacesScenario(R"([{"friendlyName": "gone", "hardwareIds": ["X_000000000001"],
                       "present": false},
                      {"friendlyName": "here", "hardwareIds": ["X_000000000002"]}])",
                            R"([{"friendlyName": "gone", "hardwareIds": ["X_000000000003"],
                       "present": false}])"),
         {CountLine(1), kNoInterface},
         1},
    };
    for (const auto& c : cases) {
        LoadScenario(c.scenario);
        const ScanResult result = Scan();
        EXPECT_EQ(result.lines, c.lines) << c.scenario;
        EXPECT_EQ(result.devices.size(), c.stored) << c.scenario;
    }
}

TEST_F(InterfaceDiscovery, ClassThatCannotBeOpenedCostsOnlyItsOwnLine) {
    SKIP_UNLESS_SETUP_API_IS_SIMULATED("fail to open a class");
    // The classic class fails to open with code 5 although it has an interface to offer. The LE
    // class must still be read, so the one record stored is the LE one.
    LoadScenario(InterfacesScenario(
        R"({"openError": 5, "interfaces": [)" + Interface("classic", "X_000000000001") + "]}",
        "[" + Interface("le", "X_000000000002") + "]"));
    ScanResult result = Scan();
    EXPECT_EQ(result.lines, (std::vector<std::string>{kOpenFailed + "5", CountLine(1)}));
    // Fatal on purpose: the next line dereferences begin(), which an empty map does not allow.
    ASSERT_EQ(result.devices.size(), 1u);
    EXPECT_EQ(Utf8(result.devices.begin()->second.name), "le");

    LoadScenario(InterfacesScenario("[" + Interface("classic", "X_000000000001") + "]",
                                    R"({"openError": 1168})"));
    result = Scan();
    EXPECT_EQ(result.lines, (std::vector<std::string>{CountLine(1), kOpenFailed + "1168"}));
    EXPECT_EQ(result.devices.size(), 1u);
    // A failed open yields no set to destroy, so only the classic class's set is released.
    EXPECT_EQ(CallsOf("SetupDiDestroyDeviceInfoList").size(), 1u) << "only an opened set";

    // The code comes from GetLastError right after the failed open, whatever the cause.
    LoadScenario(R"({"faults": [{"call": "SetupDiGetClassDevsW", "occurrence": 2,
                                  "error": 8}]})");
    // The second open is that of the LE class. The classic class opens normally and finds nothing,
    // hence the two different lines.
    EXPECT_EQ(Scan().lines, (std::vector<std::string>{kNoInterface, kOpenFailed + "8"}));
}

// A friendly name that can be read and is not empty wins. If it reads as empty, the description is
// tried and the fixed text stands in when that cannot be read. If the friendly name cannot be read
// at all, the description is taken as it is, even when empty, and without a readable description
// the interface is skipped. A text too long for the buffer counts as unreadable.
TEST_F(InterfaceDiscovery, NameComesFromFriendlyNameThenDescriptionThenAFixedText) {
    // Names are read into 512 bytes, two per character: 255 characters and the terminator make
    // 512, while 256 characters make 514.
    const std::string tooLong(256, 'L');  // 512 bytes and a terminator: does not fit
    const std::string fits(255, 'F');     // exactly 512 bytes with its terminator
    struct Case {
        std::string properties;  // JSON members without the hardware identifier
        const char* name;        // nullptr: not stored
    };
    // The exact-fit case keeps a pointer into fits, so that string must outlive the table and stay
    // unchanged.
    const std::vector<Case> cases = {
        {R"("friendlyName": "Headset", "description": "desc")", "Headset"},
        {R"("friendlyName": "", "description": "Desc")", "Desc"},
        {R"("friendlyName": "")", "Unknown BT Device"},
        {R"("friendlyName": "", "description": null)", "Unknown BT Device"},
        {R"("description": "Only desc")", "Only desc"},
        {R"("description": "")", ""},
        {R"("friendlyName": null, "description": "")", ""},
        {R"("friendlyName": ")" + tooLong + R"(", "description": "Fallback")", "Fallback"},
        {R"("friendlyName": ")" + fits + R"(")", fits.c_str()},
        {R"("friendlyName": "", "description": ")" + tooLong + R"(")", "Unknown BT Device"},
        {R"("friendlyName": ")" + tooLong + R"(")", nullptr},
        {"", nullptr},
        {R"("friendlyName": "Kopfhörer 耳机")", "Kopfhörer 耳机"},
    };
    std::string interfaces;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        char id[32];
        // The case number, padded to 12 digits, serves as the address, so no case can be dropped
        // as a duplicate of another. Case 10 gets X_000000000010.
        std::snprintf(id, sizeof id, "X_%012zu", i);
        // The comma before hardwareIds is left out for the case without properties, because a
        // leading comma would make the whole scenario invalid JSON.
        interfaces += (i ? "," : "") + std::string("{") + cases[i].properties +
                      (cases[i].properties.empty() ? "" : ", ") + R"("hardwareIds": [")" + id +
                      R"("]})";
    }
    LoadScenario(InterfacesScenario("[" + interfaces + "]", "[]"));
    const ScanResult result = Scan();
    EXPECT_EQ(result.lines.at(0), CountLine(static_cast<int>(cases.size())));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        char address[32];
        std::snprintf(address, sizeof address, "%012zu", i);
        const std::string take(address);
        std::u16string key;
        // The identifier holds the address bytes in reverse order, so the pairs of digits are
        // taken from the last to the first. Case 12 has 000000000012 and is stored under
        // 12:00:00:00:00:00. No colon follows the final pair, group 0.
        for (int group = 5; group >= 0; --group) {
            key += std::u16string(take.begin() + group * 2, take.begin() + group * 2 + 2);
            key += group ? u":" : u"";
        }
        const auto found = result.devices.find(key);
        // A missing record is reported without ending the test, so one wrong case does not hide
        // the results of the cases after it.
        if (cases[i].name == nullptr) {
            EXPECT_EQ(found, result.devices.end()) << "case " << i << " must be skipped";
        } else if (found == result.devices.end()) {
            ADD_FAILURE() << "case " << i << " not stored";
        } else {
            EXPECT_EQ(Utf8(found->second.name), cases[i].name) << "case " << i;
        }
    }
}

TEST_F(InterfaceDiscovery, OnlyTheFirstHardwareIdentifierCountsAndItsListMustFit) {
    // 1024 units of identifier list fit the 2048-byte buffer exactly; one more does not.
    const std::string first = "Dev_000000000001";
    // The list is the first identifier with its terminator (16 + 1), the filler with its own, and
    // one more terminator that ends the list. That leaves 1005 characters for the filler: 17 +
    // 1006 + 1 = 1024 units. The longer filler makes 1025 units, or 2050 bytes.
    const std::string filler(1024 - 1 - (first.size() + 1) - 1, 'f');
    const std::string longer = filler + "f";
    LoadScenario(InterfacesScenario(R"([
        {"friendlyName": "generic first", "hardwareIds": ["BTHENUM\\GENERIC", "X_000000000009"]},
        {"friendlyName": "exact fit", "hardwareIds": [")" +
                                        first + R"(", ")" + filler + R"("]},
        {"friendlyName": "too long", "hardwareIds": ["Dev_000000000002", ")" +
                                        longer + R"("]},
        {"friendlyName": "second ignored", "hardwareIds": ["X_000000000003", "X_000000000008"]}])",
                                    "[]"));
    const ScanResult result = Scan();
    EXPECT_EQ(result.lines.at(0), CountLine(4));
    // Two of the four are skipped: the one whose first identifier has no address, although its
    // second has one, and the one whose list is too long, although its first identifier alone
    // would fit.
    ASSERT_EQ(result.devices.size(), 2u);
    EXPECT_EQ(Utf8(result.devices.at(u"01:00:00:00:00:00").name), "exact fit");
    EXPECT_EQ(Utf8(result.devices.at(u"03:00:00:00:00:00").name), "second ignored");
}

TEST_F(InterfaceDiscovery, FirstRecordForAnAddressStandsAndExistingEntriesAreLeftAlone) {
    // X_A1B2C3D4E5F6 and Y&A1B2C3D4E5F6 give the same key, so the second is a duplicate. The
    // lower-case digits keep their case in the key and therefore make a record of their own. The
    // last classic interface meets the entry that the map already holds.
    LoadScenario(InterfacesScenario(R"([
        {"friendlyName": "classic first", "hardwareIds": ["X_A1B2C3D4E5F6"]},
        {"friendlyName": "classic again", "hardwareIds": ["Y&A1B2C3D4E5F6"]},
        {"friendlyName": "lower case", "hardwareIds": ["X_a1b2c3d4e5f6"]},
        {"friendlyName": "taken", "hardwareIds": ["X_000000000007"]}])",
                                    R"([
        {"friendlyName": "le duplicate", "hardwareIds": ["BTHLE\\Dev_A1B2C3D4E5F6"]},
        {"friendlyName": "le only", "hardwareIds": ["BTHLE\\Dev_0000000000BB"]}])"));
    BluetoothDeviceInfo mine;
    mine.name = u"mine";
    mine.address = u"07:00:00:00:00:00";
    // A value the discovery cannot draw, as its own lie between -89 and -60, so an overwritten
    // entry would show.
    mine.rssi = 7;
    const ScanResult result = Scan(DeviceMap{{mine.address, mine}});
    EXPECT_EQ(result.lines, (std::vector<std::string>{CountLine(4), CountLine(2)}));
    // Six interfaces are counted but four records remain: the upper-case address, the lower-case
    // one, the entry passed in and the LE-only one. Duplicates lower the number stored, not the
    // count lines.
    ASSERT_EQ(result.devices.size(), 4u);

    const auto& both = result.devices.at(u"F6:E5:D4:C3:B2:A1");
    EXPECT_EQ(Utf8(both.name), "classic first");
    // The type and the class of device show that the LE duplicate changed nothing: an LE record
    // would have "Bluetooth LE" and 0x1F00.
    EXPECT_EQ(Utf8(both.deviceType), "Bluetooth");
    EXPECT_EQ(both.classOfDevice, 0u);
    EXPECT_EQ(Utf8(result.devices.at(u"f6:e5:d4:c3:b2:a1").name), "lower case");

    const auto& kept = result.devices.at(u"07:00:00:00:00:00");
    EXPECT_EQ(Utf8(kept.name), "mine");
    EXPECT_EQ(kept.rssi, 7);
    // The discovery sets paired and fills in a manufacturer for the records it makes. Both still
    // have their initial values here, so the existing entry was not even completed from the
    // interface found.
    EXPECT_FALSE(kept.paired);
    EXPECT_TRUE(kept.manufacturer.empty());

    EXPECT_EQ(Utf8(result.devices.at(u"BB:00:00:00:00:00").name), "le only");
}

TEST_F(InterfaceDiscovery, StoresEveryFieldWithOneDrawOfTheGeneratorPerStoredRecord) {
    LoadScenario(InterfacesScenario(R"([
        {"friendlyName": "skipped", "hardwareIds": ["GENERIC"]},
        {"friendlyName": "Speaker", "hardwareIds": ["BTHENUM\\Dev_332211562500"]}])",
                                    R"([
        {"hardwareIds": ["X_000000000001"]},
        {"friendlyName": "Polar H10", "hardwareIds": ["BTHLE\\Dev_A0B1C2D3E4F5"]},
        {"friendlyName": "Tile", "hardwareIds": ["BTHLE\\Dev_A0B1C2D3E4F5"]},
        {"friendlyName": "Tag", "hardwareIds": ["BTHLEDevice\\{0000180f}&C4F1D2E3A4B5"]}])"));
    // The generator is shared by the whole process, so the test seeds it, draws the three values
    // it expects, and seeds it again right before the scan. The remainder lies between 0 and 29,
    // which gives -60 down to -89.
    std::srand(4711);
    std::vector<int> expected;
    for (int i = 0; i < 3; ++i) {
        expected.push_back(-60 - (std::rand() % 30));
    }
    std::srand(4711);
    const ScanResult result = Scan();
    ASSERT_EQ(result.devices.size(), 3u);

    struct Expected {
        std::u16string address;
        const char* name;
        bool bluetoothLe;
        int rssi;
    };
    // Bytes are reversed here too: 332211562500 becomes 00:25:56:11:22:33. For the tag, the digits
    // after the ampersand count, not those in braces. The interface without a name, the GENERIC
    // one and the duplicate "Tile" take no draw; if "Tile" took one, "Tag" would get the fourth
    // value instead of the third.
    const Expected records[] = {
        {u"00:25:56:11:22:33", "Speaker", false, expected[0]},
        {u"F5:E4:D3:C2:B1:A0", "Polar H10", true, expected[1]},
        {u"B5:A4:E3:D2:F1:C4", "Tag", true, expected[2]},
    };
    for (const auto& want : records) {
        const auto found = result.devices.find(want.address);
        ASSERT_NE(found, result.devices.end()) << Utf8(want.address);
        const BluetoothDeviceInfo& record = found->second;
        EXPECT_EQ(record.address, want.address);
        EXPECT_EQ(Utf8(record.name), want.name);
        // The scenario says nothing about pairing or connection, so these three flags are what the
        // discovery itself records for an interface.
        EXPECT_TRUE(record.paired);
        EXPECT_TRUE(record.connected);
        EXPECT_TRUE(record.remembered);
        EXPECT_EQ(record.classOfDevice, want.bluetoothLe ? 0x1F00u : 0u) << want.name;
        EXPECT_EQ(Utf8(record.deviceType), want.bluetoothLe ? "Bluetooth LE" : "Bluetooth");
        EXPECT_EQ(Utf8(record.manufacturer), "Unknown");
        EXPECT_GE(record.rssi, -89);
        EXPECT_LE(record.rssi, -60);
        EXPECT_EQ(record.rssi, want.rssi)
            << want.name << ": draws in storing order, none for a skip";
    }
}

TEST_F(InterfaceDiscovery, AsksThePlatformWithTheSizesAndFlagsItExpects) {
    SKIP_UNLESS_SETUP_API_IS_SIMULATED("log its calls");
    // The two interfaces get their names by different routes, one from an empty friendly name and
    // one from an unreadable friendly name, so both orders of property reads occur.
    LoadScenario(
        InterfacesScenario(R"([{"devicePath": "\\\\?\\bthenum#dev", "friendlyName": "",
                               "description": "d", "hardwareIds": ["X_000000000001"]}])",
                           R"([{"description": "le", "hardwareIds": ["X_000000000002"]}])"));
    Scan();
    std::vector<std::string> sequence;
    for (const auto& call : CallLog()) {
        sequence.push_back(call["call"]);
    }
    // The order for one interface: open the set, enumerate, ask for the detail size, allocate,
    // fetch the detail, then read three properties. The two detail calls cannot be swapped, as the
    // first supplies the size of the block that the second fills.
    const std::vector<std::string> perClass = {
        "SetupDiGetClassDevsW",
        "SetupDiEnumDeviceInterfaces",
        "SetupDiGetDeviceInterfaceDetailW",
        "HeapAlloc",
        "SetupDiGetDeviceInterfaceDetailW",
        "SetupDiGetDeviceRegistryPropertyW",
        "SetupDiGetDeviceRegistryPropertyW",
        "SetupDiGetDeviceRegistryPropertyW",
    };
    // The detail block is freed before the next interface is asked for. The second enumeration
    // finds nothing and ends the loop, and the set is destroyed only after that.
    const std::vector<std::string> classEnd = {"HeapFree", "SetupDiEnumDeviceInterfaces",
                                               "SetupDiDestroyDeviceInfoList"};
    std::vector<std::string> expected = perClass;
    expected.insert(expected.end(), classEnd.begin(), classEnd.end());
    expected.insert(expected.end(), perClass.begin(), perClass.end());
    expected.insert(expected.end(), classEnd.begin(), classEnd.end());
    EXPECT_EQ(sequence, expected);

    const auto opens = CallsOf("SetupDiGetClassDevsW");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0]["classGuid"], kBluetoothClass);
    EXPECT_EQ(opens[1]["classGuid"], kBluetoothLeClass);
    for (const auto& open : opens) {
        EXPECT_EQ(open["flags"], 0x12);
        EXPECT_EQ(open["enumerator"], false);
        EXPECT_EQ(open["parent"], false);
    }
    const auto enums = CallsOf("SetupDiEnumDeviceInterfaces");
    ASSERT_EQ(enums.size(), 4u);
    // Each class is enumerated twice, index 0 finding its only interface and index 1 the end, so
    // the index starts at 0 again for the second class.
    for (std::size_t i = 0; i < enums.size(); ++i) {
        EXPECT_EQ(enums[i]["memberIndex"], i % 2);
        // SetupAPI checks cbSize to recognise the structure it is given, so it must be set before
        // the call. 32 is the size in a 64-bit build.
        EXPECT_EQ(enums[i]["cbSize"], 32);
        EXPECT_EQ(enums[i]["device"], false);
        EXPECT_EQ(enums[i]["interfaceClass"], i < 2 ? kBluetoothClass : kBluetoothLeClass);
    }
    const auto details = CallsOf("SetupDiGetDeviceInterfaceDetailW");
    const auto allocations = CallsOf("HeapAlloc");
    ASSERT_EQ(details.size(), 4u);
    ASSERT_EQ(allocations.size(), 2u);
    // The size field, then the path "\\?\bthenum#dev" or the empty path with its terminator.
    const int requiredSizes[] = {4 + 2 * 16, 4 + 2};
    // Detail calls come in pairs: entry 2i asks for the size without a buffer, entry 2i + 1
    // fetches. The allocation between them takes exactly the size reported, 36 bytes for the first
    // interface and 6 for the second.
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& sizeQuery = details[2 * i];
        EXPECT_EQ(sizeQuery["detail"], false);
        EXPECT_EQ(sizeQuery["detailSize"], 0);
        EXPECT_EQ(sizeQuery["requiredSize"], true);
        // The size is zero before each query, so a call that reports none leaves zero rather than
        // the size of the previous interface.
        EXPECT_EQ(sizeQuery["requiredSizeBefore"], 0);
        EXPECT_EQ(sizeQuery["device"], false);
        EXPECT_EQ(sizeQuery["interfaceCbSize"], 32);
        EXPECT_EQ(allocations[i]["bytes"], requiredSizes[i]);
        EXPECT_EQ(allocations[i]["flags"], 0);
        const auto& fetch = details[2 * i + 1];
        EXPECT_EQ(fetch["detail"], true);
        // The size of the structure's fixed part in a 64-bit build, not of the whole block, which
        // is passed separately as detailSize.
        EXPECT_EQ(fetch["detailCbSize"], 8);
        EXPECT_EQ(fetch["detailSize"], requiredSizes[i]);
        EXPECT_EQ(fetch["requiredSize"], false);
        // Only the fetch asks for the device's data, which the property reads after it need to
        // name their device.
        EXPECT_EQ(fetch["device"], true);
        EXPECT_EQ(fetch["deviceCbSize"], 32);
    }
    const auto reads = CallsOf("SetupDiGetDeviceRegistryPropertyW");
    // Class 1: friendly name (empty), hardware identifiers, then the description for the name.
    // Class 2: friendly name (unreadable), description, hardware identifiers.
    const int properties[] = {12, 1, 0, 12, 0, 1};
    ASSERT_EQ(reads.size(), std::size(properties));
    for (std::size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i]["property"], properties[i]) << "read " << i;
        // These buffer sizes set the limits tested above: 2048 bytes hold 1024 units of identifier
        // list, and 512 bytes hold a name of 255 characters.
        EXPECT_EQ(reads[i]["bufferSize"], properties[i] == 1 ? 2048 : 512) << "read " << i;
        EXPECT_EQ(reads[i]["buffer"], true);
        EXPECT_EQ(reads[i]["dataType"], false);
        EXPECT_EQ(reads[i]["requiredSize"], false);
        EXPECT_EQ(reads[i]["deviceCbSize"], 32);
    }
}

// Every way the platform can fail one interface: each is skipped without a message, and the
// next interface is still read.
TEST_F(InterfaceDiscovery, PlatformFailuresSkipOnlyTheirInterface) {
    SKIP_UNLESS_SETUP_API_IS_SIMULATED("report odd sizes or run out of memory");
    // A reported size of 2 cannot hold even the 4-byte size field, so d is given up before any
    // allocation. The 6 bytes reported for e hold that field and one character, too little for its
    // path, so the fetch fails once the block exists.
    LoadScenario(InterfacesScenario(R"([
        {"friendlyName": "a", "hardwareIds": ["X_000000000001"], "noRequiredSize": true},
        {"friendlyName": "b", "hardwareIds": ["X_000000000002"], "allocationFails": true},
        {"friendlyName": "c", "hardwareIds": ["X_000000000003"], "detailError": 13},
        {"friendlyName": "d", "hardwareIds": ["X_000000000004"], "reportedDetailSize": 2},
        {"friendlyName": "e", "hardwareIds": ["X_000000000005"], "devicePath": "long path",
         "reportedDetailSize": 6},
        {"friendlyName": "ok", "hardwareIds": ["X_000000000006"]}])",
                                    "[]"));
    const ScanResult result = Scan();
    EXPECT_EQ(result.lines, (std::vector<std::string>{CountLine(6), kNoInterface}));
    ASSERT_EQ(result.devices.size(), 1u);
    EXPECT_EQ(Utf8(result.devices.begin()->second.name), "ok");
    // Interfaces a, b and d never get a detail block; c, e and ok do, and each is freed.
    EXPECT_EQ(CallsOf("HeapAlloc").size(), 4u);
    // The allocation that fails for b is in the log as a call but leaves nothing to free, hence
    // one free fewer than allocations.
    EXPECT_EQ(CallsOf("HeapFree").size(), 3u);
}

// Fails each platform call of a whole discovery in turn: every set and detail block is released
// whichever call fails, and both classes still write their line.
TEST_F(InterfaceDiscovery, EverySetAndBlockIsReleasedWhicheverCallFails) {
    SKIP_UNLESS_SETUP_API_IS_SIMULATED("fail a chosen call");
    const std::string scenario = InterfacesScenario(R"([
        {"friendlyName": "", "hardwareIds": ["X_000000000001"]},
        {"description": "b", "hardwareIds": ["X_000000000002"]}])",
                                                    R"([
        {"friendlyName": "c", "hardwareIds": ["X_000000000001"]},
        {"friendlyName": "d", "hardwareIds": ["X_000000000004"]}])");
    // An undisturbed run first, to learn how many platform calls there are to fail. The lower
    // bound on that number keeps the loop below from passing with little or nothing tested.
    LoadScenario(scenario);
    Scan();
    const int calls = SimCallCount(nullptr);
    ASSERT_GT(calls, 20);
    for (int n = 1; n <= calls; ++n) {
        // Loading again restarts the count of calls, so n always means the nth call of this scan.
        // It also removes the failure set in the round before.
        LoadScenario(scenario);
        SimFailNthCall(n, 31);
        const ScanResult result = Scan();
        EXPECT_EQ(result.lines.size(), kInterfaceClassCount) << "failing call " << n;
        EXPECT_EQ(test::OpenHandles(), 0) << "failing call " << n;
        EXPECT_EQ(SimBadCloseCount(), 0) << "failing call " << n;
    }
}

TEST_F(InterfaceDiscovery, EverySetAndBlockIsReleasedWhenMemoryRunsOut) {
    SKIP_UNLESS_SETUP_API_IS_SIMULATED("count the sets and blocks it holds");
    LoadScenario(InterfacesScenario(R"([
        {"friendlyName": "", "description": "a", "hardwareIds": ["X_000000000001"]},
        {"friendlyName": "b", "hardwareIds": ["X_000000000002"]}])",
                                    R"([
        {"friendlyName": "c", "hardwareIds": ["X_000000000003"]},
        {"friendlyName": "d", "hardwareIds": ["X_000000000002"]}])"));
    int exceptions = 0;
    // Each round moves the failure one allocation further, beginning with the first, until a round
    // ends without any having failed. The number of allocations need not be known beforehand.
    for (int step = 0;; ++step) {
        DeviceMap devices;
        bool threw = false;
        testing::internal::CaptureStderr();
        // Armed after the capture has started and disarmed before its text is fetched, so that the
        // failure strikes the discovery and not the test's own work.
        test::FailAllocationAfter(step);
        try {
            ScanBleInterfaces(devices);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        // Kept apart from threw: an allocation can fail without an exception reaching the test,
        // and only a round without a failed allocation may end the loop.
        const bool failed = test::StopFailingAllocations();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(test::OpenHandles(), 0) << "after failing allocation " << step;
        EXPECT_EQ(SimBadCloseCount(), 0) << "after failing allocation " << step;
        exceptions += threw ? 1 : 0;
        if (!failed) {
            // Three of four interfaces, because the last one repeats the address of the second.
            EXPECT_EQ(devices.size(), 3u) << "the run without a failure stores every device";
            break;
        }
        // Records stored before the failure stay; none is half-made.
        for (const auto& [address, record] : devices) {
            // The map is declared outside the try block, so what was stored before the exception
            // can be examined. A key without its matching address, or a record without a
            // manufacturer, would mean that a record was entered before it was complete.
            EXPECT_EQ(record.address, address);
            EXPECT_EQ(Utf8(record.manufacturer), "Unknown");
        }
        // Stops a loop that would otherwise run forever if each round kept reporting a failed
        // allocation.
        ASSERT_LT(step, 2000) << "the discovery never ran to its end";
    }
    EXPECT_GT(exceptions, 5) << "allocations of the discovery itself must have failed too";
}

}  // namespace
}  // namespace vireo
