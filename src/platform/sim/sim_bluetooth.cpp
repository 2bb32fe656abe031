// The simulated Bluetooth API: radio search, radio information and device searches.
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_call.h"
#include "platform/sim/sim_radio_handle.h"
#include "platform/sim/sim_state.h"

// The platform's functions are global; all that they are built from is the simulator's.
using namespace vireo::sim;

namespace {

// Bits of a device search's filter, built from the fReturn flags in BluetoothFindFirstDevice and
// tested by Matches. They are separate powers of two so that they combine: authenticated plus
// connected is 1 | 8 = 9.
constexpr std::uint32_t kAuthenticated = 1;
constexpr std::uint32_t kRemembered = 2;
constexpr std::uint32_t kUnknown = 4;
constexpr std::uint32_t kConnected = 8;

// A field of a structure that the caller sets: its offset and size.
struct SetField {
    std::size_t offset;
    std::size_t size;
};

// Whether every byte of `record` outside `fields` is zero, padding included: the platform's
// structures are to be handed over zero-filled apart from what the caller sets.
template <typename Record>
bool ZeroOutside(const Record& record, std::initializer_list<SetField> fields) {
    // Works on a copy, so that the caller's structure keeps its values while the set fields are
    // blanked. With a single set field of 4 bytes at offset 0, bytes 0 to 3 are blanked and a
    // non-zero byte from offset 4 on gives false.
    std::vector<unsigned char> bytes(sizeof(Record));
    std::memcpy(bytes.data(), &record, sizeof(Record));
    for (const SetField& field : fields) {
        std::memset(bytes.data() + field.offset, 0, field.size);
    }
    for (unsigned char byte : bytes) {
        if (byte != 0) {
            return false;
        }
    }
    return true;
}

// Takes offset and size from one named member, so that the two cannot disagree.
#define VIREO_SET_FIELD(type, member)                \
    SetField {                                       \
        offsetof(type, member), sizeof(type::member) \
    }

// One requested property that the device has is enough. Raw BOOL values count when non-zero, so an
// authenticated of 2 matches. Unknown means neither authenticated nor remembered, whatever the
// connection: a device with only connected set matches kUnknown as well as kConnected. A filter of
// 0 admits no device.
bool Matches(const SimDevice& device, std::uint32_t filter) {
    return ((filter & kAuthenticated) && device.authenticated != 0) ||
           ((filter & kRemembered) && device.remembered != 0) ||
           ((filter & kConnected) && device.connected != 0) ||
           ((filter & kUnknown) && device.authenticated == 0 && device.remembered == 0);
}

// Names are cut to fit the platform's field with its terminator, which the zero-filled field
// already holds.
void CopyName(const std::u16string& name, WCHAR (&field)[BLUETOOTH_MAX_NAME_SIZE]) {
    // With a field of 248 units, a name of 300 keeps its first 247 and the last element stays
    // zero. No terminator is written here, so callers must clear the structure first.
    const std::size_t length = std::min<std::size_t>(name.size(), BLUETOOTH_MAX_NAME_SIZE - 1);
    for (std::size_t i = 0; i < length; ++i) {
        field[i] = static_cast<WCHAR>(name[i]);
    }
}

// The device list that a search walks, looked up anew at each step from the radio index and
// inquiry flag in its record. The pointer leads into the scenario, so it may be used only while
// the state's mutex is held. It is null when the index lies beyond the scenario's radios, which
// YieldFrom treats as the end of the search.
const SimSearch* SearchOf(State& state, const HandleRecord& find) {
    if (find.radio >= state.scenario.radios.size()) {
        return nullptr;
    }
    const auto& radio = state.scenario.radios[find.radio];
    return find.inquiry ? &radio.inquiry : &radio.known;
}

// Moves `find` to the next device at or after its position that the search's filter admits and
// writes it into `info`; false when the search has no more.
bool YieldFrom(State& state, HandleRecord& find, BLUETOOTH_DEVICE_INFO* info) {
    const SimSearch* search = SearchOf(state, find);
    if (search == nullptr) {
        return false;
    }
    // The position stops on the yielded device, not after it, so a caller that goes on must step
    // past it first. With filter kRemembered and devices A (remembered), B (not) and C
    // (remembered), a start at 0 yields A, a start at 1 skips B and yields C at 2, and a start at
    // 3 ends the search.
    while (find.position < search->devices.size() &&
           !Matches(search->devices[find.position], find.filter)) {
        ++find.position;
    }
    if (find.position >= search->devices.size()) {
        return false;
    }
    const SimDevice& device = search->devices[find.position];
    // The caller's dwSize is carried over the clearing, because BluetoothFindNextDevice checks it
    // again when the same structure comes back. Clearing also removes the previous device's longer
    // name. A search that has ended returns before this point and leaves the structure as it was.
    const DWORD size = info->dwSize;
    std::memset(info, 0, sizeof(*info));
    info->dwSize = size;
    info->Address.ullLong = device.address;
    info->ulClassofDevice = device.classOfDevice;
    // The flags go out with the scenario's raw values, not reduced to 0 or 1: a connected of 2
    // reaches the caller as 2.
    info->fConnected = device.connected;
    info->fRemembered = device.remembered;
    info->fAuthenticated = device.authenticated;
    CopyName(device.name, info->szName);
    return true;
}

// The search parameters as the platform's own declarations take them: const in some headers,
// not in others.
template <typename Function>
struct FirstParameter;
// Matches a function pointer type and picks out its first parameter, so that the definitions below
// repeat the header's declaration exactly. A differing const would make it a conflicting
// declaration under C linkage.
template <typename Result, typename First, typename... Rest>
struct FirstParameter<Result (*)(First, Rest...)> {
    using Type = First;
};
using RadioSearchParams = FirstParameter<decltype(&::BluetoothFindFirstRadio)>::Type;
using DeviceSearchParams = FirstParameter<decltype(&::BluetoothFindFirstDevice)>::Type;

}  // namespace

