/*
 * Turns the JSON text of a scenario into the structures the simulator answers from, or into one
 * message that names the place of the first fault found. ParseScenario parses the text and hands
 * the root to ScenarioOf, which works down through radios, searches, devices, interfaces and
 * faults. Each reader takes a JSON value and its path, such as radios[0].known.devices[1].address,
 * and returns a finished value or throws through Fail. Objects have their keys checked before
 * members are read, and an absent optional member keeps the default of its structure. Nothing is
 * shared between calls, and a failed parse yields no partial scenario.
 */
#include "platform/sim/scenario.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "platform/address_text_parse.h"
#include "platform/sim/sim_failable_calls.h"
#include "platform/utf8_to_utf16.h"

namespace vireo::sim {
namespace {

using nlohmann::json;

// Thrown while parsing; carries the path of the offending element.
struct ScenarioFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Being noreturn lets the readers end in a call to this without a return value, and lets the code
// after a check rely on that check having passed.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw ScenarioFault(where + ": " + what);
}

// A text value; "\\uD800" style escapes in the JSON reach us as UTF-8 of the code point, which
// nlohmann rejects for lone surrogates, so scenarios give such texts as arrays of code units.
std::u16string TextOf(const json& value, const std::string& where) {
    if (value.is_string()) {
        // The parser lets only well-formed UTF-8 through; a scenario built in code may not.
        std::optional<std::u16string> text = Utf8ToUtf16IfValid(value.get<std::string>());
        if (!text) {
            Fail(where, "text is not valid UTF-8");
        }
        // The text sits inside the optional, so without the move it would be copied into the
        // result.
        return std::move(*text);
    }
    if (value.is_array()) {
        std::u16string out;
        for (const auto& unit : value) {
            // The array may hold what a JSON string cannot: [55296] is the lone surrogate 0xD800.
            // Negative numbers and fractions are not of the unsigned kind and fail here; an empty
            // array gives an empty text.
            if (!unit.is_number_unsigned() || unit.get<std::uint64_t>() > 0xFFFF) {
                Fail(where, "a code unit array holds only numbers from 0 to 65535");
            }
            out.push_back(static_cast<char16_t>(unit.get<std::uint32_t>()));
        }
        return out;
    }
    Fail(where, "expected a text (a string, or an array of UTF-16 code units)");
}

// Reads a number from 0 to `max`, given as a JSON number or as a text. JSON has no hexadecimal, so
// the text form is how a scenario writes one: "0x1F" is 31.
std::uint64_t UnsignedOf(const json& value, const std::string& where, std::uint64_t max) {
    std::uint64_t result = 0;
    if (value.is_number_unsigned()) {
        result = value.get<std::uint64_t>();
    } else if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        // The JSON parser stores non-negative integers as unsigned, but a value built in code from
        // a signed int stays signed even when positive, and is accepted here.
        result = static_cast<std::uint64_t>(value.get<std::int64_t>());
    } else if (value.is_string()) {
        const std::string text = value.get<std::string>();
        std::size_t used = 0;
        try {
            // Base 0 takes the base from the prefix, so a leading zero means octal: "010" is 8. A
            // text without digits, or beyond 64 bits, throws, and is reported below with its
            // place.
            result = std::stoull(text, &used, 0);
        } catch (const std::exception&) {
            Fail(where, "expected a number, got \"" + text + "\"");
        }
        // stoull stops at the first character it cannot use: "12ms" gives 12 with `used` at 2 of 4
        // characters, which must fail rather than pass as 12.
        if (used != text.size()) {
            Fail(where, "expected a number, got \"" + text + "\"");
        }
    } else {
        Fail(where, "expected a non-negative number");
    }
    // Callers cast the result to narrower types, so this bound is what keeps those casts from
    // losing bits.
    if (result > max) {
        Fail(where, "number too large (at most " + std::to_string(max) + ")");
    }
    return result;
}

// An integer is kept as it is, not reduced to 0 or 1, so a scenario can give a device flag of 2,
// which the library must not count as set. Use IsSet where only zero or not matters.
int FlagOf(const json& value, const std::string& where) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number_integer()) {
        return value.get<int>();
    }
    Fail(where, "expected true, false or an integer");
}

// Refuses a misspelt key, which would otherwise leave a default in place unnoticed. It also
// establishes that the value is an object, which the member reads that follow depend on.
template <typename Keys>
void CheckKeysIn(const json& object, const std::string& where, const Keys& allowed) {
    if (!object.is_object()) {
        Fail(where, "expected an object");
    }
    for (const auto& item : object.items()) {
        bool known = false;
        for (std::string_view key : allowed) {
            known = known || item.key() == key;
        }
        if (!known) {
            Fail(where, "unknown key \"" + item.key() + "\"");
        }
    }
}

