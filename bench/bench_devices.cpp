/*
 * Builds repeatable benchmark input: each record's fields are constants or follow from its index,
 * so equal counts give equal maps. A map from MakeDeviceMap can go through FillScanCache into the
 * scan cache, while scenario text goes separately through LoadBenchScenario into the simulator,
 * which must accept it or the process ends.
 */
#include "bench_devices.h"

#include <cstdio>
#include <cstdlib>

#include "inventory/scan_coordinator.h"
#include "platform/sim/sim_control.h"

namespace vireo::bench {
namespace {

// Widens each char to one UTF-16 unit without decoding, so the input must be plain ASCII.
std::u16string Ascii(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Spreads the index's low 32 bits over the last four octets: 258 gives 00:1A:00:00:01:02. Texts
// repeat only beyond 2^32 devices.
std::u16string AddressOf(std::size_t index) {
    char text[20] = {};
    std::snprintf(text, sizeof text, "00:1A:%02X:%02X:%02X:%02X",
                  static_cast<unsigned>((index >> 24) & 0xFF),
                  static_cast<unsigned>((index >> 16) & 0xFF),
                  static_cast<unsigned>((index >> 8) & 0xFF), static_cast<unsigned>(index & 0xFF));
    return Ascii(text);
}

// Plain ASCII, the escapes that JSON writers share (quotation mark, backslash, tab, line feed),
// Chinese (three bytes of UTF-8 a character) and emoji (surrogate pairs, four bytes).
std::u16string NameOf(std::size_t index) {
    const std::u16string number = Ascii(std::to_string(index));
    switch (index % 4) {
        case 0:
            return u"Keyboard K" + number;
        case 1:
            return u"Tab\t\"Quoted\" C:\\path\n" + number;
        case 2:
            return u"张伟的耳机 " + number;
        default:
            return u"Buds \U0001F3A7\U0001F50A " + number;
    }
}

}  // namespace

DeviceMap MakeDeviceMap(std::size_t count) {
    DeviceMap devices;
    for (std::size_t i = 0; i < count; ++i) {
        BluetoothDeviceInfo device;
        device.name = NameOf(i);
        device.address = AddressOf(i);
        // The three flags' pattern repeats every 30 devices: device 0 has all of them, device 1
        // none.
        device.paired = i % 2 == 0;
        device.connected = i % 5 == 0;
        device.remembered = i % 3 == 0;
        device.classOfDevice = 0x240404;
        device.deviceType = u"Audio";
        // Runs from -60 down to -89, then starts again.
        device.rssi = -60 - static_cast<std::int32_t>(i % 30);
        device.manufacturer = u"Unknown";
        devices[device.address] = device;
    }
    return devices;
}

void FillScanCache(const DeviceMap& devices) {
    ForgetScanCache();
    // Assignment replaces whatever the map held; the second discovery adds nothing.
    const Discovery report = [&devices](DeviceMap& found) { found = devices; };
    const Discovery nothing = [](DeviceMap&) {};
    ScanBluetoothDevicesWith(report, nothing);
}

std::string OneRadioScenario() {
    return R"json({"radios": [{"address": "00:1A:7D:DA:71:13", "name": "Intel(R) Wireless Bluetooth(R)",
                "known": [], "inquiry": []}]})json";
}

void LoadBenchScenario(const std::string& json) {
    char error[512] = {};
    if (SimLoadScenarioJson(json.c_str(), error, sizeof error) != 1) {
        std::fprintf(stderr, "benchmark scenario: %s\n", error);
        std::abort();
    }
    SimSetCallLog(0);
}

}  // namespace vireo::bench
