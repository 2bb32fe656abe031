#include "platform/sim/scenario.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

#include "platform/sim/sim_failable_calls.h"

namespace vireo::sim {
namespace {

using nlohmann::json;

// Thrown while parsing; carries the path of the offending element.
struct ScenarioFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw ScenarioFault(where + ": " + what);
}

std::u16string Utf16FromUtf8(const std::string& text, const std::string& where) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        char32_t cp = 0;
        int extra = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F;
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F;
            extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07;
            extra = 3;
        } else {
            Fail(where, "text is not valid UTF-8");
        }
        if (extra > 0 && i + extra >= text.size()) {
            Fail(where, "text is not valid UTF-8");
        }
        for (int k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                Fail(where, "text is not valid UTF-8");
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// A text value; "\\uD800" style escapes in the JSON reach us as UTF-8 of the code point, which
// nlohmann rejects for lone surrogates, so scenarios give such texts as arrays of code units.
std::u16string TextOf(const json& value, const std::string& where) {
    if (value.is_string()) {
        return Utf16FromUtf8(value.get<std::string>(), where);
    }
    if (value.is_array()) {
        std::u16string out;
        for (const auto& unit : value) {
            if (!unit.is_number_unsigned() || unit.get<std::uint64_t>() > 0xFFFF) {
                Fail(where, "a code unit array holds only numbers from 0 to 65535");
            }
            out.push_back(static_cast<char16_t>(unit.get<std::uint32_t>()));
        }
        return out;
    }
    Fail(where, "expected a text (a string, or an array of UTF-16 code units)");
}

std::uint64_t UnsignedOf(const json& value, const std::string& where, std::uint64_t max) {
    std::uint64_t result = 0;
    if (value.is_number_unsigned()) {
        result = value.get<std::uint64_t>();
    } else if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        result = static_cast<std::uint64_t>(value.get<std::int64_t>());
    } else if (value.is_string()) {
        const std::string text = value.get<std::string>();
        std::size_t used = 0;
        try {
            result = std::stoull(text, &used, 0);
        } catch (const std::exception&) {
            Fail(where, "expected a number, got \"" + text + "\"");
        }
        if (used != text.size()) {
            Fail(where, "expected a number, got \"" + text + "\"");
        }
    } else {
        Fail(where, "expected a non-negative number");
    }
    if (result > max) {
        Fail(where, "number too large (at most " + std::to_string(max) + ")");
    }
    return result;
}

int FlagOf(const json& value, const std::string& where) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number_integer()) {
        return value.get<int>();
    }
    Fail(where, "expected true, false or an integer");
}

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

void CheckKeys(const json& object, const std::string& where,
               std::initializer_list<std::string_view> allowed) {
    CheckKeysIn(object, where, allowed);
}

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
    auto address = ParseAddress(value.get<std::string>());
    if (!address) {
        Fail(where, "expected an address text like \"00:1A:7D:0A:0B:0C\", got \"" +
                        value.get<std::string>() + "\"");
    }
    return *address;
}

int DelayOf(const json& value, const std::string& where) {
    return static_cast<int>(UnsignedOf(value, where, 600000));
}

ErrorCode ErrorOf(const json& value, const std::string& where) {
    return static_cast<ErrorCode>(UnsignedOf(value, where, 0xFFFFFFFFu));
}

SimDevice DeviceOf(const json& value, const std::string& where) {
    CheckKeys(value, where,
              {"address", "name", "classOfDevice", "authenticated", "remembered", "connected"});
    SimDevice device;
    if (!value.contains("address")) {
        Fail(where, "a device needs an \"address\"");
    }
    device.address = AddressOf(value["address"], At(where, "address"));
    if (value.contains("name")) {
        device.name = TextOf(value["name"], At(where, "name"));
    }
    if (value.contains("classOfDevice")) {
        device.classOfDevice = static_cast<std::uint32_t>(
            UnsignedOf(value["classOfDevice"], At(where, "classOfDevice"), 0xFFFFFFFFu));
    }
    if (value.contains("authenticated")) {
        device.authenticated = FlagOf(value["authenticated"], At(where, "authenticated"));
    }
    if (value.contains("remembered")) {
        device.remembered = FlagOf(value["remembered"], At(where, "remembered"));
    }
    if (value.contains("connected")) {
        device.connected = FlagOf(value["connected"], At(where, "connected"));
    }
    return device;
}