extern "C" {

// Opens a search standing on radio 0 and hands out two handles, one for the search and one for
// that radio. The mutex is held once to count the call and read the delay, and again to build the
// answer; it is free during the sleep, so that calls on other threads need not wait out the delay.
HBLUETOOTH_RADIO_FIND WINAPI BluetoothFindFirstRadio(RadioSearchParams params, HANDLE* radio) {
    return Guarded<HBLUETOOTH_RADIO_FIND>(nullptr, [&]() -> HBLUETOOTH_RADIO_FIND {
        RouteKernelCallsToSimulator();
        // Made on every GetDevicesJSON call: the details only when the log keeps them.
        nlohmann::json details;
        if (CallLogEnabled()) {
            details = {{"dwSize", params != nullptr ? params->dwSize : 0}};
        }
        State& state = GetState();
        std::optional<std::uint32_t> fault;
        int delay = 0;
        {
            std::lock_guard lock(state.mutex);
            fault = EnterCallLocked(state, "BluetoothFindFirstRadio", std::move(details));
            delay = state.scenario.radioSearchDelayMs;
        }
        // The search blocks for its time whether it then fails or not.
        SleepMs(delay);
        // An injected fault is reported ahead of the argument checks, so its code comes through
        // even when the arguments would be refused.
        if (fault) {
            return Fail<HBLUETOOTH_RADIO_FIND>(*fault, nullptr);
        }
        if (params == nullptr || radio == nullptr || params->dwSize != sizeof(*params)) {
            return Fail<HBLUETOOTH_RADIO_FIND>(ERROR_INVALID_PARAMETER, nullptr);
        }
        std::lock_guard lock(state.mutex);
        // Looked at only under the second hold: another scenario may have been installed during
        // the sleep, and the answer follows the one now in force.
        if (state.scenario.radios.empty()) {
            return Fail<HBLUETOOTH_RADIO_FIND>(state.scenario.radioSearchError, nullptr);
        }
        HandleRecord find;
        find.kind = HandleKind::RadioFind;
        find.position = 0;
        HANDLE handle = NewHandle(state, find);
        *radio = NewRadioHandle(state, 0);
        return handle;
    });
}

BOOL WINAPI BluetoothFindNextRadio(HBLUETOOTH_RADIO_FIND find, HANDLE* radio) {
    return SimulatedCallOn<BOOL>("BluetoothFindNextRadio", NoDetails, FALSE, find,
                                 HandleKind::RadioFind,
                                 [&](State& state, HandleRecord& record) -> BOOL {
                                     if (radio == nullptr) {
                                         return Fail(ERROR_INVALID_HANDLE, FALSE);
                                     }
                                     // Tested before the step, so that a search at its end stays
                                     // on the last radio and repeats this answer. With two radios,
                                     // position 0 compares 1 >= 2 and moves on to 1; the next call
                                     // compares 2 >= 2 and ends.
                                     if (record.position + 1 >= state.scenario.radios.size()) {
                                         return Fail(ERROR_NO_MORE_ITEMS, FALSE);
                                     }
                                     ++record.position;
                                     *radio = NewRadioHandle(state, record.position);
                                     return TRUE;
                                 });
}

BOOL WINAPI BluetoothFindRadioClose(HBLUETOOTH_RADIO_FIND find) {
    return SimulatedClose("BluetoothFindRadioClose", find, HandleKind::RadioFind);
}

// Answers with its error code instead of setting the last error.
DWORD WINAPI BluetoothGetRadioInfo(HANDLE radio, PBLUETOOTH_RADIO_INFO info) {
    // The return value is itself an error code, so the guard's fallback must be one too: a 0 would
    // read as ERROR_SUCCESS.
    return Guarded<DWORD>(ERROR_NOT_ENOUGH_MEMORY, [&]() -> DWORD {
        // Asked on every GetDevicesJSON call: the details are only made when they are kept.
        nlohmann::json details;
        if (CallLogEnabled()) {
            details = {{"dwSize", info != nullptr ? info->dwSize : 0}};
            if (info != nullptr) {
                details["zeroOutsideSize"] =
                    ZeroOutside(*info, {VIREO_SET_FIELD(BLUETOOTH_RADIO_INFO, dwSize)});
            }
        }
        State& state = GetState();
        std::lock_guard lock(state.mutex);
        if (const auto fault =
                EnterCallLocked(state, "BluetoothGetRadioInfo", std::move(details))) {
            return *fault;
        }
        HandleRecord* record = FindRadioHandle(state, radio);
        // The checks run from the handle to the pointer, the size and the scenario's infoError,
        // and the first to fail decides the code. The structure is written only after all of them
        // have passed.
        if (record == nullptr || record->radio >= state.scenario.radios.size()) {
            return ERROR_INVALID_HANDLE;
        }
        if (info == nullptr) {
            return ERROR_INVALID_PARAMETER;
        }
        if (info->dwSize != sizeof(*info)) {
            return ERROR_REVISION_MISMATCH;
        }
        const auto& simRadio = state.scenario.radios[record->radio];
        if (simRadio.infoError != 0) {
            return simRadio.infoError;
        }
        std::memset(info, 0, sizeof(*info));
        info->dwSize = sizeof(*info);
        info->address.ullLong = simRadio.address;
        CopyName(simRadio.name, info->szName);
        return ERROR_SUCCESS;
    });
}

// Works in three stages: under the mutex it finds the radio and its delay, without it the call is
// counted and sleeps, and under it again the search is opened. An invalid radio handle is only
// noted in the first stage and reported after the delay, the injected fault and the argument
// checks.
HBLUETOOTH_DEVICE_FIND WINAPI BluetoothFindFirstDevice(DeviceSearchParams params,
                                                       BLUETOOTH_DEVICE_INFO* info) {
    return Guarded<HBLUETOOTH_DEVICE_FIND>(nullptr, [&]() -> HBLUETOOTH_DEVICE_FIND {
        nlohmann::json details = nlohmann::json::object();
        if (params != nullptr) {
            details = {{"dwSize", params->dwSize},
                       {"fReturnAuthenticated", params->fReturnAuthenticated},
                       {"fReturnRemembered", params->fReturnRemembered},
                       {"fReturnUnknown", params->fReturnUnknown},
                       {"fReturnConnected", params->fReturnConnected},
                       {"fIssueInquiry", params->fIssueInquiry},
                       {"cTimeoutMultiplier", params->cTimeoutMultiplier}};
            using Params = BLUETOOTH_DEVICE_SEARCH_PARAMS;
            // The alignment gap between cTimeoutMultiplier and hRadio belongs to no listed field,
            // so stray bytes there make this false.
            details["zeroOutsideSetFields"] = ZeroOutside(
                *params,
                {VIREO_SET_FIELD(Params, dwSize), VIREO_SET_FIELD(Params, fReturnAuthenticated),
                 VIREO_SET_FIELD(Params, fReturnRemembered),
                 VIREO_SET_FIELD(Params, fReturnUnknown), VIREO_SET_FIELD(Params, fReturnConnected),
                 VIREO_SET_FIELD(Params, fIssueInquiry),
                 VIREO_SET_FIELD(Params, cTimeoutMultiplier), VIREO_SET_FIELD(Params, hRadio)});
        }
        if (info != nullptr) {
            details["infoSize"] = info->dwSize;
            details["infoZeroOutsideSize"] =
                ZeroOutside(*info, {VIREO_SET_FIELD(BLUETOOTH_DEVICE_INFO, dwSize)});
        }
        State& state = GetState();
        int delay = 0;
        std::size_t radioIndex = 0;
        bool validRadio = false;
        {
            std::lock_guard lock(state.mutex);
            if (params != nullptr) {
                HandleRecord* radio = FindRadioHandle(state, params->hRadio);
                if (radio != nullptr && radio->radio < state.scenario.radios.size()) {
                    validRadio = true;
                    radioIndex = radio->radio;
                    details["radio"] = radioIndex;
                    const auto& simRadio = state.scenario.radios[radioIndex];
                    delay =
                        params->fIssueInquiry ? simRadio.inquiry.delayMs : simRadio.known.delayMs;
                }
            }
        }
        // Made with the mutex released, unlike the EnterCallLocked of the other calls. By now the
        // details also hold the radio's index, present only when the handle was valid.
        const auto fault = EnterCall("BluetoothFindFirstDevice", details);
        // The search blocks for its time whether it then fails or not.
        SleepMs(delay);
        if (fault) {
            return Fail<HBLUETOOTH_DEVICE_FIND>(*fault, nullptr);
        }
        if (params == nullptr || info == nullptr || params->dwSize != sizeof(*params) ||
            info->dwSize != sizeof(*info)) {
            return Fail<HBLUETOOTH_DEVICE_FIND>(ERROR_INVALID_PARAMETER, nullptr);
        }
        if (!validRadio) {
            return Fail<HBLUETOOTH_DEVICE_FIND>(ERROR_INVALID_HANDLE, nullptr);
        }
        std::lock_guard lock(state.mutex);
        // The index dates from before the sleep, and a scenario installed since may have fewer
        // radios: index 1 of two is refused here when only one is left.
        if (radioIndex >= state.scenario.radios.size()) {
            return Fail<HBLUETOOTH_DEVICE_FIND>(ERROR_INVALID_HANDLE, nullptr);
        }
        const auto& simRadio = state.scenario.radios[radioIndex];
        const SimSearch& search = params->fIssueInquiry ? simRadio.inquiry : simRadio.known;
        if (search.error != 0) {
            return Fail<HBLUETOOTH_DEVICE_FIND>(search.error, nullptr);
        }
        HandleRecord find;
        find.kind = HandleKind::DeviceFind;
        find.radio = radioIndex;
        find.inquiry = params->fIssueInquiry != 0;
        find.filter = (params->fReturnAuthenticated ? kAuthenticated : 0u) |
                      (params->fReturnRemembered ? kRemembered : 0u) |
                      (params->fReturnUnknown ? kUnknown : 0u) |
                      (params->fReturnConnected ? kConnected : 0u);
        // The first match is sought before a handle exists, so a search that finds nothing leaves
        // the caller nothing to close. The position of the yielded device goes into the new
        // handle's record, from where BluetoothFindNextDevice continues.
        if (!YieldFrom(state, find, info)) {
            return Fail<HBLUETOOTH_DEVICE_FIND>(ERROR_NO_MORE_ITEMS, nullptr);
        }
        return NewHandle(state, find);
    });
}

BOOL WINAPI BluetoothFindNextDevice(HBLUETOOTH_DEVICE_FIND find, BLUETOOTH_DEVICE_INFO* info) {
    return SimulatedCallOn<BOOL>(
        "BluetoothFindNextDevice", NoDetails, FALSE, find, HandleKind::DeviceFind,
        [&](State& state, HandleRecord& record) -> BOOL {
            // Checked before the position moves, so that a refused call skips no device.
            if (info == nullptr || info->dwSize != sizeof(*info)) {
                return Fail(ERROR_INVALID_PARAMETER, FALSE);
            }
            // Steps off the device yielded last, which YieldFrom would otherwise find again. Past
            // the end the position keeps growing, and further calls still answer
            // ERROR_NO_MORE_ITEMS.
            ++record.position;
            return YieldFrom(state, record, info) ? TRUE : Fail(ERROR_NO_MORE_ITEMS, FALSE);
        });
}

BOOL WINAPI BluetoothFindDeviceClose(HBLUETOOTH_DEVICE_FIND find) {
    return SimulatedClose("BluetoothFindDeviceClose", find, HandleKind::DeviceFind);
}

}  // extern "C"