// A braced list cannot be deduced as the template's `Keys`, so this overload gives it a type.
void CheckKeys(const json& object, const std::string& where,
               std::initializer_list<std::string_view> allowed) {
    CheckKeysIn(object, where, allowed);
}

// An empty `where` stands for the root, so a top-level member reads as "seed" and not ".seed".
std::string At(const std::string& where, const std::string& key) {
    return where.empty() ? key : where + "." + key;
}

std::string At(const std::string& where, std::size_t index) {
    return where + "[" + std::to_string(index) + "]";
}

std::uint64_t AddressOf(const json& value, const std::string& where) {
    if (!value.is_string()) {
        Fail(where, "expected an address text like \"00:1A:7D:0A:0B:0C\"");
    }
    auto address = ParseColonAddress(value.get<std::string>());
    if (!address) {
        Fail(where, "expected an address text like \"00:1A:7D:0A:0B:0C\", got \"" +
                        value.get<std::string>() + "\"");
    }
    return *address;
}

// In milliseconds, at most ten minutes, which fits an int.
int DelayOf(const json& value, const std::string& where) {
    return static_cast<int>(UnsignedOf(value, where, 600000));
}

ErrorCode ErrorOf(const json& value, const std::string& where) {
    return static_cast<ErrorCode>(UnsignedOf(value, where, 0xFFFFFFFFu));
}

// Up to 2^40 ms (some 35 years), so that a reading in nanoseconds never overflows.
constexpr std::uint64_t kLongestClockMs = std::uint64_t{1} << 40;

SimClock ClockOf(const json& value, const std::string& where) {
    // Checked ahead of CheckKeys so that the message can show the expected shape.
    if (!value.is_object()) {
        Fail(where, R"(expected {"startMs": number, "stepMs": number})");
    }
    CheckKeys(value, where, {"startMs", "stepMs"});
    SimClock clock;
    if (value.contains("startMs")) {
        // The limit of 2^40 ms is about 1.1e18 ns, below the 9.2e18 that a signed 64-bit number
        // holds. Start and step are each bounded on their own.
        clock.startMs = UnsignedOf(value["startMs"], At(where, "startMs"), kLongestClockMs);
    }
    if (value.contains("stepMs")) {
        clock.stepMs = UnsignedOf(value["stepMs"], At(where, "stepMs"), kLongestClockMs);
    }
    return clock;
}

// Reads the member `key` of `object` into `field` with `read`, when the object has it.
template <typename Field, typename Read>
void Member(const json& object, const std::string& where, const char* key, Field& field,
            Read read) {
    // A member that is present but null still goes to `read`, so a reader can give null a meaning
    // of its own, as OptionalTextOf and TextListOf do.
    if (object.contains(key)) {
        field = read(object[key], At(where, key));
    }
}

// Calls `each` with every element of `list` and its place; `what` says what else it was.
template <typename Each>
void ForEachIn(const json& list, const std::string& where, const char* what, Each each) {
    if (!list.is_array()) {
        Fail(where, what);
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        each(list[i], At(where, i));
    }
}

// The elements of the array `list`, each read by `itemOf`; `what` says what else it was.
template <typename ItemOf>
auto ListOf(const json& list, const std::string& where, const char* what, ItemOf itemOf) {
    // The call inside decltype is not evaluated; it only takes the element type from the reader's
    // return type.
    std::vector<decltype(itemOf(list, where))> items;
    ForEachIn(list, where, what, [&](const json& item, const std::string& place) {
        items.push_back(itemOf(item, place));
    });
    return items;
}

bool IsSet(const json& value, const std::string& where) {
    return FlagOf(value, where) != 0;
}

std::uint32_t Unsigned32Of(const json& value, const std::string& where) {
    return static_cast<std::uint32_t>(UnsignedOf(value, where, 0xFFFFFFFFu));
}

SimDevice DeviceOf(const json& value, const std::string& where) {
    CheckKeys(value, where,
              {"address", "name", "classOfDevice", "authenticated", "remembered", "connected"});
    SimDevice device;
    // Member skips an absent key silently, so the one required member needs its own check, or the
    // device would keep the default address.
    if (!value.contains("address")) {
        Fail(where, "a device needs an \"address\"");
    }
    Member(value, where, "address", device.address, AddressOf);
    Member(value, where, "name", device.name, TextOf);
    Member(value, where, "classOfDevice", device.classOfDevice, Unsigned32Of);
    Member(value, where, "authenticated", device.authenticated, FlagOf);
    Member(value, where, "remembered", device.remembered, FlagOf);
    Member(value, where, "connected", device.connected, FlagOf);
    return device;
}

constexpr const char* kNoDevices = "expected an array of devices";

