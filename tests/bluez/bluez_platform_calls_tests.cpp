// The Windows calls over BlueZ one by one, where the library's own paths would hide what a call
// answers: the radio driver's signal byte, the LE interface set and its properties, the radio's
// information, and handles refused once closed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bluez_test_fixture.h"
#include "platform/bluetooth_guids.h"
#include "platform/platform.h"

namespace vireo::test {
namespace {

// The one control code these tests expect the radio handle to answer; another one must fail with
// ERROR_INVALID_FUNCTION.
constexpr DWORD kSignalControlCode = 0x0041109C;
using vireo::kBluetoothLeDeviceInterface;

// The first radio of a radio search and the search, closed at the end of the scope.
struct FirstRadio {
    // Stays null when no radio was found, so a test must assert on it before it uses radio.
    HBLUETOOTH_RADIO_FIND find = nullptr;
    HANDLE radio = nullptr;
    // The size field has to be filled in, as Windows structures are checked by it. On success the
    // call yields two handles, the search and its first radio.
    FirstRadio() {
        BLUETOOTH_FIND_RADIO_PARAMS params{sizeof(BLUETOOTH_FIND_RADIO_PARAMS)};
        find = BluetoothFindFirstRadio(&params, &radio);
    }
    // The radio and the search are closed by different functions, and neither exists when the
    // search failed. A copy of this object would close both a second time, so keep one for each
    // scope.
    ~FirstRadio() {
        if (find != nullptr) {
            CloseHandle(radio);
            BluetoothFindRadioClose(find);
        }
    }
};

struct SignalCase {
    const char* what;
    // No value means the device has no RSSI property at all, which differs from the reading 127
    // but must give the same error.
    std::optional<std::int16_t> rssi;
    DWORD controlCode;
    bool succeeds;
    unsigned byte;  // when it succeeds
    DWORD error;    // when it fails
};

// Asks the radio handle directly, because the library replaces a failed request with a simulated
// strength and so hides the error code.
TEST_F(BluezTest, SignalRequestAnswersWithTheSignalAsATwosComplementByte) {
    StartMock();
    mock_->AddAdapter("hci0", "vireo-test");
    mock_->AddAdapter("hci1", "other");
    // bluetoothd shows RSSI values only while a discovery runs.
    DiscoveringClient discoveringHci0(*mock_, "hci0");
    DiscoveringClient discoveringHci1(*mock_, "hci1");
    // A negative strength appears as 256 plus its value: -60 gives 196, or 0xC4, and -128 gives
    // 0x80. A positive one is unchanged, 20 being 0x14.
    const std::vector<SignalCase> cases = {
        {"MinusSixty", -60, kSignalControlCode, true, 0xC4, 0},
        {"MinusOne", -1, kSignalControlCode, true, 0xFF, 0},
        {"Weakest", -128, kSignalControlCode, true, 0x80, 0},
        {"Positive", 20, kSignalControlCode, true, 0x14, 0},
        {"NoSignalKnown", std::nullopt, kSignalControlCode, false, 0, ERROR_NOT_FOUND},
        {"NotAvailable", 127, kSignalControlCode, false, 0, ERROR_NOT_FOUND},
        {"OtherControlCode", -60, 0x00411000, false, 0, ERROR_INVALID_FUNCTION},
    };
    std::vector<std::string> addresses;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        MockDevice device;
        // The row index is the last digit, so the loop below can form the same address as
        // 0x200000000000 plus the index.
        device.address = "20:00:00:00:00:0" + std::to_string(i);
        device.alias = cases[i].what;
        device.classOfDevice = 0x002540;
        device.connected = true;
        device.rssi = cases[i].rssi;
        mock_->AddDevice(device);
    }
    // A device that only the second adapter sees has no signal on the first.
    MockDevice elsewhere;
    elsewhere.adapter = "hci1";
    elsewhere.address = "30:00:00:00:00:01";
    elsewhere.classOfDevice = 0x002540;
    elsewhere.rssi = -50;
    mock_->AddDevice(elsewhere);

