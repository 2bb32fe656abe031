// The mocked bluetoothd's processes and the calls that shape it.
#include "mock_bluez.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

namespace vireo::test {
namespace {

// Opens a client connection to the bus at `address`, or throws.
struct Connection {
    sd_bus* bus = nullptr;
    explicit Connection(const std::string& address) {
        // The steps run left to right and stop at the first failure. Being a bus client makes
        // sd-bus say Hello on start, which a message bus demands before it passes on any call.
        if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address.c_str()) < 0 ||
            sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
            // A constructor that throws gets no destructor call, so the half-made bus is released
            // by hand.
            sd_bus_unref(bus);
            throw std::runtime_error("cannot connect to the private bus at " + address);
        }
    }
    // Flushing first writes out queued messages before the connection closes. A null bus is
    // accepted, which DiscoveringClient relies on after it has taken the pointer away.
    ~Connection() { sd_bus_flush_close_unref(bus); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

// Owns what one call returns, either a message or an error. Both release functions accept the
// empty state, so a Reply that was never filled is fine. Use a new one for each call, since a
// second call would overwrite the first message without releasing it.
struct Reply {
    sd_bus_message* message = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~Reply() {
        sd_bus_message_unref(message);
        sd_bus_error_free(&error);
    }
};

// sd-bus reports failure as a negative errno, so -22 while reading gives "read text failed: -22".
// Zero passes, and for reads it can mean that nothing was left.
void Check(int result, const std::string& what) {
    if (result < 0) {
        throw std::runtime_error(what + " failed: " + std::to_string(result));
    }
}

[[noreturn]] void Fail(const Reply& reply, const std::string& what) {
    // Uses the error text sent over the bus when there is one; a failure without a text is just
    // "failed".
    throw std::runtime_error(what + ": " +
                             (reply.error.message != nullptr ? reply.error.message : "failed"));
}

void Send(sd_bus* bus, sd_bus_message* call, Reply& reply, const std::string& what) {
    // A timeout of 0 selects sd-bus's default for method calls, not an endless wait.
    if (sd_bus_call(bus, call, 0, &reply.error, &reply.message) < 0) {
        Fail(reply, what);
    }
}

// Calls `method` of the object at `path` of the mocked bluetoothd with `types` and `args`; throws
// naming `what` and the mock's error when the call fails.
template <typename... Args>
void CallMock(sd_bus* bus, Reply& reply, const std::string& path, const char* interface,
              const char* method, const std::string& what, const char* types, Args... args) {
    // The arguments go through C varargs, so the compiler does not check them against `types`.
    // Pass strings as const char*, booleans as int, and numbers in the exact width that the type
    // letter names.
    if (sd_bus_call_method(bus, "org.bluez", path.c_str(), interface, method, &reply.error,
                           &reply.message, types, args...) < 0) {
        Fail(reply, what);
    }
}

// Writes one dictionary entry, choosing the D-Bus type from the C++ type held in the variant.
// {"Paired", true} becomes the key "Paired" with a variant of type b and value 1. The C++ type
// therefore matters: a uint32 sent where the reader expects a uint16 arrives as u, not q.
void AppendProperty(sd_bus_message* m, const BusProperty& property) {
    Check(sd_bus_message_open_container(m, 'e', "sv"), "open entry");
    Check(sd_bus_message_append_basic(m, 's', property.name.c_str()), "append name");
    std::visit(
        [&](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, bool>) {
                // sd-bus takes a boolean as an int in its argument list.
                int flag = value ? 1 : 0;
                Check(sd_bus_message_append(m, "v", "b", flag), "append b");
            } else if constexpr (std::is_same_v<Value, std::uint32_t>) {
                Check(sd_bus_message_append(m, "v", "u", value), "append u");
            } else if constexpr (std::is_same_v<Value, std::int16_t>) {
                Check(sd_bus_message_append(m, "v", "n", value), "append n");
            } else if constexpr (std::is_same_v<Value, std::uint16_t>) {
                Check(sd_bus_message_append(m, "v", "q", value), "append q");
            } else if constexpr (std::is_same_v<Value, std::string>) {
                Check(sd_bus_message_append(m, "v", "s", value.c_str()), "append s");
            } else if constexpr (std::is_same_v<Value, std::vector<std::uint8_t>>) {
                // The length is known only at run time, so the bytes cannot be spelled out as
                // single arguments. The variant is opened by hand and the array appended as one
                // block, which also works for an empty one.
                Check(sd_bus_message_open_container(m, 'v', "ay"), "open ay");
                Check(sd_bus_message_append_array(m, 'y', value.data(), value.size()), "append ay");
                Check(sd_bus_message_close_container(m), "close ay");
            } else {
                // What is left is ObjectPath. It is sent as o and not s, so that a path stays
                // distinct from plain text on the bus. A new alternative without a `path` member
                // would fail to compile here.
                Check(sd_bus_message_append(m, "v", "o", value.path.c_str()), "append o");
            }
        },
        property.value);
    Check(sd_bus_message_close_container(m), "close entry");
}

void AppendProperties(sd_bus_message* m, const std::vector<BusProperty>& properties) {
    // The container is opened even for an empty list, since the receiver's signature demands a
    // dictionary, if only an empty one.
    Check(sd_bus_message_open_container(m, 'a', "{sv}"), "open properties");
    for (const BusProperty& property : properties) {
        AppendProperty(m, property);
    }
    Check(sd_bus_message_close_container(m), "close properties");
}

// Calls `method` of the object at `path` with a text and a property dictionary, the arguments of
// the mock's AddDeviceObject and UpdateProperties.
void CallWithProperties(sd_bus* bus, const std::string& path, const char* interface,
                        const char* method, const std::string& text,
                        const std::vector<BusProperty>& properties, const std::string& what) {
    sd_bus_message* call = nullptr;
    Check(sd_bus_message_new_method_call(bus, &call, "org.bluez", path.c_str(), interface, method),
          "new call");
    // Owned from here on, because every step below may throw.
    const std::unique_ptr<sd_bus_message, decltype(&sd_bus_message_unref)> owned(
        call, &sd_bus_message_unref);
    // The text goes before the dictionary: the mock's methods take the signature sa{sv}, and the
    // message's signature follows the order of appending.
    Check(sd_bus_message_append(call, "s", text.c_str()), "append");
    AppendProperties(call, properties);
    Reply reply;
    Send(bus, call, reply, what);
}

// The next complete value of `m` as text, for comparisons of logged arguments.
std::string Render(sd_bus_message* m) {
    char type = 0;
    const char* contents = nullptr;
    // Peeking does not consume the value. With nothing left to read the type stays 0, and the
    // switch ends in its default, which throws.
    Check(sd_bus_message_peek_type(m, &type, &contents), "peek");
    switch (type) {
        case 's':
        case 'o':
        case 'g': {
            const char* text = nullptr;
            Check(sd_bus_message_read_basic(m, type, &text), "read text");
            return text;
        }
        case 'b': {
            int value = 0;
            Check(sd_bus_message_read_basic(m, type, &value), "read b");
            return value ? "true" : "false";
        }
        case 'y': {
            std::uint8_t value = 0;
            Check(sd_bus_message_read_basic(m, type, &value), "read y");
            return std::to_string(value);
        }
        case 'n': {
            std::int16_t value = 0;
            Check(sd_bus_message_read_basic(m, type, &value), "read n");
            return std::to_string(value);
        }
        case 'q': {
            std::uint16_t value = 0;
            Check(sd_bus_message_read_basic(m, type, &value), "read q");
            return std::to_string(value);
        }
        case 'i':
        case 'u': {
            // Both 32-bit types are read into the same storage, and the cast matters only for
            // printing: all bits set reads "-1" as i and "4294967295" as u.
            std::uint32_t value = 0;
            Check(sd_bus_message_read_basic(m, type, &value), "read 32");
            return type == 'i' ? std::to_string(static_cast<std::int32_t>(value))
                               : std::to_string(value);
        }
        case 'x':
        case 't': {
            std::uint64_t value = 0;
            Check(sd_bus_message_read_basic(m, type, &value), "read 64");
            return std::to_string(value);
        }
        case 'd': {
            double value = 0;
            Check(sd_bus_message_read_basic(m, type, &value), "read d");
            return std::to_string(value);
        }
        case 'v':
        case 'a':
        case 'r':
        case 'e': {
            // Copied, because the nested Render calls peek at the same message again while this
            // signature is still needed after the loop.
            const std::string inner = contents != nullptr ? contents : "";
            Check(sd_bus_message_enter_container(m, type, inner.c_str()), "enter");
            std::string text;
            const char* separator = type == 'e' ? ": " : ", ";
            bool first = true;
            // The 0 asks about the end of the current container only, not of the whole message, so
            // a nested value stops at its own last element.
            while (sd_bus_message_at_end(m, 0) == 0) {
                if (!first) {
                    text += separator;
                }
                first = false;
                text += Render(m);
            }
            Check(sd_bus_message_exit_container(m), "exit");
            // An array whose element type starts with '{' is a dictionary. An entry named Powered
            // gives "{Powered: true}", two strings in an array give "[a, b]", and a variant or a
            // single entry adds no brackets of its own.
            return type == 'a'   ? (inner.front() == '{' ? "{" + text + "}" : "[" + text + "]")
                   : type == 'r' ? "(" + text + ")"
                                 : text;
        }
        default:
            throw std::runtime_error(std::string("unexpected type ") + type);
    }
}

std::string ConfigFor(MockBluez::Bus bus) {
    // The bus without BlueZ shares the ordinary configuration; it differs only in that the
    // constructor starts no mock process on it.
    return bus == MockBluez::Bus::RefusingAccess ? VIREO_TEST_REFUSING_BUS_CONFIG
                                                 : VIREO_TEST_BUS_CONFIG;
}

// Called in a forked child just before exec, so neither the streams nor the environment of the
// test process change. If /dev/null cannot be opened, the child keeps the streams it inherited.
void QuietChild() {
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
    // The template's compiled form would land in the source tree.
    setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
}

void End(pid_t& pid) {
    // The guard matters beyond skipping unstarted processes: kill with 0 signals the caller's
    // whole process group, and with -1 every process it may signal. Setting the pid to -1
    // afterwards makes a second End harmless.
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        // Waits without a limit until the process is gone, so no zombie is left and its bus name
        // or socket is free when End returns.
        waitpid(pid, &status, 0);
        pid = -1;
    }
}

