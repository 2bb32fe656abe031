// The D-Bus side of the BlueZ backend: one connection to the system bus per search, the object
// snapshot of org.bluez, and the inquiry. Windows answers its Bluetooth calls from the radio
// driver's current state, and a search there never sees a half-changed state; one
// GetManagedObjects answer per search gives the same.
#include <systemd/sd-bus.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/bluez/bluez_objects.h"
#include "platform/bluez/bluez_text.h"
#include "platform/platform.h"
#include "platform/utf8_to_utf16.h"

namespace vireo::bluez {
namespace {

constexpr const char* kService = "org.bluez";
constexpr const char* kAdapterInterface = "org.bluez.Adapter1";
constexpr const char* kDeviceInterface = "org.bluez.Device1";

// The bus's and BlueZ's error names in Windows' terms: one table for every call.
struct ErrorName {
    std::string_view name;
    WindowsError code;
};
constexpr ErrorName kErrorNames[] = {
    {"org.freedesktop.DBus.Error.AccessDenied", ERROR_ACCESS_DENIED},
    {"org.freedesktop.DBus.Error.ServiceUnknown", ERROR_SERVICE_NOT_ACTIVE},
    {"org.freedesktop.DBus.Error.NameHasNoOwner", ERROR_SERVICE_NOT_ACTIVE},
    {"org.freedesktop.DBus.Error.NoServer", ERROR_SERVICE_NOT_ACTIVE},
    {"org.freedesktop.DBus.Error.Disconnected", ERROR_SERVICE_NOT_ACTIVE},
    {"org.freedesktop.DBus.Error.NoReply", ERROR_SERVICE_NOT_ACTIVE},
    {"org.bluez.Error.NotReady", ERROR_NOT_READY},
    // The adapter's object is gone: the radio was removed since the radio search found it.
    {"org.freedesktop.DBus.Error.UnknownObject", ERROR_DEVICE_NOT_CONNECTED},
};

WindowsError ErrorFromCall(int result, const sd_bus_error& error) {
    if (sd_bus_error_is_set(&error)) {
        for (const ErrorName& entry : kErrorNames) {
            if (entry.name == error.name) {
                return entry.code;
            }
        }
        return ERROR_GEN_FAILURE;
    }
    if (result == -EACCES || result == -EPERM) {
        return ERROR_ACCESS_DENIED;
    }
    // The connection itself broke: the service is as good as gone.
    if (result == -ECONNRESET || result == -ENOTCONN || result == -ECONNREFUSED ||
        result == -ENOENT) {
        return ERROR_SERVICE_NOT_ACTIVE;
    }
    return ERROR_GEN_FAILURE;
}

struct Bus {
    sd_bus* bus = nullptr;
    Bus() = default;
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;
    ~Bus() {
        if (bus != nullptr) {
            sd_bus_flush_close_unref(bus);
        }
    }
};

struct Message {
    sd_bus_message* message = nullptr;
    Message() = default;
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    ~Message() { sd_bus_message_unref(message); }
};

struct CallError {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    CallError() = default;
    CallError(const CallError&) = delete;
    CallError& operator=(const CallError&) = delete;
    ~CallError() { sd_bus_error_free(&error); }
};

// The system bus as sd-bus finds it, DBUS_SYSTEM_BUS_ADDRESS included; 0 or the error code.
WindowsError OpenSystemBus(Bus& bus) {
    const int result = sd_bus_open_system(&bus.bus);
    if (result < 0) {
        bus.bus = nullptr;
        return result == -EACCES || result == -EPERM ? ERROR_ACCESS_DENIED
                                                     : ERROR_SERVICE_NOT_ACTIVE;
    }
    return 0;
}

// Thrown out of the parser when the answer is not what BlueZ sends; caught in TakeSnapshot.
struct MalformedAnswer {};

void Check(int result) {
    if (result < 0) {
        throw MalformedAnswer{};
    }
}

std::string ReadString(sd_bus_message* m, char type) {
    const char* value = nullptr;
    Check(sd_bus_message_read_basic(m, type, &value));
    return value != nullptr ? value : "";
}

// Reads the variant of one property when its type is `signature`; skips it otherwise, so that a
// property of an unexpected type reads as absent.
template <typename Read>
bool ReadVariant(sd_bus_message* m, const char* signature, Read read) {
    char type = 0;
    const char* contents = nullptr;
    Check(sd_bus_message_peek_type(m, &type, &contents));
    if (type != 'v' || contents == nullptr || std::strcmp(contents, signature) != 0) {
        Check(sd_bus_message_skip(m, "v"));
        return false;
    }
    Check(sd_bus_message_enter_container(m, 'v', signature));
    read();
    Check(sd_bus_message_exit_container(m));
    return true;
}

bool ReadBoolean(sd_bus_message* m) {
    int value = 0;
    Check(sd_bus_message_read_basic(m, 'b', &value));
    return value != 0;
}

// Calls `entry(key)` for every entry of a dictionary whose entries have `entrySignature` ("sv"
// for a{sv}); the key's type is the signature's first letter, and `entry` must consume the value.
template <typename Entry>
void ForEachEntry(sd_bus_message* m, const char* entrySignature, Entry entry) {
    const std::string arrayContents = std::string("{") + entrySignature + "}";
    Check(sd_bus_message_enter_container(m, 'a', arrayContents.c_str()));
    while (true) {
        const int entered = sd_bus_message_enter_container(m, 'e', entrySignature);
        Check(entered);
        if (entered == 0) {
            break;
        }
        const std::string key = ReadString(m, entrySignature[0]);
        entry(key);
        Check(sd_bus_message_exit_container(m));
    }
    Check(sd_bus_message_exit_container(m));
}

// Calls `property(name)` for every entry of an a{sv}; it must consume the variant.
template <typename Property>
void ForEachProperty(sd_bus_message* m, Property property) {
    ForEachEntry(m, "sv", property);
}

BluezAdapter ReadAdapter(sd_bus_message* m, const std::string& path) {
    BluezAdapter adapter;
    adapter.path = path;
    ForEachProperty(m, [&](const std::string& name) {
        if (name == "Address") {
            ReadVariant(m, "s", [&] { adapter.address = AddressFromText(ReadString(m, 's')); });
        } else if (name == "Alias") {
            ReadVariant(m, "s", [&] { adapter.alias = vireo::Utf8ToUtf16(ReadString(m, 's')); });
        } else if (name == "Class") {
            ReadVariant(m, "u",
                        [&] { Check(sd_bus_message_read_basic(m, 'u', &adapter.classOfDevice)); });
        } else {
            Check(sd_bus_message_skip(m, "v"));
        }
    });
    return adapter;
}

// BlueZ's alias of a device it knows no name of is its address with dashes; Windows leaves such
// a device's name empty.
bool IsAddressAlias(const std::string& alias, const std::string& addressText) {
    if (alias.size() != addressText.size()) {
        return false;
    }
    for (std::size_t i = 0; i < alias.size(); ++i) {
        const char expected = addressText[i] == ':' ? '-' : addressText[i];
        if (alias[i] != expected) {
            return false;
        }
    }
    return true;
}

BluezDevice ReadDevice(sd_bus_message* m, const std::string& path) {
    BluezDevice device;
    device.path = path;
    std::string addressText;
    std::optional<std::string> alias;
    bool hasName = false;
    ForEachProperty(m, [&](const std::string& name) {
        if (name == "Address") {
            ReadVariant(m, "s", [&] { addressText = ReadString(m, 's'); });
        } else if (name == "AddressType") {
            ReadVariant(m, "s", [&] { device.addressType = ReadString(m, 's'); });
        } else if (name == "Alias") {
            ReadVariant(m, "s", [&] { alias = ReadString(m, 's'); });
        } else if (name == "Name") {
            hasName = ReadVariant(m, "s", [&] { ReadString(m, 's'); });
        } else if (name == "Adapter") {
            ReadVariant(m, "o", [&] { device.adapterPath = ReadString(m, 'o'); });
        } else if (name == "Class") {
            ReadVariant(m, "u", [&] {
                std::uint32_t value = 0;
                Check(sd_bus_message_read_basic(m, 'u', &value));
                device.classOfDevice = value;
            });
        } else if (name == "Appearance") {
            ReadVariant(m, "q",
                        [&] { Check(sd_bus_message_read_basic(m, 'q', &device.appearance)); });
        } else if (name == "Paired") {
            ReadVariant(m, "b", [&] { device.paired = ReadBoolean(m); });
        } else if (name == "Trusted") {
            ReadVariant(m, "b", [&] { device.trusted = ReadBoolean(m); });
        } else if (name == "Connected") {
            ReadVariant(m, "b", [&] { device.connected = ReadBoolean(m); });
        } else if (name == "RSSI") {
            ReadVariant(m, "n", [&] {
                std::int16_t value = 0;
                Check(sd_bus_message_read_basic(m, 'n', &value));
                device.rssi = value;
            });
        } else {
            Check(sd_bus_message_skip(m, "v"));
        }
    });
    device.address = AddressFromText(addressText);
    if (alias && (hasName || !IsAddressAlias(*alias, addressText))) {
        device.name = vireo::Utf8ToUtf16(*alias);
    }
    if (device.adapterPath.empty()) {
        // Older BlueZ versions: the device's object lies under its adapter's.
        device.adapterPath = path.substr(0, path.rfind('/'));
    }
    return device;
}

void ReadManagedObjects(sd_bus_message* m, BluezSnapshot& snapshot) {
    ForEachEntry(m, "oa{sa{sv}}", [&](const std::string& path) {
        ForEachEntry(m, "sa{sv}", [&](const std::string& interface) {
            if (interface == kAdapterInterface) {
                snapshot.adapters.push_back(ReadAdapter(m, path));
            } else if (interface == kDeviceInterface) {
                snapshot.devices.push_back(ReadDevice(m, path));
            } else {
                Check(sd_bus_message_skip(m, "a{sv}"));
            }
        });
    });
}

void SleepThroughInquiry(std::chrono::nanoseconds duration, const std::string& /*adapterPath*/) {
    std::this_thread::sleep_for(duration);
}

std::atomic<InquiryWait> inquiryWait{&SleepThroughInquiry};

WindowsError CallAdapter(Bus& bus, const std::string& adapterPath, const char* method) {
    CallError error;
    Message reply;
    const int result = sd_bus_call_method(bus.bus, kService, adapterPath.c_str(), kAdapterInterface,
                                          method, &error.error, &reply.message, "");
    return result < 0 ? ErrorFromCall(result, error.error) : 0;
}

bool IsInProgress(const sd_bus_error& error) {
    return sd_bus_error_has_name(&error, "org.bluez.Error.InProgress");
}

}  // namespace

bool IsClassicDevice(const BluezDevice& device) {
    return device.addressType != "random" && device.classOfDevice.has_value();
}

bool IsPairedLeDevice(const BluezDevice& device) {
    return device.paired && (!IsClassicDevice(device) || device.appearance != 0);
}

SnapshotResult TakeSnapshot() {
    SnapshotResult result;
    Bus bus;
    if (const WindowsError opened = OpenSystemBus(bus); opened != 0) {
        result.error = opened;
        return result;
    }
    CallError error;
    Message reply;
    const int called =
        sd_bus_call_method(bus.bus, kService, "/", "org.freedesktop.DBus.ObjectManager",
                           "GetManagedObjects", &error.error, &reply.message, "");
    if (called < 0) {
        result.error = ErrorFromCall(called, error.error);
        return result;
    }
    try {
        ReadManagedObjects(reply.message, result.snapshot);
    } catch (const MalformedAnswer&) {
        result.snapshot = {};
        result.error = ERROR_GEN_FAILURE;
        return result;
    }
    auto byPath = [](const auto& a, const auto& b) { return a.path < b.path; };
    std::sort(result.snapshot.adapters.begin(), result.snapshot.adapters.end(), byPath);
    std::sort(result.snapshot.devices.begin(), result.snapshot.devices.end(), byPath);
    return result;
}

WindowsError RunInquiry(const std::string& adapterPath, unsigned units) {
    Bus bus;
    if (const WindowsError opened = OpenSystemBus(bus); opened != 0) {
        return opened;
    }
    {
        // Windows' inquiry finds BR/EDR devices only; LE devices come through the setup API.
        CallError error;
        Message reply;
        const int result = sd_bus_call_method(
            bus.bus, kService, adapterPath.c_str(), kAdapterInterface, "SetDiscoveryFilter",
            &error.error, &reply.message, "a{sv}", 1, "Transport", "s", "bredr");
        if (result < 0) {
            return ErrorFromCall(result, error.error);
        }
    }
    bool started = false;
    {
        CallError error;
        Message reply;
        const int result =
            sd_bus_call_method(bus.bus, kService, adapterPath.c_str(), kAdapterInterface,
                               "StartDiscovery", &error.error, &reply.message, "");
        if (result >= 0) {
            started = true;
        } else if (!IsInProgress(error.error)) {
            return ErrorFromCall(result, error.error);
        }
    }
    // BlueZ runs discovery for as long as a client wants it; this connection is the client, so
    // it stays open through the wait.
    inquiryWait.load()(units * std::chrono::nanoseconds(kInquiryUnit), adapterPath);
    if (started) {
        // The devices found are read from a fresh snapshot whatever this answers: an adapter
        // that went away meanwhile is noticed there.
        CallAdapter(bus, adapterPath, "StopDiscovery");
    }
    return 0;
}

void SetInquiryWait(InquiryWait wait) {
    inquiryWait.store(wait != nullptr ? wait : &SleepThroughInquiry);
}

}  // namespace vireo::bluez