    FirstRadio first;
    ASSERT_NE(first.find, nullptr);
    // Sends one request and hands back the first output byte. The byte is stored even after a
    // failure, so callers look at the result first.
    auto ask = [&](std::uint64_t address, DWORD code, unsigned char& out) {
        unsigned char input[16] = {};
        // The address fills the first eight bytes of the input as a 64-bit integer, and the rest
        // stays zero.
        std::memcpy(input, &address, 8);
        unsigned char output[4] = {};
        DWORD returned = 0;
        const BOOL ok = DeviceIoControl(first.radio, code, input, sizeof input, output,
                                        sizeof output, &returned, nullptr);
        out = output[0];
        return ok;
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const SignalCase& c = cases[i];
        SCOPED_TRACE(c.what);
        unsigned char byte = 0;
        const BOOL ok = ask(0x200000000000ULL + i, c.controlCode, byte);
        // Any nonzero BOOL means success, so it is compared with FALSE, not with TRUE.
        EXPECT_EQ(ok != FALSE, c.succeeds);
        if (c.succeeds) {
            EXPECT_EQ(byte, c.byte);
        } else {
            // The last error is overwritten by later calls, so no other platform call may come
            // between the request and this line.
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    unsigned char byte = 0;
    // The device is known on hci1 with a signal of -50, but the handle belongs to hci0, and each
    // radio answers only for its own devices.
    EXPECT_FALSE(ask(0x300000000001ULL, kSignalControlCode, byte));
    EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
}

TEST_F(BluezTest, KnownDevicesSearchAdmitsWhatEachReturnFlagAsksFor) {
    StartMock();
    mock_->AddAdapter("hci0", "vireo-test");
    auto classic = [&](const char* address, bool paired, bool trusted, bool connected) {
        MockDevice device;
        device.address = address;
        device.classOfDevice = 0x5A020C;
        device.paired = paired;
        device.trusted = trusted;
        device.connected = connected;
        mock_->AddDevice(device);
    };
    classic("10:00:00:00:00:01", true, false, false);   // paired
    classic("10:00:00:00:00:02", false, true, false);   // trusted only
    classic("10:00:00:00:00:03", false, false, true);   // connected, neither
    classic("10:00:00:00:00:04", false, false, false);  // nothing known
    struct Case {
        const char* what;
        BOOL authenticated, remembered, unknown, connected;
        // An empty list stands for a search that fails at its first call.
        std::vector<std::uint64_t> yielded;  // last address bytes, in order
    };
    // Trusted counts as remembered but not as authenticated, so device 2 appears in one row only.
    // Device 3 is unknown and connected at once, and with all flags set it is still yielded a
    // single time.
    const std::vector<Case> cases = {
        {"Authenticated", TRUE, FALSE, FALSE, FALSE, {1}},
        {"Remembered", FALSE, TRUE, FALSE, FALSE, {1, 2}},
        {"Unknown", FALSE, FALSE, TRUE, FALSE, {3, 4}},
        {"Connected", FALSE, FALSE, FALSE, TRUE, {3}},
        {"All", TRUE, TRUE, TRUE, TRUE, {1, 2, 3, 4}},
        {"None", FALSE, FALSE, FALSE, FALSE, {}},
    };
    FirstRadio first;
    ASSERT_NE(first.find, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Zero-filled, so fIssueInquiry stays FALSE and the search is confined to devices already
        // known; the last check of the test relies on it.
        BLUETOOTH_DEVICE_SEARCH_PARAMS params{};
        params.dwSize = sizeof params;
        params.fReturnAuthenticated = c.authenticated;
        params.fReturnRemembered = c.remembered;
        params.fReturnUnknown = c.unknown;
        params.fReturnConnected = c.connected;
        params.hRadio = first.radio;
        BLUETOOTH_DEVICE_INFO info{};
        info.dwSize = sizeof info;
        std::vector<std::uint64_t> yielded;
        HBLUETOOTH_DEVICE_FIND find = BluetoothFindFirstDevice(&params, &info);
        // Finding nothing is reported as a null search handle with ERROR_NO_MORE_ITEMS, and then
        // there is no search to close.
        if (find == nullptr) {
            EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
        } else {
            do {
                // The mask keeps the last byte of the written address: 10:00:00:00:00:03 gives 3.
                yielded.push_back(info.Address.ullLong & 0xFF);
            } while (BluetoothFindNextDevice(find, &info));
            EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
            EXPECT_TRUE(BluetoothFindDeviceClose(find));
        }
        EXPECT_EQ(yielded, c.yielded);
    }
    EXPECT_TRUE(InquiriesRun().empty()) << "a known-devices search ran an inquiry";
}

TEST_F(BluezTest, DeviceSearchOnARadioThatWasRemovedFailsAsForADisconnectedDevice) {
    StartMock();
    mock_->AddAdapter("hci0", "vireo-test");
    MockDevice keyboard;
    keyboard.address = "00:1A:7D:0A:0B:0C";
    keyboard.classOfDevice = 0x002540;
    keyboard.paired = true;
    mock_->AddDevice(keyboard);
    // Opened while the adapter still exists, so the handle outlives what it stands for.
    FirstRadio first;
    ASSERT_NE(first.find, nullptr);
    mock_->RemoveAdapterWithDevices("hci0");
    // Both kinds of search must notice the removal, the one that only reads known devices and the
    // one that would start a discovery.
    for (const BOOL inquiry : {FALSE, TRUE}) {
        SCOPED_TRACE(inquiry ? "inquiry" : "known devices");
        BLUETOOTH_DEVICE_SEARCH_PARAMS params{};
        params.dwSize = sizeof params;
        params.fReturnAuthenticated = params.fReturnRemembered = TRUE;
        params.fReturnUnknown = params.fReturnConnected = TRUE;
        params.fIssueInquiry = inquiry;
        params.cTimeoutMultiplier = 4;
        params.hRadio = first.radio;
        BLUETOOTH_DEVICE_INFO info{};
        info.dwSize = sizeof info;
        EXPECT_EQ(BluetoothFindFirstDevice(&params, &info), nullptr);
        // The null handle alone could also mean that nothing was found; only the error code tells
        // a vanished radio from an empty one.
        EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    }
}

TEST_F(BluezTest, RadioInformationIsTheAdaptersAddressNameAndClass) {
    StartMock();
    mock_->AddAdapter("hci0", "Büro 蓝牙");
    FirstRadio first;
    ASSERT_NE(first.find, nullptr);
    BLUETOOTH_RADIO_INFO info{};
    info.dwSize = sizeof info;
    // This call returns its error code directly instead of leaving it to GetLastError.
    ASSERT_EQ(BluetoothGetRadioInfo(first.radio, &info), ERROR_SUCCESS);
    // 00:01:02:03:04:05, least significant byte first
    const BYTE expected[6] = {0x05, 0x04, 0x03, 0x02, 0x01, 0x00};
    EXPECT_EQ(std::memcmp(info.address.rgBytes, expected, 6), 0);
    EXPECT_EQ(std::u16string(info.szName), u"Büro 蓝牙");
    EXPECT_EQ(info.ulClassofDevice, 268u);  // the mock's laptop
    EXPECT_EQ(info.lmpSubversion, 0);
    EXPECT_EQ(info.manufacturer, 0);
}

// The interfaces of one class as the library reads them: friendly name and hardware identifiers.
struct ListedInterface {
    std::u16string friendlyName;
    std::u16string firstHardwareId;
};

// Walks the set of present interfaces the way a Windows program does, checks each step and returns
// the names in the order they were listed. It uses EXPECT throughout because ASSERT needs a
// function that returns void.
std::vector<ListedInterface> InterfacesOf(const GUID& interfaceClass) {
    std::vector<ListedInterface> listed;
    HDEVINFO set = SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr,
                                        DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    // This function signals failure with INVALID_HANDLE_VALUE, so a test for null would miss it.
    EXPECT_NE(set, INVALID_HANDLE_VALUE);
    if (set == INVALID_HANDLE_VALUE) {
        return listed;
    }
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, index, &data);
         ++index) {
        DWORD required = 0;
        // The first call has no buffer and only asks for the size; it is expected to fail, so its
        // result is not checked.
        SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr);
        std::vector<unsigned char> block(required);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(block.data());
        // The size of the fixed structure, not of the block, although the path runs on beyond the
        // structure.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        // The second call also fills device, which the property reads below need to name the
        // device they mean.
        EXPECT_TRUE(
            SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, &device));
        EXPECT_EQ(std::u16string(detail->DevicePath).rfind(u"\\\\?\\BTHLE#Dev_", 0), 0u);
        WCHAR name[256] = {};
        WCHAR ids[1024] = {};
        EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                      reinterpret_cast<PBYTE>(name), sizeof name,
                                                      nullptr));
        EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_HARDWAREID, nullptr,
                                                      reinterpret_cast<PBYTE>(ids), sizeof ids,
                                                      nullptr));
        // A property that this platform does not supply must be refused, not answered with empty
        // text.
        WCHAR description[256] = {};
        EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_DEVICEDESC, nullptr,
                                                       reinterpret_cast<PBYTE>(description),
                                                       sizeof description, nullptr));
        // The identifiers are a list of strings, each ended by a NUL, so building a string from
        // the buffer keeps just the first.
        listed.push_back({name, ids});
    }
    // Checked before the set is destroyed, as that call could change the last error. It shows that
    // the loop stopped at the end of the list and not at a failure.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    return listed;
}