bool NameHasOwner(const std::string& address, const char* name) {
    // Connects anew for each question. A failed connection throws, while a failed call only counts
    // as "not owned yet".
    Connection connection(address);
    Reply reply;
    if (sd_bus_call_method(connection.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", &reply.error, &reply.message,
                           "s", name) < 0) {
        return false;
    }
    int owned = 0;
    return sd_bus_message_read(reply.message, "b", &owned) >= 0 && owned != 0;
}

}  // namespace

MockBluez::MockBluez(Bus bus) {
    // Remembered so that the destructor can tell a variable that was set from one that was not,
    // and restore either state.
    if (const char* previous = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
        previousAddress_ = previous;
    }
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        throw std::runtime_error("pipe");
    }
    const std::string config = ConfigFor(bus);
    daemon_ = fork();
    if (daemon_ == 0) {
        close(pipeEnds[0]);
        QuietChild();
        // The daemon inherits the pipe's write end and is told its number: for descriptor 7 the
        // option reads "--print-address=7". It writes the address there, followed by a newline.
        const std::string printAddress = "--print-address=" + std::to_string(pipeEnds[1]);
        execl(VIREO_TEST_DBUS_DAEMON, VIREO_TEST_DBUS_DAEMON, ("--config-file=" + config).c_str(),
              "--nofork", printAddress.c_str(), static_cast<char*>(nullptr));
        // Reached only if exec failed. _exit skips the exit handlers and stream buffers that the
        // child copied from the test process.
        _exit(127);
    }
    // The parent must drop its own write end. Otherwise a daemon that dies early would never cause
    // an end of file, and the loop below would wait forever.
    close(pipeEnds[1]);
    char c = 0;
    // Stops at the newline, as a running daemon may keep its end open and no end of file need
    // come.
    while (read(pipeEnds[0], &c, 1) == 1 && c != '\n') {
        address_.push_back(c);
    }
    close(pipeEnds[0]);
    // Covers a failed fork, where no address was ever written, as well as a daemon that quit. The
    // destructor does not run after a throw here, so the daemon is ended by hand.
    if (daemon_ < 0 || address_.empty()) {
        End(daemon_);
        throw std::runtime_error("the private dbus-daemon did not start");
    }
    // Set before the second fork, so that the mock process inherits it and finds this bus as its
    // system bus.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    if (bus == Bus::WithoutBluez) {
        return;
    }
    mock_ = fork();
    if (mock_ == 0) {
        QuietChild();
        execl(VIREO_TEST_PYTHON, VIREO_TEST_PYTHON, "-m", "dbusmock", "--system", "--template",
              VIREO_TEST_BLUEZ_TEMPLATE, static_cast<char*>(nullptr));
        _exit(127);
    }
    // Starting Python takes what it takes; the tests begin once the mock owns its name.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!NameHasOwner(address_, "org.bluez")) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the mock runs and its pid once it has ended, so a
        // template that fails at start is noticed in the next round and not after the full minute.
        if (mock_ < 0 || waitpid(mock_, &status, WNOHANG) == mock_ ||
            std::chrono::steady_clock::now() > deadline) {
            mock_ = -1;
            End(daemon_);
            throw std::runtime_error("python3-dbusmock's bluez5 template did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

MockBluez::~MockBluez() {
    // The mock leaves before the bus it is connected to. The address is restored last; mocks that
    // overlap must therefore be destroyed in reverse order of their creation.
    End(mock_);
    End(daemon_);
    if (previousAddress_) {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", previousAddress_->c_str(), 1);
    } else {
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
}

std::string MockBluez::AddAdapter(const std::string& name, const std::string& alias) const {
    Connection connection(address_);
    Reply reply;
    CallMock(connection.bus, reply, "/", "org.bluez.Mock", "AddAdapter", "AddAdapter", "ss",
             name.c_str(), alias.c_str());
    // The path is built from the name, not read from the reply: "hci0" gives "/org/bluez/hci0".
    return "/org/bluez/" + name;
}

std::string MockBluez::AddDevice(const MockDevice& device) const {
    // These properties are sent for every device, with Bonded false when the test left it unset.
    // The ones below are added only when given, because a missing property and an empty one are
    // different cases for the reader.
    std::vector<BusProperty> properties = {
        {"Address", device.address},
        {"AddressType", device.addressType},
        {"Adapter", ObjectPath{"/org/bluez/" + device.adapter}},
        {"Paired", device.paired},
        {"Bonded", device.bonded.value_or(false)},
        {"Trusted", device.trusted},
        {"Connected", device.connected},
    };
    if (device.name) {
        properties.push_back({"Name", *device.name});
    }
    if (device.alias) {
        properties.push_back({"Alias", *device.alias});
    }
    if (device.classOfDevice) {
        properties.push_back({"Class", *device.classOfDevice});
    }
    // An appearance of 0 stands for "not given", so a test cannot make the mock send a zero by
    // this way. The same holds for empty advertising flags.
    if (device.appearance != 0) {
        properties.push_back({"Appearance", device.appearance});
    }
    if (!device.advertisingFlags.empty()) {
        properties.push_back({"AdvertisingFlags", device.advertisingFlags});
    }
    if (device.rssi) {
        properties.push_back({"RSSI", *device.rssi});
    }
    const std::string path = DevicePath(device.adapter, device.address);
    Connection connection(address_);
    CallWithProperties(connection.bus, "/", "org.bluez.Mock", "AddDeviceObject", path, properties,
                       "AddDeviceObject " + path);
    for (const std::string& interface : device.interfaces) {
        Reply added;
        // The numbers and texts after the interface name spell out a dictionary for sd-bus: 1
        // entry, its key "Connected", the variant's type "b", then the value as an int.
        CallMock(connection.bus, added, path, "org.freedesktop.DBus.Mock", "AddProperties",
                 "AddProperties " + interface, "sa{sv}", interface.c_str(), 1, "Connected", "b",
                 device.connected ? 1 : 0);
    }
    return path;
}

void MockBluez::UpdateProperties(const std::string& path, const std::string& interface,
                                 const std::vector<BusProperty>& properties) const {
    Connection connection(address_);
    // Unlike AddDevice, this calls the object at `path` itself, so that object must already exist.
    // The text argument is the interface whose properties change.
    CallWithProperties(connection.bus, path, "org.freedesktop.DBus.Mock", "UpdateProperties",
                       interface, properties, "UpdateProperties " + path);
}

void MockBluez::FailAdapterMethod(const std::string& adapter, const std::string& method,
                                  const std::string& errorName) const {
    Connection connection(address_);
    Reply reply;
    const std::string path = "/org/bluez/" + adapter;
    // The input signature has to match what callers send: SetDiscoveryFilter takes a dictionary,
    // and the other methods are declared without arguments.
    const std::string in = method == "SetDiscoveryFilter" ? "a{sv}" : "";
    // This is Python source that the mock runs whenever the method is called. With
    // "org.bluez.Error.NotReady" the caller gets a D-Bus error of that name and the text "refused
    // by the test".
    const std::string code =
        "raise dbus.exceptions.DBusException('refused by the test', name='" + errorName + "')";
    CallMock(connection.bus, reply, path, "org.freedesktop.DBus.Mock", "AddMethod",
             "AddMethod " + method, "sssss", "org.bluez.Adapter1", method.c_str(), in.c_str(), "",
             code.c_str());
}

void MockBluez::RemoveAdapterWithDevices(const std::string& adapter) const {
    Connection connection(address_);
    Reply reply;
    CallMock(connection.bus, reply, "/", "org.bluez.Mock", "RemoveAdapterWithDevices",
             "RemoveAdapterWithDevices " + adapter, "s", adapter.c_str());
}

void MockBluez::Stall(const std::string& method, double seconds) const {
    Connection connection(address_);
    Reply reply;
    // The call goes to the mock's root object and names only the method, with no adapter.
    // `seconds` must stay a double to match the d in the signature.
    CallMock(connection.bus, reply, "/", "org.bluez.Mock", "Stall", "Stall " + method, "sd",
             method.c_str(), seconds);
}

bool MockBluez::Discovering(const std::string& adapter) const {
    Connection connection(address_);
    Reply reply;
    const std::string path = "/org/bluez/" + adapter;
    if (sd_bus_get_property(connection.bus, "org.bluez", path.c_str(), "org.bluez.Adapter1",
                            "Discovering", &reply.error, &reply.message, "b") < 0) {
        throw std::runtime_error("Discovering of " + adapter);
    }
    int discovering = 0;
    // sd_bus_get_property has already stepped into the variant, so the boolean is read directly.
    Check(sd_bus_message_read(reply.message, "b", &discovering), "read Discovering");
    return discovering != 0;
}

void MockBluez::SetKernelStopDelay(unsigned milliseconds) const {
    Connection connection(address_);
    Reply reply;
    // The cast fixes the width that the type u requires in the argument list.
    CallMock(connection.bus, reply, "/", "org.bluez.Mock", "SetKernelStopDelay",
             "SetKernelStopDelay", "u", static_cast<std::uint32_t>(milliseconds));
}

unsigned MockBluez::KernelStops(const std::string& adapter) const {
    Connection connection(address_);
    Reply reply;
    CallMock(connection.bus, reply, "/", "org.bluez.Mock", "KernelStops",
             "KernelStops of " + adapter, "s", adapter.c_str());
    std::uint32_t stops = 0;
    Check(sd_bus_message_read(reply.message, "u", &stops), "read KernelStops");
    return stops;
}

DiscoveringClient::DiscoveringClient(const MockBluez& mock, const std::string& adapter) {
    Connection connection(mock.Address());
    Reply reply;
    CallMock(connection.bus, reply, "/org/bluez/" + adapter, "org.bluez.Adapter1", "StartDiscovery",
             "the other client's StartDiscovery", "");
    // Its discovery lasts as long as this connection.
    bus_ = std::exchange(connection.bus, nullptr);
}

DiscoveringClient::~DiscoveringClient() {
    sd_bus_flush_close_unref(bus_);
}

SilentBus::SilentBus() {
    path_ = VIREO_TEST_SOCKET_DIR "/silent-" + std::to_string(getpid());
    // A socket file left from an earlier process with the same id would make bind fail. The id in
    // the name keeps test processes that run side by side apart.
    unlink(path_.c_str());
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= keeps one byte for the terminating null: with a 108-byte sun_path, 107 characters fit
    // and 108 do not. The zeroed struct supplies that null.
    if (listening < 0 || path_.size() >= sizeof address.sun_path) {
        throw std::runtime_error("no socket for the silent bus");
    }
    std::copy(path_.begin(), path_.end(), address.sun_path);
    if (bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listening, 16) != 0) {
        close(listening);
        throw std::runtime_error("cannot listen at " + path_);
    }
    // The fork comes after listen, so a client can connect as soon as the constructor returns,
    // even if the child has not reached accept yet.
    listener_ = fork();
    if (listener_ == 0) {
        // Accepts every connection, keeps it open, and never reads or writes.
        while (true) {
            // The accepted descriptor is dropped without being closed, which keeps the client's
            // connection open until the child ends. An error other than an interruption puts the
            // child to sleep instead of letting it spin.
            if (accept(listening, nullptr, nullptr) < 0 && errno != EINTR) {
                pause();
            }
        }
    }
    // The child's copy keeps the socket listening; with the parent's closed, ending the child ends
    // the bus.
    close(listening);
    if (listener_ < 0) {
        throw std::runtime_error("cannot start the silent bus");
    }
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + path_).c_str(), 1);
}