SimSearch SearchOf(const json& value, const std::string& where) {
    SimSearch search;
    if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            search.devices.push_back(DeviceOf(value[i], At(where, i)));
        }
        return search;
    }
    CheckKeys(value, where, {"devices", "error", "delayMs"});
    if (value.contains("devices")) {
        const json& devices = value["devices"];
        if (!devices.is_array()) {
            Fail(At(where, "devices"), "expected an array of devices");
        }
        for (std::size_t i = 0; i < devices.size(); ++i) {
            search.devices.push_back(DeviceOf(devices[i], At(At(where, "devices"), i)));
        }
    }
    if (value.contains("error")) {
        search.error = ErrorOf(value["error"], At(where, "error"));
    }
    if (value.contains("delayMs")) {
        search.delayMs = DelayOf(value["delayMs"], At(where, "delayMs"));
    }
    return search;
}

SignalAnswer SignalOf(const json& value, const std::string& where) {
    SignalAnswer answer;
    if (value.is_number()) {
        answer.succeeds = true;
        answer.byte = static_cast<std::uint8_t>(UnsignedOf(value, where, 255));
        return answer;
    }
    CheckKeys(value, where, {"device", "byte", "error", "delayMs"});
    if (value.contains("byte") && value.contains("error")) {
        Fail(where, "an answer has either a \"byte\" or an \"error\"");
    }
    if (value.contains("byte")) {
        answer.succeeds = true;
        answer.byte = static_cast<std::uint8_t>(UnsignedOf(value["byte"], At(where, "byte"), 255));
    }
    if (value.contains("error")) {
        answer.error = ErrorOf(value["error"], At(where, "error"));
    }
    if (value.contains("delayMs")) {
        answer.delayMs = DelayOf(value["delayMs"], At(where, "delayMs"));
    }
    return answer;
}

SimRadio RadioOf(const json& value, const std::string& where) {
    CheckKeys(value, where,
              {"address", "name", "infoError", "known", "inquiry", "signal", "signalDefault"});
    SimRadio radio;
    if (value.contains("address")) {
        radio.address = AddressOf(value["address"], At(where, "address"));
    }
    if (value.contains("name")) {
        radio.name = TextOf(value["name"], At(where, "name"));
    }
    if (value.contains("infoError")) {
        radio.infoError = ErrorOf(value["infoError"], At(where, "infoError"));
    }
    if (value.contains("known")) {
        radio.known = SearchOf(value["known"], At(where, "known"));
    }
    if (value.contains("inquiry")) {
        radio.inquiry = SearchOf(value["inquiry"], At(where, "inquiry"));
    }
    if (value.contains("signal")) {
        const json& signal = value["signal"];
        if (!signal.is_array()) {
            Fail(At(where, "signal"), "expected an array of answers");
        }
        for (std::size_t i = 0; i < signal.size(); ++i) {
            const std::string place = At(At(where, "signal"), i);
            if (!signal[i].is_object() || !signal[i].contains("device")) {
                Fail(place, "an answer names its \"device\"");
            }
            radio.signal[AddressOf(signal[i]["device"], At(place, "device"))] =
                SignalOf(signal[i], place);
        }
    }
    if (value.contains("signalDefault")) {
        radio.signalDefault = SignalOf(value["signalDefault"], At(where, "signalDefault"));
    }
    return radio;
}

std::optional<std::vector<std::u16string>> TextListOf(const json& value, const std::string& where) {
    if (value.is_null()) {
        return std::nullopt;
    }
    if (!value.is_array()) {
        Fail(where, "expected an array of texts, or null for an unreadable property");
    }
    std::vector<std::u16string> texts;
    for (std::size_t i = 0; i < value.size(); ++i) {
        texts.push_back(TextOf(value[i], At(where, i)));
    }
    return texts;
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
    if (value.contains("devicePath")) {
        item.devicePath = TextOf(value["devicePath"], At(where, "devicePath"));
    }
    if (value.contains("friendlyName")) {
        item.friendlyName = OptionalTextOf(value["friendlyName"], At(where, "friendlyName"));
    }
    if (value.contains("description")) {
        item.description = OptionalTextOf(value["description"], At(where, "description"));
    }
    if (value.contains("hardwareIds")) {
        item.hardwareIds = TextListOf(value["hardwareIds"], At(where, "hardwareIds"));
    }
    if (value.contains("present")) {
        item.present = FlagOf(value["present"], At(where, "present")) != 0;
    }
    if (value.contains("reportedDetailSize")) {
        item.reportedDetailSize = static_cast<std::uint32_t>(
            UnsignedOf(value["reportedDetailSize"], At(where, "reportedDetailSize"), 0xFFFFFFFFu));
    }
    if (value.contains("noRequiredSize")) {
        item.noRequiredSize = FlagOf(value["noRequiredSize"], At(where, "noRequiredSize")) != 0;
    }
    if (value.contains("detailError")) {
        item.detailError = ErrorOf(value["detailError"], At(where, "detailError"));
    }
    if (value.contains("allocationFails")) {
        item.allocationFails = FlagOf(value["allocationFails"], At(where, "allocationFails")) != 0;
    }
    return item;
}

