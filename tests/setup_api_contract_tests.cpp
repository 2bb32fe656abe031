// The setup API contract that the interface discovery relies on.
// It runs against the simulator and, in the Windows build, against the platform's own setup API
// fed from the same scenario, so the simulator is held to what the platform does.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "interface_scenarios.h"
#include "interfaces/interface_classes.h"
#include "platform/platform.h"
#include "platform/sim/sim_interface_classes.h"
#include "sim_session.h"

namespace vireo {
namespace {

using test::InterfacesScenario;
using test::LoadScenario;
using test::Utf8;

// Filled by the first argument of InterfacesScenario, so the tests below that pass their
// interfaces there look them up under this identifier.
constexpr GUID kBluetoothDeviceClass = {
    0xE0CBF06C, 0xCD8B, 0x4647, {0xBB, 0x8A, 0x26, 0x3B, 0x43, 0xF0, 0xF9, 0x74}};
// Must stay different from every identifier in kSimInterfaceClasses, or the set opened for it
// would no longer be empty.
constexpr GUID kUnregisteredClass = {
    0x0BADF00D, 0x1234, 0x5678, {0x9A, 0xBC, 0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78}};
// DIGCF_DEVICEINTERFACE makes the setup API read the GUID as an interface class, and DIGCF_PRESENT
// leaves out interfaces whose device is absent, which the ordering test relies on to drop "b".
constexpr DWORD kPresentInterfaces = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;
// The answer to a wrong cbSize, as distinct from ERROR_INSUFFICIENT_BUFFER, the answer to a
// well-formed call whose buffer is too small.
constexpr DWORD kErrorInvalidUserBuffer = 1784;

// Owns one device information set for a scope. The set is opened by the member initializer, so the
// scenario has to be loaded before the object is declared. Copying is deleted because two owners
// would destroy the same set twice.
struct OpenSet {
    HDEVINFO set =
        SetupDiGetClassDevsW(&kBluetoothDeviceClass, nullptr, nullptr, kPresentInterfaces);
    OpenSet() = default;
    OpenSet(const OpenSet&) = delete;
    OpenSet& operator=(const OpenSet&) = delete;
    ~OpenSet() {
        // SetupDiGetClassDevsW signals failure with INVALID_HANDLE_VALUE, not with null, so a null
        // check would not catch it.
        if (set != INVALID_HANDLE_VALUE) {
            SetupDiDestroyDeviceInfoList(set);
        }
    }
};

// The device element of the set's first interface.
bool FirstDevice(HDEVINFO set, SP_DEVINFO_DATA& device) {
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof(data);
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &kBluetoothDeviceClass, 0, &data)) {
        // An empty set, or one that failed to open, ends here with `device` untouched.
        return false;
    }
    DWORD required = 0;
    // The first of two detail calls: without a buffer it fails by design and only stores the byte
    // count that the second call needs.
    SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr);
    std::vector<unsigned char> block(required);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(block.data());
    // The size of the fixed structure, not of the whole block: the path's real length is conveyed
    // by the `required` argument of the next call.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    // Cleared first because a caller may pass an element already filled from another set. The
    // result is only meaningful together with `set`, and while that set is open.
    device = SP_DEVINFO_DATA{};
    device.cbSize = sizeof(device);
    return SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, &device) != 0;
}