SilentBus::~SilentBus() {
    // Ending the child closes all the connections it held. The socket file outlives the process
    // and is removed separately.
    End(listener_);
    unlink(path_.c_str());
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

std::vector<MockCall> MockBluez::CallsOf(const std::string& path) const {
    Connection connection(address_);
    Reply reply;
    CallMock(connection.bus, reply, path, "org.freedesktop.DBus.Mock", "GetCalls",
             "GetCalls " + path, "");
    std::vector<MockCall> calls;
    sd_bus_message* m = reply.message;
    Check(sd_bus_message_enter_container(m, 'a', "(tsav)"), "enter calls");
    // Each logged call is a struct of time, method name and an array of variants. Entering returns
    // 0 after the last one, which ends the loop.
    while (sd_bus_message_enter_container(m, 'r', "tsav") > 0) {
        std::uint64_t when = 0;
        const char* method = nullptr;
        Check(sd_bus_message_read(m, "ts", &when, &method), "read call");
        MockCall call;
        call.method = method;
        // Render reads the whole argument array, which must happen before exit_container, as that
        // fails while values are unread. A call without arguments gives "[]".
        call.arguments = Render(m);
        calls.push_back(std::move(call));
        Check(sd_bus_message_exit_container(m), "exit call");
    }
    return calls;
}

std::string DevicePath(const std::string& adapter, const std::string& address) {
    std::string path = "/org/bluez/" + adapter + "/dev_";
    for (char c : address) {
        // The address is upper-cased and its colons replaced: "00:1a:7d:0a:0b:0c" on hci0 gives
        // "/org/bluez/hci0/dev_00_1A_7D_0A_0B_0C". The cast to unsigned char is needed because
        // toupper is undefined for negative values.
        path.push_back(c == ':' ? '_'
                                : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return path;
}

std::string AbsentBusAddress() {
    // Joined from adjacent literals, so the macro must be a string literal. With no socket at this
    // path a connection is refused at once, whereas SilentBus accepts it and leaves the client
    // waiting.
    return "unix:path=" VIREO_TEST_SOCKET_DIR "/no-bus-listens-here";
}

}  // namespace vireo::test
