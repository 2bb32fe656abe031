// The D-Bus side of the BlueZ backend: one connection to the system bus per search, the object
// snapshot of org.bluez, and the inquiry. Windows answers its Bluetooth calls from the radio
// driver's current state, and a search there never sees a half-changed state; one
// GetManagedObjects answer per search gives the same.
//
// sd-bus's own waits (25 s per call, 90 s to authenticate, each paid in turn) are far longer than
// a scan may take, so the connection is driven here against the search's own deadline.
#include <systemd/sd-bus.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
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
constexpr const char* kBrEdrBearerInterface = "org.bluez.Bearer.BREDR1";
constexpr const char* kLeBearerInterface = "org.bluez.Bearer.LE1";
// bluetoothd's RSSI when a report carried none.
constexpr std::int16_t kRssiNotAvailable = 127;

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
    {"org.freedesktop.DBus.Error.Timeout", ERROR_TIMEOUT},
    {"org.freedesktop.DBus.Error.TimedOut", ERROR_TIMEOUT},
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
    if (result == -ETIMEDOUT) {
        return ERROR_TIMEOUT;
    }
    // The connection itself broke: the service is as good as gone.
    if (result == -ECONNRESET || result == -ENOTCONN || result == -ECONNREFUSED ||
        result == -ENOENT) {
        return ERROR_SERVICE_NOT_ACTIVE;
    }
    return ERROR_GEN_FAILURE;
}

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

using Clock = std::chrono::steady_clock;

// When a call last ran past its deadline, as nanoseconds of the steady clock; the minimum for
// never.
constexpr Clock::rep kNeverStuck = std::numeric_limits<Clock::rep>::min();
std::atomic<Clock::rep> stuckAt{kNeverStuck};

bool FoundStuck() {
    const Clock::rep at = stuckAt.load();
    return at != kNeverStuck &&
           Clock::now().time_since_epoch() - Clock::duration(at) < kStuckMemory;
}

// One connection to the system bus and the deadline its calls run against.
struct Connection {
    sd_bus* bus = nullptr;
    Clock::time_point deadline;
    bool timedOut = false;

    explicit Connection(Clock::time_point until) : deadline(until) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();
};

WindowsError TimedOut(Connection& connection) {
    connection.timedOut = true;
    stuckAt.store(Clock::now().time_since_epoch().count());
    return ERROR_TIMEOUT;
}

// What is left of the deadline in sd-bus's microseconds; 0 when nothing is (sd-bus reads 0 as
// "its default", so a call never gets it).
std::uint64_t RemainingMicroseconds(const Connection& connection) {
    const auto left =
        std::chrono::ceil<std::chrono::microseconds>(connection.deadline - Clock::now());
    return left.count() > 0 ? static_cast<std::uint64_t>(left.count()) : 0;
}

// Drives the connection until `done` holds or the deadline passes: 0, ERROR_TIMEOUT, or the
// error that broke the connection.
template <typename Done>
WindowsError DriveUntil(Connection& connection, Done done) {
    CallError none;
    while (true) {
        const int ready = done();
        if (ready > 0) {
            return 0;
        }
        if (ready < 0) {
            return ErrorFromCall(ready, none.error);
        }
        const int processed = sd_bus_process(connection.bus, nullptr);
        if (processed < 0) {
            return ErrorFromCall(processed, none.error);
        }
        if (processed > 0) {
            continue;
        }
        const std::uint64_t left = RemainingMicroseconds(connection);
        if (left == 0) {
            return TimedOut(connection);
        }
        const int waited = sd_bus_wait(connection.bus, left);
        if (waited < 0 && waited != -EINTR) {
            return ErrorFromCall(waited, none.error);
        }
    }
}