// Seven devices are added and four must be listed. The unpaired one, the purely classic one and
// the one with only a BR/EDR bearer are left out.
TEST_F(BluezTest, LeInterfacesArePairedLeDevicesWithTheAddressLeastSignificantByteFirst) {
    StartMock();
    mock_->AddAdapter("hci0", "first");
    mock_->AddAdapter("hci1", "second");
    MockDevice mouse;
    mouse.address = "C0:11:22:33:44:5A";
    mouse.addressType = "random";
    mouse.alias = mouse.name = "LE mouse";
    mouse.paired = true;
    MockDevice buds;  // dual-mode, through the second adapter
    buds.adapter = "hci1";
    buds.address = "70:BF:92:00:00:01";
    buds.alias = buds.name = "Buds";
    buds.classOfDevice = 0x240418;
    buds.appearance = 0x0941;        // bluetoothd hides it beside the class
    buds.advertisingFlags = {0x1A};  // but LE advertising was seen
    buds.paired = true;
    MockDevice beared;  // BlueZ 5.84 and later: the bearer interfaces decide
    beared.adapter = "hci1";
    beared.address = "70:BF:92:00:00:02";
    beared.alias = beared.name = "Bearers";
    beared.classOfDevice = 0x240418;
    beared.paired = true;
    beared.interfaces = {"org.bluez.Bearer.BREDR1", "org.bluez.Bearer.LE1"};
    // Keeps the LE advertising flags that are enough for the buds, but has no LE bearer: where
    // bearer interfaces exist they outweigh the flags.
    MockDevice brEdrBearerOnly = beared;
    brEdrBearerOnly.address = "70:BF:92:00:00:03";
    brEdrBearerOnly.advertisingFlags = {0x1A};
    brEdrBearerOnly.interfaces = {"org.bluez.Bearer.BREDR1"};
    MockDevice unpaired = mouse;
    unpaired.address = "C0:00:00:00:00:02";
    unpaired.paired = false;
    MockDevice classicOnly;
    classicOnly.address = "00:1A:7D:0A:0B:0C";
    classicOnly.classOfDevice = 0x002540;
    classicOnly.paired = true;
    MockDevice nameless = mouse;
    nameless.address = "C0:00:00:00:00:03";
    nameless.name.reset();
    nameless.alias = "C0-00-00-00-00-03";
    for (const MockDevice& device :
         {mouse, buds, beared, brEdrBearerOnly, unpaired, classicOnly, nameless}) {
        mock_->AddDevice(device);
    }
    const std::vector<ListedInterface> listed = InterfacesOf(kBluetoothLeDeviceInterface);
    // In object-path order: the nameless device's address sorts before the mouse's.
    ASSERT_EQ(listed.size(), 4u);
    // The alias merely repeats the address, so it is not passed on as a friendly name; the
    // interface itself is still listed.
    EXPECT_EQ(listed[0].friendlyName, u"");
    EXPECT_EQ(listed[0].firstHardwareId, u"BTHLE\\Dev_0300000000C0");
    EXPECT_EQ(listed[1].friendlyName, u"LE mouse");
    // C0:11:22:33:44:5A read from its last byte to its first gives 5A44332211C0.
    EXPECT_EQ(listed[1].firstHardwareId, u"BTHLE\\Dev_5A44332211C0");
    EXPECT_EQ(listed[2].friendlyName, u"Buds");
    EXPECT_EQ(listed[2].firstHardwareId, u"BTHLE\\Dev_01000092BF70");
    EXPECT_EQ(listed[3].friendlyName, u"Bearers");
    EXPECT_EQ(listed[3].firstHardwareId, u"BTHLE\\Dev_02000092BF70");
    // The setup class given as an interface class lists nothing, as on Windows.
    EXPECT_TRUE(InterfacesOf(vireo::kBluetoothSetupClass).empty());
}