// The friendly names of the present interfaces that a set of `interfaceClass` lists, in order;
// `lastError` is the code of the enumeration call that ended the list.
std::vector<std::string> ListedNames(const GUID& interfaceClass, DWORD& lastError) {
    std::vector<std::string> names;
    const HDEVINFO set =
        SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr, kPresentInterfaces);
    if (set == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "the set cannot be opened: " << GetLastError();
        // `lastError` keeps the caller's value on this path, since no enumeration took place.
        return names;
    }
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof(data);
    // The index counts up until the enumeration itself fails, so the end of the list and a real
    // error both leave the loop here; only the code read after it tells them apart.
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, index, &data);
         ++index) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof(device);
        DWORD required = 0;
        SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr);
        std::vector<unsigned char> block(required);
        auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(block.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        // Room for 31 characters and the terminator; a longer friendly name in a scenario would
        // make the property read fail.
        WCHAR name[32] = {};
        EXPECT_TRUE(
            SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, &device));
        EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                      reinterpret_cast<PBYTE>(name), sizeof name,
                                                      nullptr));
        std::u16string text;
        // Stops at the terminator or at the end of the array, and converts unit by unit because
        // Utf8 is given UTF-16 text as char16_t.
        for (std::size_t i = 0; i < std::size(name) && name[i] != 0; ++i) {
            text.push_back(static_cast<char16_t>(name[i]));
        }
        names.push_back(Utf8(text));
    }
    // Read before the set is destroyed, because that call may replace the thread's last error.
    lastError = GetLastError();
    SetupDiDestroyDeviceInfoList(set);
    return names;
}

using SetupApiContract = test::SimulatedPlatformTest;

TEST_F(SetupApiContract, ListsPresentInterfacesInOrderAndEndsWithNoMoreItems) {
    // The absent "b" sits between two present interfaces, so the expected list shows that it is
    // skipped without ending the enumeration or leaving a gap in the indexes.
    LoadScenario(
        InterfacesScenario(R"([{"friendlyName": "a"}, {"friendlyName": "b", "present": false},
                              {"friendlyName": "c"}])",
                           "[]"));
    DWORD lastError = 0;
    EXPECT_EQ(ListedNames(kBluetoothDeviceClass, lastError), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(lastError, ERROR_NO_MORE_ITEMS);
}

// Each interface class of a scenario reaches the setup API under that class's identifier, and
// under no other.
TEST_F(SetupApiContract, EachClassListsTheInterfacesOfItsOwnScenarioKey) {
    // Every class goes into one scenario, with its key built into the names: a key K gets "K 1"
    // and "K 2". An interface listed under the wrong class therefore shows up by name.
    std::string interfaces;
    for (const sim::SimClassKey& cls : sim::kSimInterfaceClasses) {
        const std::string key(cls.scenarioKey);
        interfaces += (interfaces.empty() ? "" : ", ") + std::string("\"") + key +
                      R"(": [{"friendlyName": ")" + key + R"( 1"}, {"friendlyName": ")" + key +
                      R"( 2"}])";
    }
    LoadScenario(R"({"interfaces": {)" + interfaces + "}}");
    for (const sim::SimClassKey& cls : sim::kSimInterfaceClasses) {
        const std::string key(cls.scenarioKey);
        DWORD lastError = 0;
        EXPECT_EQ(ListedNames(cls.identifier, lastError),
                  (std::vector<std::string>{key + " 1", key + " 2"}));
    }
}

// A class that the discovery lists but no scenario can fill would never be tested with devices.
TEST_F(SetupApiContract, EveryClassTheDiscoveryListsHasAScenarioKey) {
    for (const InterfaceClass& listed : kInterfaceClasses) {
        // Counted rather than searched for, so that 0 (no key fills the class) and 2 (two keys
        // share one identifier) both fail.
        std::size_t keys = 0;
        for (const sim::SimClassKey& cls : sim::kSimInterfaceClasses) {
            keys += SameGuid(cls.identifier, listed.identifier) ? 1 : 0;
        }
        EXPECT_EQ(keys, 1u) << Utf8(std::u16string(listed.deviceType));
    }
}