// The system bus as sd-bus finds it, DBUS_SYSTEM_BUS_ADDRESS included, connected and
// authenticated within the deadline; 0 or the error code.
WindowsError Open(Connection& connection) {
    if (FoundStuck()) {
        return ERROR_TIMEOUT;
    }
    const int result = sd_bus_open_system(&connection.bus);
    if (result < 0) {
        connection.bus = nullptr;
        return result == -EACCES || result == -EPERM ? ERROR_ACCESS_DENIED
                                                     : ERROR_SERVICE_NOT_ACTIVE;
    }
    return DriveUntil(connection, [&] { return sd_bus_is_ready(connection.bus); });
}

Connection::~Connection() {
    if (bus == nullptr) {
        return;
    }
    // Calls sent without waiting for their answer (the inquiry's cleanup) go out first, within
    // the deadline; past it one more try, and what a stuck bus has not taken by then stays unsent.
    bool lastTry = false;
    std::uint64_t queued = 0;
    while (!lastTry && sd_bus_get_n_queued_write(bus, &queued) >= 0 && queued > 0) {
        const std::uint64_t left = RemainingMicroseconds(*this);
        lastTry = left == 0;
        if (sd_bus_process(bus, nullptr) < 0 || sd_bus_get_n_queued_write(bus, &queued) < 0 ||
            queued == 0 || sd_bus_wait(bus, std::max<std::uint64_t>(left, 1)) < 0) {
            break;
        }
    }
    sd_bus_close_unref(bus);
}

// Calls `method` of `interface` on BlueZ's object `path` with the arguments `append` adds, within
// the connection's deadline; 0 or the error code. The answer goes to `reply` when one is given.
template <typename Append>
WindowsError Call(Connection& connection, const char* path, const char* interface,
                  const char* method, Append append, Message* reply = nullptr) {
    Message call;
    if (sd_bus_message_new_method_call(connection.bus, &call.message, kService, path, interface,
                                       method) < 0 ||
        append(call.message) < 0) {
        return ERROR_GEN_FAILURE;
    }
    const std::uint64_t left = RemainingMicroseconds(connection);
    if (left == 0) {
        return TimedOut(connection);
    }
    CallError error;
    Message answer;
    const int result =
        sd_bus_call(connection.bus, call.message, left, &error.error, &answer.message);
    if (result < 0) {
        const WindowsError code = ErrorFromCall(result, error.error);
        return code == ERROR_TIMEOUT ? TimedOut(connection) : code;
    }
    if (reply != nullptr) {
        std::swap(reply->message, answer.message);
    }
    return 0;
}

int NoArguments(sd_bus_message* /*call*/) {
    return 0;
}

// Sends a call whose answer nobody waits for; it leaves when the connection closes.
template <typename Append>
void SendWithoutAnswer(Connection& connection, const char* path, const char* method,
                       Append append) {
    Message call;
    if (sd_bus_message_new_method_call(connection.bus, &call.message, kService, path,
                                       kAdapterInterface, method) < 0 ||
        append(call.message) < 0 || sd_bus_message_set_expect_reply(call.message, 0) < 0) {
        return;
    }
    sd_bus_send(connection.bus, call.message, nullptr);
}

// Thrown out of the parser when the answer is not what BlueZ sends; caught in ReadSnapshot.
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

