// A mocked bluetoothd for the BlueZ backend's tests: a private dbus-daemon that stands in for the
// system bus, python3-dbusmock's bluez5 template on it held to a real bluetoothd's rules
// (bluetoothd_rules.py), and calls that shape its adapters and devices. Both processes are started
// by the constructor and ended, by their process ids, by the destructor; DBUS_SYSTEM_BUS_ADDRESS
// points at the private bus meanwhile. The machine's own system bus is never touched.
#pragma once

#include <sys/types.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vireo::test {

struct ObjectPath {
    std::string path;
};

struct BusProperty {
    std::string name;
    std::variant<bool, std::uint32_t, std::int16_t, std::uint16_t, std::string, ObjectPath,
                 std::vector<std::uint8_t>>
        value;
};

// A device as BlueZ lists it; each optional property is left out when empty. The mock then
// applies bluetoothd's rules: no Class of 0, no Appearance beside a Class, the RSSI only while
// the adapter discovers.
struct MockDevice {
    std::string adapter = "hci0";
    std::string address;
    std::optional<std::string> name;   // Name: what the device calls itself
    std::optional<std::string> alias;  // Alias; BlueZ shows the address with dashes without a name
    std::optional<std::uint32_t> classOfDevice;
    std::string addressType = "public";
    std::uint16_t appearance = 0;
    std::vector<std::uint8_t> advertisingFlags;  // AdvertisingFlags: set by LE advertising only
    bool paired = false;
    std::optional<bool> bonded;  // Bonded; false unless given, absent never (BlueZ 5.65 and later)
    bool trusted = false;
    bool connected = false;
    std::optional<std::int16_t> rssi;  // what the device's inquiry or advertising reports carry
    // Further interfaces of the device's object, such as org.bluez.Bearer.LE1.
    std::vector<std::string> interfaces;
};

// One logged call of a mocked object: its method name and its arguments as text.
struct MockCall {
    std::string method;
    std::string arguments;
};

class MockBluez {
  public:
    enum class Bus {
        WithBluez,       // the bus with the mocked bluetoothd on it
        WithoutBluez,    // a bus that nobody named org.bluez is on
        RefusingAccess,  // a bus with the mock whose policy refuses this user
    };

    explicit MockBluez(Bus bus = Bus::WithBluez);
    ~MockBluez();
    MockBluez(const MockBluez&) = delete;
    MockBluez& operator=(const MockBluez&) = delete;

    const std::string& Address() const { return address_; }

    // Adds adapter `name` ("hci0") with the template's address ("00:01:02:03:04:05" for hci0)
    // and `alias`; its object path.
    std::string AddAdapter(const std::string& name, const std::string& alias) const;
    // Adds a device object with exactly the properties of `device`; its object path.
    std::string AddDevice(const MockDevice& device) const;
    void UpdateProperties(const std::string& path, const std::string& interface,
                          const std::vector<BusProperty>& properties) const;
    // Makes `method` of the adapter fail with the D-Bus error `errorName`.
    void FailAdapterMethod(const std::string& adapter, const std::string& method,
                           const std::string& errorName) const;
    void RemoveAdapterWithDevices(const std::string& adapter) const;
    // Makes the whole mock wait `seconds` before it answers `method` (GetManagedObjects or
    // StartDiscovery), as a stuck bluetoothd does.
    void Stall(const std::string& method, double seconds) const;
    // Adapter `adapter`'s Discovering property.
    bool Discovering(const std::string& adapter) const;
    // How long the kernel takes to stop a discovery (50 ms unless set): bluetoothd answers its
    // last client's StopDiscovery only then.
    void SetKernelStopDelay(unsigned milliseconds) const;
    // How often the kernel's discovery on `adapter` was stopped.
    unsigned KernelStops(const std::string& adapter) const;
    // The calls that object `path` received, in order.
    std::vector<MockCall> CallsOf(const std::string& path) const;

  private:
    pid_t daemon_ = -1;
    pid_t mock_ = -1;
    std::string address_;
    std::optional<std::string> previousAddress_;
};

// Another program on the bus: a connection of its own that runs a discovery on `adapter` from its
// construction to its end.
class DiscoveringClient {
  public:
    DiscoveringClient(const MockBluez& mock, const std::string& adapter);
    ~DiscoveringClient();
    DiscoveringClient(const DiscoveringClient&) = delete;
    DiscoveringClient& operator=(const DiscoveringClient&) = delete;

  private:
    sd_bus* bus_ = nullptr;
};

// A socket where something accepts connections and never says a word: a system bus that is
// stuck. The listening process is started by the constructor and ended, by its id, by the
// destructor; DBUS_SYSTEM_BUS_ADDRESS names the socket meanwhile.
class SilentBus {
  public:
    SilentBus();
    ~SilentBus();
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

  private:
    pid_t listener_ = -1;
    std::string path_;
};

// The object path of a device of the template's naming: /org/bluez/hci0/dev_AA_BB_...
std::string DevicePath(const std::string& adapter, const std::string& address);

// A system-bus address where no bus listens.
std::string AbsentBusAddress();

}  // namespace vireo::test