// A bare array is the short form for devices alone, leaving error and delay at their defaults. The
// object form may give devices and an error together.
SimSearch SearchOf(const json& value, const std::string& where) {
    SimSearch search;
    if (value.is_array()) {
        search.devices = ListOf(value, where, kNoDevices, DeviceOf);
        return search;
    }
    CheckKeys(value, where, {"devices", "error", "delayMs"});
    if (value.contains("devices")) {
        search.devices = ListOf(value["devices"], At(where, "devices"), kNoDevices, DeviceOf);
    }
    Member(value, where, "error", search.error, ErrorOf);
    Member(value, where, "delayMs", search.delayMs, DelayOf);
    return search;
}

// The byte is given raw, so a negative strength is written in two's complement: -60 dBm is 256 -
// 60 = 196, and -60 itself is refused.
std::uint8_t ByteOf(const json& value, const std::string& where) {
    return static_cast<std::uint8_t>(UnsignedOf(value, where, 255));
}

SignalAnswer SignalOf(const json& value, const std::string& where) {
    SignalAnswer answer;
    // A bare number is short for a successful answer with that byte and the default delay.
    if (value.is_number()) {
        answer.succeeds = true;
        answer.byte = ByteOf(value, where);
        return answer;
    }
    CheckKeys(value, where, {"device", "byte", "error", "delayMs"});
    // Success is decided by the presence of "byte" alone, so an "error" beside it would have no
    // clear meaning.
    if (value.contains("byte") && value.contains("error")) {
        Fail(where, "an answer has either a \"byte\" or an \"error\"");
    }
    // An answer with neither member, such as {"delayMs": 50}, is a failure with the default error
    // code.
    answer.succeeds = value.contains("byte");
    Member(value, where, "byte", answer.byte, ByteOf);
    Member(value, where, "error", answer.error, ErrorOf);
    Member(value, where, "delayMs", answer.delayMs, DelayOf);
    return answer;
}

SimRadio RadioOf(const json& value, const std::string& where) {
    CheckKeys(value, where,
              {"address", "name", "infoError", "known", "inquiry", "signal", "signalDefault"});
    SimRadio radio;
    Member(value, where, "address", radio.address, AddressOf);
    Member(value, where, "name", radio.name, TextOf);
    Member(value, where, "infoError", radio.infoError, ErrorOf);
    Member(value, where, "known", radio.known, SearchOf);
    Member(value, where, "inquiry", radio.inquiry, SearchOf);
    if (value.contains("signal")) {
        ForEachIn(value["signal"], At(where, "signal"), "expected an array of answers",
                  [&](const json& item, const std::string& place) {
                      // SignalOf would accept a bare number, but in this list an answer without a
                      // device has no key to be stored under.
                      if (!item.is_object() || !item.contains("device")) {
                          Fail(place, "an answer names its \"device\"");
                      }
                      // The parsed address is the key, so a later answer for the same device
                      // replaces an earlier one.
                      radio.signal[AddressOf(item["device"], At(place, "device"))] =
                          SignalOf(item, place);
                  });
    }
    Member(value, where, "signalDefault", radio.signalDefault, SignalOf);
    return radio;
}

// Null means the property cannot be read, which differs from an empty array: that is a readable
// list without entries.
std::optional<std::vector<std::u16string>> TextListOf(const json& value, const std::string& where) {
    if (value.is_null()) {
        return std::nullopt;
    }
    return ListOf(value, where, "expected an array of texts, or null for an unreadable property",
                  TextOf);
}

std::optional<std::u16string> OptionalTextOf(const json& value, const std::string& where) {
    if (value.is_null()) {
        return std::nullopt;
    }
    return TextOf(value, where);
}

SimInterface InterfaceOf(const json& value, const std::string& where) {
    CheckKeys(value, where,
              {"devicePath", "friendlyName", "description", "hardwareIds", "present",
               "noRequiredSize", "reportedDetailSize", "detailError", "allocationFails"});
    SimInterface item;
    Member(value, where, "devicePath", item.devicePath, TextOf);
    Member(value, where, "friendlyName", item.friendlyName, OptionalTextOf);
    Member(value, where, "description", item.description, OptionalTextOf);
    Member(value, where, "hardwareIds", item.hardwareIds, TextListOf);
    // Switches go through IsSet, so any nonzero integer turns them on, unlike the device flags,
    // which keep their number.
    Member(value, where, "present", item.present, IsSet);
    Member(value, where, "reportedDetailSize", item.reportedDetailSize, Unsigned32Of);
    Member(value, where, "noRequiredSize", item.noRequiredSize, IsSet);
    Member(value, where, "detailError", item.detailError, ErrorOf);
    Member(value, where, "allocationFails", item.allocationFails, IsSet);
    return item;
}

constexpr const char* kNoInterfaces = "expected an array of interfaces";