// Whether an array of bytes is empty; it is read past either way.
bool ReadBytesEmpty(sd_bus_message* m) {
    const void* bytes = nullptr;
    std::size_t size = 0;
    Check(sd_bus_message_read_array(m, 'y', &bytes, &size));
    return size == 0;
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
        if (entrySignature[0] == 'y') {
            std::uint8_t type = 0;
            Check(sd_bus_message_read_basic(m, 'y', &type));
            entry(std::string(1, static_cast<char>(type)));
        } else {
            entry(ReadString(m, entrySignature[0]));
        }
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
            ReadVariant(m, "s", [&] {
                adapter.alias = vireo::Utf8ToUtf16(CutToNameLength(ReadString(m, 's')));
            });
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
            ReadVariant(m, "q", [&] {
                std::uint16_t value = 0;
                Check(sd_bus_message_read_basic(m, 'q', &value));
                device.appearance = value;
            });
        } else if (name == "AdvertisingFlags") {
            ReadVariant(m, "ay", [&] { device.advertisedOverLe |= !ReadBytesEmpty(m); });
        } else if (name == "AdvertisingData") {
            ReadVariant(m, "a{yv}", [&] {
                ForEachEntry(m, "yv", [&](const std::string&) {
                    device.advertisedOverLe = true;
                    Check(sd_bus_message_skip(m, "v"));
                });
            });
        } else if (name == "Paired") {
            ReadVariant(m, "b", [&] { device.paired = ReadBoolean(m); });
        } else if (name == "Bonded") {
            ReadVariant(m, "b", [&] { device.bonded = ReadBoolean(m); });
        } else if (name == "Trusted") {
            ReadVariant(m, "b", [&] { device.trusted = ReadBoolean(m); });
        } else if (name == "Connected") {
            ReadVariant(m, "b", [&] { device.connected = ReadBoolean(m); });
        } else if (name == "RSSI") {
            ReadVariant(m, "n", [&] {
                std::int16_t value = 0;
                Check(sd_bus_message_read_basic(m, 'n', &value));
                if (value != kRssiNotAvailable) {
                    device.rssi = value;
                }
            });
        } else {
            Check(sd_bus_message_skip(m, "v"));
        }
    });
    device.address = AddressFromText(addressText);
    if (alias && (hasName || !IsAddressAlias(*alias, addressText))) {
        device.name = vireo::Utf8ToUtf16(CutToNameLength(*alias));
    }
    if (device.adapterPath.empty()) {
        // Older BlueZ versions: the device's object lies under its adapter's.
        device.adapterPath = path.substr(0, path.rfind('/'));
    }
    return device;
}

void ReadManagedObjects(sd_bus_message* m, BluezSnapshot& snapshot) {
    ForEachEntry(m, "oa{sa{sv}}", [&](const std::string& path) {
        std::optional<BluezDevice> device;
        bool brEdrBearer = false;
        bool leBearer = false;
        ForEachEntry(m, "sa{sv}", [&](const std::string& interface) {
            if (interface == kAdapterInterface) {
                snapshot.adapters.push_back(ReadAdapter(m, path));
            } else if (interface == kDeviceInterface) {
                device = ReadDevice(m, path);
            } else {
                brEdrBearer |= interface == kBrEdrBearerInterface;
                leBearer |= interface == kLeBearerInterface;
                Check(sd_bus_message_skip(m, "a{sv}"));
            }
        });
        if (device) {
            device->hasBearers = brEdrBearer || leBearer;
            device->brEdrBearer = brEdrBearer;
            device->leBearer = leBearer;
            snapshot.devices.push_back(std::move(*device));
        }
    });
}

WindowsError ReadSnapshot(Connection& connection, BluezSnapshot& snapshot) {
    Message reply;
    if (const WindowsError error = Call(connection, "/", "org.freedesktop.DBus.ObjectManager",
                                        "GetManagedObjects", NoArguments, &reply);
        error != 0) {
        return error;
    }
    try {
        ReadManagedObjects(reply.message, snapshot);
    } catch (const MalformedAnswer&) {
        snapshot = {};
        return ERROR_GEN_FAILURE;
    }
    auto byPath = [](const auto& a, const auto& b) { return a.path < b.path; };
    std::sort(snapshot.adapters.begin(), snapshot.adapters.end(), byPath);
    std::sort(snapshot.devices.begin(), snapshot.devices.end(), byPath);
    return 0;
}

void SleepThroughInquiry(std::chrono::nanoseconds duration, const std::string& /*adapterPath*/) {
    std::this_thread::sleep_for(duration);
}

std::atomic<InquiryWait> inquiryWait{&SleepThroughInquiry};

int BrEdrFilter(sd_bus_message* call) {
    return sd_bus_message_append(call, "a{sv}", 1, "Transport", "s", "bredr");
}