TEST_F(BluezTest, ClosedHandlesAreRefusedAndEachKindHasItsOwnClose) {
    StartMock();
    mock_->AddAdapter("hci0", "vireo-test");
    BLUETOOTH_FIND_RADIO_PARAMS params{sizeof(BLUETOOTH_FIND_RADIO_PARAMS)};
    HANDLE radio = nullptr;
    HBLUETOOTH_RADIO_FIND find = BluetoothFindFirstRadio(&params, &radio);
    ASSERT_NE(find, nullptr);
    // The refused call must leave the search usable, which the later BluetoothFindNextRadio and
    // the final close show.
    EXPECT_FALSE(CloseHandle(find)) << "a radio search is not a kernel handle";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The mistake the other way round: the radio must survive it, or the CloseHandle that follows
    // would fail.
    EXPECT_FALSE(BluetoothFindRadioClose(radio));
    HANDLE next = nullptr;
    // With one adapter there is no second radio, so this reports the end of the list and not an
    // invalid handle.
    EXPECT_FALSE(BluetoothFindNextRadio(find, &next));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_TRUE(CloseHandle(radio));
    EXPECT_FALSE(CloseHandle(radio));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    BLUETOOTH_RADIO_INFO info{};
    info.dwSize = sizeof info;
    // Use after closing is refused as well, and here the code is the return value.
    EXPECT_EQ(BluetoothGetRadioInfo(radio, &info), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(BluetoothFindRadioClose(find));
    // A search can be closed once only; the handle is refused from then on.
    EXPECT_FALSE(BluetoothFindRadioClose(find));
}

}  // namespace
}  // namespace vireo::test