// Like a search, a class is either a bare array of interfaces or an object that can also carry the
// error for opening it.
SimInterfaceClass InterfaceClassOf(const json& value, const std::string& where) {
    SimInterfaceClass cls;
    if (value.is_array()) {
        cls.interfaces = ListOf(value, where, kNoInterfaces, InterfaceOf);
        return cls;
    }
    CheckKeys(value, where, {"openError", "interfaces"});
    Member(value, where, "openError", cls.openError, ErrorOf);
    if (value.contains("interfaces")) {
        cls.interfaces =
            ListOf(value["interfaces"], At(where, "interfaces"), kNoInterfaces, InterfaceOf);
    }
    return cls;
}

SimFault FaultOf(const json& value, const std::string& where) {
    CheckKeys(value, where, {"call", "occurrence", "error"});
    SimFault fault;
    if (!value.contains("call") || !value["call"].is_string()) {
        Fail(where, "a fault names its \"call\"");
    }
    fault.call = value["call"].get<std::string>();
    // A fault that can never fire would let a test pass without the failure it is about.
    const auto platformCode = FailureCodeOfFailableCall(fault.call);
    // The lookup both validates the name and supplies the code used below when the fault gives
    // none.
    if (!platformCode) {
        Fail(At(where, "call"),
             "unknown call \"" + fault.call + "\"; a fault names one of " + FailableCallNames());
    }
    if (value.contains("occurrence")) {
        fault.occurrence =
            static_cast<int>(UnsignedOf(value["occurrence"], At(where, "occurrence"), 1000000));
        // UnsignedOf accepts 0, but the first call is occurrence 1, so 0 would match no call.
        if (fault.occurrence == 0) {
            Fail(At(where, "occurrence"), "occurrences count from 1");
        }
    }
    if (value.contains("error")) {
        fault.error = ErrorOf(value["error"], At(where, "error"));
    }
    // An explicit error of 0 is treated like none given, so a fault cannot be set to fail with
    // code 0.
    if (fault.error == 0) {
        fault.error = *platformCode;
    }
    return fault;
}

// Every member is optional, so {} gives a default scenario. "description" is allowed but not read.
Scenario ScenarioOf(const json& root) {
    CheckKeys(root, "scenario",
              {"description", "radios", "radioSearchError", "radioSearchDelayMs", "interfaces",
               "faults", "seed", "clock"});
    Scenario scenario;
    if (root.contains("radios")) {
        scenario.radios = ListOf(root["radios"], "radios", "expected an array of radios", RadioOf);
    }
    Member(root, "", "radioSearchError", scenario.radioSearchError, ErrorOf);
    Member(root, "", "radioSearchDelayMs", scenario.radioSearchDelayMs, DelayOf);
    // ErrorOf serves here for its range: the seed is any 32-bit unsigned number.
    Member(root, "", "seed", scenario.seed, ErrorOf);
    Member(root, "", "clock", scenario.clock, ClockOf);
    if (root.contains("interfaces")) {
        const json& interfaces = root["interfaces"];
        std::array<std::string_view, kSimInterfaceClassCount> keys;
        for (std::size_t i = 0; i < kSimInterfaceClassCount; ++i) {
            // The allowed keys come from the class table, so a row added there is accepted here
            // without a change.
            keys[i] = kSimInterfaceClasses[i].scenarioKey;
        }
        CheckKeysIn(interfaces, "interfaces", keys);
        for (std::size_t i = 0; i < kSimInterfaceClassCount; ++i) {
            // Member needs a NUL-terminated key, which a string_view does not promise, hence the
            // copy. The index ties each result to its row of the class table, so both must keep
            // the same order.
            const std::string key(keys[i]);
            Member(interfaces, "interfaces", key.c_str(), scenario.interfaceClasses[i],
                   InterfaceClassOf);
        }
    }
    if (root.contains("faults")) {
        scenario.faults = ListOf(root["faults"], "faults", "expected an array of faults", FaultOf);
    }
    return scenario;
}

}  // namespace

// Reports every standard exception through `error` and an empty result instead of throwing. On
// success `error` is left untouched, so callers must test the result and not the message.
std::optional<Scenario> ParseScenario(const std::string& text, std::string& error) {
    try {
        const json root = json::parse(text);
        return ScenarioOf(root);
    } catch (const json::parse_error& e) {
        // The specific handlers come before the one for std::exception, their common base, which
        // would otherwise take their faults and label them all as unreadable.
        error = std::string("not valid JSON: ") + e.what();
    } catch (const ScenarioFault& e) {
        error = e.what();
    } catch (const std::exception& e) {
        error = std::string("unreadable scenario: ") + e.what();
    }
    return std::nullopt;
}

}  // namespace vireo::sim