// An unknown class is not an open error: the handle is valid, and the very first enumeration call
// reports the end of the list. Callers therefore cannot tell it from a known class without
// devices.
TEST_F(SetupApiContract, UnregisteredClassGivesAnEmptySet) {
    LoadScenario(InterfacesScenario(R"([{"friendlyName": "a"}])", "[]"));
    const HDEVINFO set =
        SetupDiGetClassDevsW(&kUnregisteredClass, nullptr, nullptr, kPresentInterfaces);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof(data);
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &kUnregisteredClass, 0, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(SetupApiContract, DetailCallWithoutBufferReportsTheSizeItNeeds) {
    LoadScenario(InterfacesScenario(R"([{"friendlyName": "a", "devicePath": "p"}])", "[]"));
    OpenSet open;
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof(data);
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(open.set, nullptr, &kBluetoothDeviceClass, 0, &data));
    DWORD required = 0;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(open.set, &data, nullptr, 0, &required, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // A lower bound only: the fixed header plus one unit of path. The exact minimum is tested by
    // the two calls below, where one byte less is refused and the reported size is accepted.
    ASSERT_GE(required, offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + sizeof(WCHAR));

    std::vector<unsigned char> block(required);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(block.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    EXPECT_FALSE(
        SetupDiGetDeviceInterfaceDetailW(open.set, &data, detail, required - 1, nullptr, &device));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_TRUE(
        SetupDiGetDeviceInterfaceDetailW(open.set, &data, detail, required, nullptr, &device));
}

// The sizes of 64-bit Windows; Wine 8 accepts some wrong sizes and reports others with 87.
TEST_F(SetupApiContract, WrongStructureSizesAreRefusedAsInvalidUserBuffers) {
    SKIP_UNLESS_SETUP_API_IS_SIMULATED("check structure sizes as Windows does (Wine differs)");
    LoadScenario(InterfacesScenario(R"([{"friendlyName": "a", "devicePath": "p"}])", "[]"));
    OpenSet open;
    SP_DEVICE_INTERFACE_DATA data{};
    // One structure size is wrong at a time and is corrected before the next is tried, so each
    // refusal can only come from the field under test.
    data.cbSize = sizeof(data) - 1;
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(open.set, nullptr, &kBluetoothDeviceClass, 0, &data));
    EXPECT_EQ(GetLastError(), kErrorInvalidUserBuffer);
    data.cbSize = sizeof(data);
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(open.set, nullptr, &kBluetoothDeviceClass, 0, &data));

    DWORD required = 0;
    SetupDiGetDeviceInterfaceDetailW(open.set, &data, nullptr, 0, &required, nullptr);
    std::vector<unsigned char> block(required);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(block.data());
    // The packed size, 4 bytes of cbSize plus one 2-byte WCHAR, is what 32-bit code passes; 64-bit
    // Windows expects 8.
    detail->cbSize = 6;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    EXPECT_FALSE(
        SetupDiGetDeviceInterfaceDetailW(open.set, &data, detail, required, nullptr, &device));
    EXPECT_EQ(GetLastError(), kErrorInvalidUserBuffer);
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    device.cbSize = sizeof(device) + 4;
    EXPECT_FALSE(
        SetupDiGetDeviceInterfaceDetailW(open.set, &data, detail, required, nullptr, &device));
    EXPECT_EQ(GetLastError(), kErrorInvalidUserBuffer);
    device.cbSize = sizeof(device);
    // Must succeed, because it fills `device` with a real element. The property read below then
    // differs from a valid one only in cbSize.
    ASSERT_TRUE(
        SetupDiGetDeviceInterfaceDetailW(open.set, &data, detail, required, nullptr, &device));
    device.cbSize = 4;
    WCHAR name[8];
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(open.set, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                   reinterpret_cast<PBYTE>(name), sizeof name,
                                                   nullptr));
    EXPECT_EQ(GetLastError(), kErrorInvalidUserBuffer);
}

