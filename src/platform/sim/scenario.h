// What the simulated platform reports: radios, their devices, the driver's signal answers,
// device interfaces, failures with their error codes, and how long calls take.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_interface_classes.h"

namespace vireo::sim {

using ErrorCode = std::uint32_t;

struct SimDevice {
    std::uint64_t address = 0;  // 48-bit value, most significant byte first in its text form
    std::u16string name;
    std::uint32_t classOfDevice = 0;
    // Raw BOOL values as the platform writes them; a scenario may use values other than 0 and 1.
    int authenticated = 0;
    int remembered = 0;
    int connected = 0;
};

// The radio driver's answer to the signal-strength control request for one device.
struct SignalAnswer {
    bool succeeds = false;
    std::uint8_t byte = 0;
    ErrorCode error = 1;  // ERROR_INVALID_FUNCTION: what a driver without the request says
    int delayMs = 0;
};

// A search of one kind on one radio: the devices it yields, or the error it fails with.
struct SimSearch {
    std::vector<SimDevice> devices;
    ErrorCode error = 0;  // non-zero: BluetoothFindFirstDevice fails with this code
    int delayMs = 0;      // time BluetoothFindFirstDevice blocks before answering
};

struct SimRadio {
    std::uint64_t address = 0;
    std::u16string name;
    ErrorCode infoError = 0;  // non-zero: BluetoothGetRadioInfo answers this
    SimSearch known;          // fIssueInquiry FALSE
    SimSearch inquiry;        // fIssueInquiry TRUE
    std::map<std::uint64_t, SignalAnswer> signal;
    SignalAnswer signalDefault;
};

// One device interface as the setup API lists it, with the device behind it. A missing optional
// property cannot be read.
//
// In a scenario, "interfaces" holds one key per interface class (the scenario keys of
// sim_interface_classes.h: "bluetooth" for the Bluetooth device setup class, "bluetoothLe"
// for the Bluetooth LE device interface class); each is either an array of interfaces or
// {"openError": code, "interfaces": [...]}. An interface is an object with the keys
//   "devicePath"          text: the path the detail call reports
//   "friendlyName"        text, or null: the device's SPDRP_FRIENDLYNAME (absent: unreadable)
//   "description"         text, or null: SPDRP_DEVICEDESC (absent: unreadable)
//   "hardwareIds"         array of texts, or null: SPDRP_HARDWAREID (absent: unreadable)
//   "present"             false: listed only when DIGCF_PRESENT is not asked for (default true)
//   "noRequiredSize"      true: the detail calls fail without reporting a size
//   "reportedDetailSize"  number: the size that the detail call without buffer reports in place
//                         of the true one
//   "detailError"         code: the detail call with a buffer fails with it
//   "allocationFails"     true: the heap block for the detail cannot be had
// Texts are strings, or arrays of UTF-16 code units for texts that UTF-8 cannot carry.
struct SimInterface {
    std::u16string devicePath;
    std::optional<std::u16string> friendlyName;
    std::optional<std::u16string> description;
    std::optional<std::vector<std::u16string>> hardwareIds;
    bool present = true;
    bool noRequiredSize = false;
    std::optional<std::uint32_t> reportedDetailSize;
    ErrorCode detailError = 0;
    bool allocationFails = false;
};

struct SimInterfaceClass {
    ErrorCode openError = 0;  // non-zero: SetupDiGetClassDevsW fails with this code
    std::vector<SimInterface> interfaces;
};

// A call that fails on its n-th occurrence (1-based, counted per call name) with a code. A
// scenario that names no code, or 0, gets the code that the platform itself reports when it
// fails that call, as SimFailNthCall does for an error of 0.
struct SimFault {
    std::string call;
    int occurrence = 1;
    ErrorCode error = 0;
};

struct SimClock {
    std::uint64_t startMs = 0;
    std::uint64_t stepMs = 0;
};

struct Scenario {
    std::vector<SimRadio> radios;
    ErrorCode radioSearchError = 259;  // ERROR_NO_MORE_ITEMS when there is no radio
    int radioSearchDelayMs = 0;
    // "seed", a number up to 2^32 - 1: fixes the library's random draws (random_draw.h). Each
    // device's drawn signal is then the same in every scan, and the draws that belong to no
    // device follow one sequence from the scenario's load.
    std::optional<std::uint32_t> seed;
    // "clock": {"startMs": number, "stepMs": number}: fixes the library's clock
    // (steady_clock.h). Its first reading after the scenario's load is startMs, and each reading
    // is stepMs later than the one before (0: the clock stands still).
    std::optional<SimClock> clock;
    // In the order of kSimInterfaceClasses.
    std::array<SimInterfaceClass, kSimInterfaceClassCount> interfaceClasses;
    std::vector<SimFault> faults;
};

// Parses a scenario from JSON text. On a fault, returns nothing and sets `error` to a sentence
// that names what is wrong and where (for example "radios[1].known[0].address: ...").
std::optional<Scenario> ParseScenario(const std::string& json, std::string& error);

}  // namespace vireo::sim