int EmptyFilter(sd_bus_message* call) {
    return sd_bus_message_append(call, "a{sv}", 0);
}

// Ends what the inquiry asked of the adapter: its discovery session, when one may have started,
// then its filter. bluetoothd answers the stop of its last client only once the kernel has
// stopped, and a filter cleared before that answer leaves the client listed, so that its
// disconnect stops the discovery a second time: the stop's answer is waited for, within the
// deadline, unless the bus is already found stuck. The filter's answer is not: the bus delivers
// the call before it reports the connection closed.
void EndInquiry(Connection& connection, const std::string& adapterPath, bool mayBeDiscovering) {
    if (mayBeDiscovering) {
        if (connection.timedOut) {
            SendWithoutAnswer(connection, adapterPath.c_str(), "StopDiscovery", NoArguments);
        } else {
            // An adapter that went away, or a stop bluetoothd refuses, leaves nothing to end.
            Call(connection, adapterPath.c_str(), kAdapterInterface, "StopDiscovery", NoArguments);
        }
    }
    SendWithoutAnswer(connection, adapterPath.c_str(), "SetDiscoveryFilter", EmptyFilter);
}

}  // namespace

bool IsClassicDevice(const BluezDevice& device) {
    if (device.hasBearers) {
        return device.brEdrBearer;
    }
    if (device.addressType == "random") {
        return false;
    }
    return device.classOfDevice.has_value() ||
           (!device.appearance.has_value() && !device.advertisedOverLe);
}

bool SpeaksLe(const BluezDevice& device) {
    if (device.hasBearers) {
        return device.leBearer;
    }
    return device.addressType == "random" || device.appearance.has_value() ||
           device.advertisedOverLe;
}

bool IsPaired(const BluezDevice& device) {
    return device.paired || device.bonded;
}

bool IsRemembered(const BluezDevice& device) {
    return IsPaired(device) || device.trusted;
}

bool IsPairedLeDevice(const BluezDevice& device) {
    return IsPaired(device) && SpeaksLe(device);
}

void ForgetStuckBus() {
    stuckAt.store(kNeverStuck);
}

SnapshotResult TakeSnapshot() {
    SnapshotResult result;
    Connection connection(Clock::now() + kSearchDeadline);
    result.error = Open(connection);
    if (result.error == 0) {
        result.error = ReadSnapshot(connection, result.snapshot);
    }
    return result;
}

SnapshotResult RunInquiry(const std::string& adapterPath, unsigned units) {
    SnapshotResult result;
    Connection connection(Clock::now() + kSearchDeadline);
    if (result.error = Open(connection); result.error != 0) {
        return result;
    }
    const char* path = adapterPath.c_str();
    // Windows' inquiry finds BR/EDR devices only; LE devices come through the setup API.
    result.error = Call(connection, path, kAdapterInterface, "SetDiscoveryFilter", BrEdrFilter);
    if (result.error == 0) {
        // A client's second start, a start still pending, or the kernel refusing the first:
        // bluetoothd's InProgress on this fresh connection is a refusal like any other. Another
        // client's discovery is no reason for it; this start joins that one.
        result.error = Call(connection, path, kAdapterInterface, "StartDiscovery", NoArguments);
    }
    if (result.error != 0) {
        // A start that timed out may still begin once bluetoothd gets to it.
        EndInquiry(connection, adapterPath, result.error == ERROR_TIMEOUT);
        return result;
    }
    // BlueZ runs discovery for as long as a client wants it; this connection is the client, so
    // it stays open through the wait.
    inquiryWait.load()(units * std::chrono::nanoseconds(kInquiryUnit), adapterPath);
    connection.deadline = Clock::now() + kSearchDeadline;
    result.error = ReadSnapshot(connection, result.snapshot);
    EndInquiry(connection, adapterPath, true);
    return result;
}

void SetInquiryWait(InquiryWait wait) {
    inquiryWait.store(wait != nullptr ? wait : &SleepThroughInquiry);
}

}  // namespace vireo::bluez