// Pins down when a property read succeeds, what it writes, and that nothing lands beyond the size
// given. An empty friendly name is present and reads as a lone terminator, while a property the
// scenario omits fails with ERROR_INVALID_DATA.
TEST_F(SetupApiContract, PropertyReadsFailWithThePlatformsCodesAndStayInTheirBuffer) {
    LoadScenario(InterfacesScenario(R"([{"friendlyName": "", "description": "abcdef",
                               "hardwareIds": ["one", "two"]}])",
                                    "[]"));
    SP_DEVINFO_DATA device{};
    {
        // The inner scope closes this set before the second scenario is loaded.
        OpenSet open;
        ASSERT_TRUE(FirstDevice(open.set, device));
        struct Case {
            DWORD property;
            DWORD bufferSize;
            bool succeeds;
            DWORD error;
            // Left empty for the failing cases, whose contents within the size are not checked.
            std::vector<char16_t> written;  // the buffer's first units afterwards
        };
        // Sizes are in bytes. "abcdef" with its terminator is 7 units, so 14 bytes fit and 13 do
        // not. The hardware ids form a list closed by an extra null: 4 + 4 + 1 = 9 units, or 18
        // bytes, and 16 would lose that last null. A trailing '#' is the first unit that must
        // remain unwritten.
        const Case cases[] = {
            {SPDRP_FRIENDLYNAME, 32, true, 0, {0, u'#'}},
            {SPDRP_DEVICEDESC, 14, true, 0, {u'a', u'b', u'c', u'd', u'e', u'f', 0, u'#'}},
            {SPDRP_DEVICEDESC, 13, false, ERROR_INSUFFICIENT_BUFFER, {}},
            {SPDRP_HARDWAREID, 18, true, 0, {u'o', u'n', u'e', 0, u't', u'w', u'o', 0, 0, u'#'}},
            {SPDRP_HARDWAREID, 16, false, ERROR_INSUFFICIENT_BUFFER, {}},
        };
        for (const auto& c : cases) {
            // 32 units are twice the largest size passed, 32 bytes, so an overrun lands inside the
            // vector and shows as a missing '#'.
            std::vector<WCHAR> buffer(32, WCHAR{u'#'});
            const BOOL read = SetupDiGetDeviceRegistryPropertyW(
                open.set, &device, c.property, nullptr, reinterpret_cast<PBYTE>(buffer.data()),
                c.bufferSize, nullptr);
            // Saved at once, since the expectations that follow may make calls that change it. It
            // is compared only after a failure, as a successful read need not reset it.
            const DWORD error = GetLastError();
            EXPECT_EQ(read != 0, c.succeeds) << "property " << c.property << ", " << c.bufferSize;
            if (!c.succeeds) {
                EXPECT_EQ(error, c.error) << "property " << c.property;
            }
            for (std::size_t i = 0; i < c.written.size(); ++i) {
                EXPECT_EQ(static_cast<char16_t>(buffer[i]), c.written[i])
                    << "property " << c.property << ", unit " << i;
            }
            // The division rounds down: for 13 bytes the check starts at unit 6, so even a unit
            // that only half fits has to stay untouched.
            for (std::size_t i = c.bufferSize / sizeof(WCHAR); i < buffer.size(); ++i) {
                EXPECT_EQ(buffer[i], WCHAR{u'#'})
                    << "written past the size, property " << c.property;
            }
        }
        DWORD required = 0;
        // With no buffer at all the read still reports the full 18 bytes, which lets a caller size
        // its buffer first.
        EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(open.set, &device, SPDRP_HARDWAREID, nullptr,
                                                       nullptr, 0, &required));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(required, 18u);
    }

    LoadScenario(InterfacesScenario(R"([{"description": "d"}])", "[]"));
    OpenSet bare;
    // The element is fetched again because the earlier one belonged to a set that is now closed.
    ASSERT_TRUE(FirstDevice(bare.set, device));
    WCHAR buffer[16];
    for (DWORD property : {SPDRP_FRIENDLYNAME, SPDRP_HARDWAREID}) {
        EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(bare.set, &device, property, nullptr,
                                                       reinterpret_cast<PBYTE>(buffer),
                                                       sizeof buffer, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << "property " << property;
    }
}

}  // namespace
}  // namespace vireo
