/*
 * Calls the library's exports from several threads at once and checks answers against a list taken
 * beforehand. RunStress finds the exports and records the addresses on one thread, then starts
 * workers that pick calls at random and hand them to CallOne until a deadline. The workers share
 * one Run: its exports and addresses must not change once they start, while the counters are
 * atomic and locks cover the JSON text and the fault messages.
 */
#include "stress.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "library_exports.h"
#include "text_convert.h"
#include "watchdog.h"

namespace vireo_host {
namespace {

// The pointer types follow the library's declarations through decltype. All are null until FindAll
// fills them, and RunStress makes no call unless every one was found.
struct Exports {
    decltype(&SearchBluetoothDevices) search = nullptr;
    decltype(&GetDeviceCount) count = nullptr;
    decltype(&GetDeviceInfo) info = nullptr;
    decltype(&ConnectDevice) connect = nullptr;
    decltype(&GetDevicesJSON) json = nullptr;
    decltype(&BLE_GetDeviceManufacturer) manufacturer = nullptr;
    decltype(&BLE_ClearDeviceCache) clear = nullptr;
    decltype(&BLE_GetDeviceBatteryLevel) battery = nullptr;
    decltype(&BLE_CheckDeviceService) service = nullptr;
};

template <typename Function>
bool Found(Function* function, const char* name) {
    if (function == nullptr) {
        std::fprintf(stderr, "stress: the library has no export named %s\n", name);
    }
    return function != nullptr;
}

#define VIREO_STRESS_FIND(field, name) \
    Found(exports.field = VIREO_HOST_EXPORT(library, name), #name)

bool FindAll(const LoadedLibrary& library, Exports& exports) {
    // Joined with & rather than &&, so that every lookup runs and one run names all the missing
    // exports.
    return VIREO_STRESS_FIND(search, SearchBluetoothDevices) &
           VIREO_STRESS_FIND(count, GetDeviceCount) & VIREO_STRESS_FIND(info, GetDeviceInfo) &
           VIREO_STRESS_FIND(connect, ConnectDevice) & VIREO_STRESS_FIND(json, GetDevicesJSON) &
           VIREO_STRESS_FIND(manufacturer, BLE_GetDeviceManufacturer) &
           VIREO_STRESS_FIND(clear, BLE_ClearDeviceCache) &
           VIREO_STRESS_FIND(battery, BLE_GetDeviceBatteryLevel) &
           VIREO_STRESS_FIND(service, BLE_CheckDeviceService);
}

struct Run {
    Exports exports;
    std::vector<std::string> addresses;  // the list at the start, in index order
    std::mutex jsonLock;                 // the document stays valid only until the next call
    std::mutex reportLock;
    std::atomic<long> calls{0};
    std::atomic<long> faults{0};

    void Fault(const std::string& what) {
        // The atomic increment gives each fault its own number, so at most ten are printed while
        // all are counted.
        if (++faults <= 10) {
            std::lock_guard lock(reportLock);
            std::fprintf(stderr, "stress: %s\n", what.c_str());
        }
    }
};

std::string AddressAt(const Exports& exports, std::int32_t index, bool& written) {
    WideChar name[256] = {};
    WideChar address[32] = {};
    name[0] = 0xFFFF;  // untouched means no device at that index
    address[0] = 0xFFFF;
    bool paired = false;
    exports.info(index, name, 256, address, 32, &paired);
    // Even an empty string overwrites the first unit with 0, so it differs from an untouched
    // buffer.
    written = name[0] != 0xFFFF || address[0] != 0xFFFF;
    return written ? Utf16ToUtf8(address) : std::string();
}

// Makes and counts one call for a choice from 0 to 12, where 12 falls to the default. Cases with
// two labels come up twice as often as the single ones from 5 on.
void CallOne(Run& run, int choice, std::mt19937& random) {
    static const WideText kLogitech = Utf8ToUtf16("00:1F:20:3C:4D:5E");
    const Exports& exports = run.exports;
    const auto expectedCount = static_cast<std::int32_t>(run.addresses.size());
    switch (choice) {
        case 0:
            exports.search();
            break;
        case 1:
        case 2: {
            const std::int32_t count = exports.count();
            if (count != expectedCount) {
                run.Fault("GetDeviceCount gave " + std::to_string(count) + ", the list holds " +
                          std::to_string(expectedCount));
            }
            break;
        }
        case 3:
        case 4: {
            // With 3 devices the remainder is 0 to 4 and the index -1 to 3, so one index on either
            // side of the list is tried too. An empty list gives -1 or 0, both out of range.
            const auto index = static_cast<std::int32_t>(random() % (run.addresses.size() + 2)) - 1;
            bool written = false;
            const std::string address = AddressAt(exports, index, written);
            const bool inRange = index >= 0 && index < expectedCount;
            // Out of range the buffers must stay untouched; in range the address must be the one
            // recorded at that index, so a changed order is a fault as well.
            if (written != inRange ||
                (inRange && address != run.addresses[static_cast<std::size_t>(index)])) {
                run.Fault("GetDeviceInfo(" + std::to_string(index) + ") gave \"" + address + "\"");
            }
            break;
        }
        case 5:
            if (!exports.connect(kLogitech.c_str())) {
                run.Fault("ConnectDevice answered false");
            }
            break;
        case 6:
        case 7: {
            std::string document;
            {
                // The lock covers the call and the copy; parsing works on the copy, so threads can
                // do it side by side.
                std::lock_guard lock(run.jsonLock);
                document = exports.json();
            }
            // A text that does not parse is no array and becomes a fault, instead of an exception
            // that would end the program from a worker.
            const auto parsed = nlohmann::json::parse(document, nullptr, false);
            std::int32_t devices = 0;
            if (parsed.is_array()) {
                for (const auto& object : parsed) {
                    // Entries with isLocalAdapter are left out: one of them beside 3 devices
                    // counts as 3.
                    devices += object.is_object() && !object.contains("isLocalAdapter") ? 1 : 0;
                }
            }
            if (!parsed.is_array() || devices != expectedCount) {
                run.Fault("GetDevicesJSON gave a document with " + std::to_string(devices) +
                          " devices: " + document.substr(0, 200));
            }
            break;
        }
        case 8:
        case 9: {
            WideChar buffer[32] = {};
            if (!exports.manufacturer(kLogitech.c_str(), buffer, 32) ||
                Utf16ToUtf8(buffer) != "Logitech") {
                run.Fault("BLE_GetDeviceManufacturer gave \"" + Utf16ToUtf8(buffer) + "\"");
            }
            break;
        }
        case 10:
            if (!exports.clear()) {
                run.Fault("BLE_ClearDeviceCache answered false");
            }
            break;
        case 11: {
            const std::int32_t level = exports.battery(kLogitech.c_str());
            if (level < 1 || level > 100) {
                run.Fault("BLE_GetDeviceBatteryLevel gave " + std::to_string(level));
            }
            break;
        }
        default: {
            static const WideText kGenericAccess = Utf8ToUtf16("1800");
            static const WideText kBattery = Utf8ToUtf16("180F");
            static const WideText kUnknown = Utf8ToUtf16("FFFF");
            if (!exports.service(kLogitech.c_str(), kGenericAccess.c_str()) ||
                exports.service(kLogitech.c_str(), kUnknown.c_str())) {
                run.Fault("BLE_CheckDeviceService answered wrongly");
            }
            // Called only for the load: either answer is accepted.
            exports.service(kLogitech.c_str(), kBattery.c_str());
            break;
        }
    }
    ++run.calls;
}

}  // namespace

int RunStress(const LoadedLibrary& library, int threads, int seconds) {
    Run run;
    if (!FindAll(library, run.exports)) {
        return 1;
    }
    // The first call scans; every later one within the cache's lifetime sees the same list.
    const std::int32_t count = run.exports.count();
    for (std::int32_t index = 0; index < count; ++index) {
        bool written = false;
        run.addresses.push_back(AddressAt(run.exports, index, written));
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    {
        // Workers look at the clock only between calls, so the limit leaves 60 s for calls under
        // way at the deadline: a 30 s run gets 90 s. The inner block ends the watchdog once every
        // worker has joined.
        const vireo_host::Watchdog watchdog(std::chrono::seconds(seconds + 60));
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&run, &deadline, t] {
                // Each thread has its own generator, as mt19937 does no locking. The fixed seeds
                // (7919, 15838 and so on) repeat a thread's sequence of choices from run to run.
                std::mt19937 random(7919u * static_cast<unsigned>(t + 1));
                while (std::chrono::steady_clock::now() < deadline) {
                    // The listing is written to standard output: rarer than the others.
                    const int choice = static_cast<int>(random() % 60) == 0
                                           ? 0
                                           : 1 + static_cast<int>(random() % 12);
                    CallOne(run, choice, random);
                }
            });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
    }
    std::fflush(stdout);
    std::fprintf(stderr, "stress: %ld calls on %d threads in %d s over %d devices, %ld faults\n",
                 run.calls.load(), threads, seconds, count, run.faults.load());
    // An empty list fails even without faults, because no address would have been compared.
    return run.faults.load() == 0 && count > 0 ? 0 : 1;
}

}  // namespace vireo_host