SimInterfaceClass InterfaceClassOf(const json& value, const std::string& where) {
    SimInterfaceClass cls;
    if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            cls.interfaces.push_back(InterfaceOf(value[i], At(where, i)));
        }
        return cls;
    }
    CheckKeys(value, where, {"openError", "interfaces"});
    if (value.contains("openError")) {
        cls.openError = ErrorOf(value["openError"], At(where, "openError"));
    }
    if (value.contains("interfaces")) {
        const json& list = value["interfaces"];
        if (!list.is_array()) {
            Fail(At(where, "interfaces"), "expected an array of interfaces");
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            cls.interfaces.push_back(InterfaceOf(list[i], At(At(where, "interfaces"), i)));
        }
    }
    return cls;
}

Scenario ScenarioOf(const json& root) {
    CheckKeys(root, "scenario",
              {"description", "radios", "radioSearchError", "radioSearchDelayMs", "interfaces",
               "faults"});
    Scenario scenario;
    if (root.contains("radios")) {
        const json& radios = root["radios"];
        if (!radios.is_array()) {
            Fail("radios", "expected an array of radios");
        }
        for (std::size_t i = 0; i < radios.size(); ++i) {
            scenario.radios.push_back(RadioOf(radios[i], At("radios", i)));
        }
    }
    if (root.contains("radioSearchError")) {
        scenario.radioSearchError = ErrorOf(root["radioSearchError"], "radioSearchError");
    }
    if (root.contains("radioSearchDelayMs")) {
        scenario.radioSearchDelayMs = DelayOf(root["radioSearchDelayMs"], "radioSearchDelayMs");
    }
    if (root.contains("interfaces")) {
        const json& interfaces = root["interfaces"];
        std::array<std::string_view, kInterfaceClassCount> keys;
        for (std::size_t i = 0; i < kInterfaceClassCount; ++i) {
            keys[i] = kInterfaceClasses[i].scenarioKey;
        }
        CheckKeysIn(interfaces, "interfaces", keys);
        for (std::size_t i = 0; i < kInterfaceClassCount; ++i) {
            const std::string key(keys[i]);
            if (interfaces.contains(key)) {
                scenario.interfaceClasses[i] =
                    InterfaceClassOf(interfaces[key], At("interfaces", key));
            }
        }
    }
    if (root.contains("faults")) {
        const json& faults = root["faults"];
        if (!faults.is_array()) {
            Fail("faults", "expected an array of faults");
        }
        for (std::size_t i = 0; i < faults.size(); ++i) {
            const std::string where = At("faults", i);
            CheckKeys(faults[i], where, {"call", "occurrence", "error"});
            SimFault fault;
            if (!faults[i].contains("call") || !faults[i]["call"].is_string()) {
                Fail(where, "a fault names its \"call\"");
            }
            fault.call = faults[i]["call"].get<std::string>();
            // A fault that can never fire would let a test pass without the failure it is about.
            const auto platformCode = FailureCodeOfFailableCall(fault.call);
            if (!platformCode) {
                Fail(At(where, "call"), "unknown call \"" + fault.call +
                                            "\"; a fault names one of " + FailableCallNames());
            }
            if (faults[i].contains("occurrence")) {
                fault.occurrence = static_cast<int>(
                    UnsignedOf(faults[i]["occurrence"], At(where, "occurrence"), 1000000));
                if (fault.occurrence == 0) {
                    Fail(At(where, "occurrence"), "occurrences count from 1");
                }
            }
            if (faults[i].contains("error")) {
                fault.error = ErrorOf(faults[i]["error"], At(where, "error"));
            }
            if (fault.error == 0) {
                fault.error = *platformCode;
            }
            scenario.faults.push_back(fault);
        }
    }
    return scenario;
}

}  // namespace

std::optional<std::uint64_t> ParseAddress(const std::string& text) {
    if (text.size() != 17) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (std::size_t group = 0; group < 6; ++group) {
        if (group > 0 && text[group * 3 - 1] != ':') {
            return std::nullopt;
        }
        for (std::size_t k = 0; k < 2; ++k) {
            const char c = text[group * 3 + k];
            int digit = -1;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            }
            if (digit < 0) {
                return std::nullopt;
            }
            value = (value << 4) | static_cast<std::uint64_t>(digit);
        }
    }
    return value;
}

std::optional<Scenario> ParseScenario(const std::string& text, std::string& error) {
    try {
        const json root = json::parse(text);
        return ScenarioOf(root);
    } catch (const json::parse_error& e) {
        error = std::string("not valid JSON: ") + e.what();
    } catch (const ScenarioFault& e) {
        error = e.what();
    } catch (const std::exception& e) {
        error = std::string("unreadable scenario: ") + e.what();
    }
    return std::nullopt;
}

}  // namespace vireo::sim
