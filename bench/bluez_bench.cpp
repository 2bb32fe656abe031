// vireo_bluez_bench: the library over BlueZ against a mocked bluetoothd with one adapter and 100
// devices. A scan is measured against the inquiry it waits for (a plain sleep of the same
// 4 × 1.28 s), and the known-devices and interface searches against the bare sd-bus
// GetManagedObjects call that each is built on; each search also reports how many
// GetManagedObjects calls it cost the daemon.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "inventory/scan_coordinator.h"
#include "mock_bluez.h"
#include "platform/bluetooth_guids.h"
#include "platform/platform.h"
#include "vireo.h"

namespace {

using vireo::test::MockBluez;
using vireo::test::MockDevice;

constexpr int kDevices = 100;
constexpr auto kInquiry = std::chrono::milliseconds(4 * 1280);
using vireo::kBluetoothLeDeviceInterface;

// One mock for the whole run: 100 devices under hci0, of them 10 connected with a signal, 25
// paired, and 10 paired LE devices with random addresses.
MockBluez& Mock() {
    static std::unique_ptr<MockBluez> mock = [] {
        auto made = std::make_unique<MockBluez>();
        made->AddAdapter("hci0", "bench");
        // The controller's own time to stop its inquiry is not the library's: the mock answers
        // the stop on its next turn.
        made->SetKernelStopDelay(0);
        for (int i = 0; i < kDevices; ++i) {
            char address[18];
            std::snprintf(address, sizeof address, "%s:00:00:00:%02X",
                          i % 10 == 5 ? "C0:10" : "00:10", i);
            MockDevice device;
            device.address = address;
            device.name = device.alias = "Device " + std::to_string(i);
            if (i % 10 == 5) {
                device.addressType = "random";
                device.paired = true;
            } else {
                device.classOfDevice = 0x5A020C;
                device.paired = i % 4 == 1;
                device.connected = i % 10 == 0;
                if (device.connected) {
                    device.rssi = static_cast<std::int16_t>(-40 - i / 10);
                }
            }
            made->AddDevice(device);
        }
        return made;
    }();
    return *mock;
}

int ManagedObjectCalls() {
    int count = 0;
    for (const auto& call : Mock().CallsOf("/")) {
        count += call.method == "GetManagedObjects" ? 1 : 0;
    }
    return count;
}

void BM_ScanOverBluez(benchmark::State& state) {
    Mock();
    const int before = ManagedObjectCalls();
    for (auto _ : state) {
        vireo::ForgetScanCache();
        const auto started = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(GetDeviceCount());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        state.counters["scan_over_inquiry"] =
            took.count() / std::chrono::duration<double>(kInquiry).count();
    }
    // The radio search, the two device searches and the interface set: one reading each.
    state.counters["GetManagedObjects_per_scan"] =
        static_cast<double>(ManagedObjectCalls() - before) / state.iterations();
}
BENCHMARK(BM_ScanOverBluez)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_InquiryWaitAlone(benchmark::State& state) {
    for (auto _ : state) {
        std::this_thread::sleep_for(kInquiry);
    }
}
BENCHMARK(BM_InquiryWaitAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_KnownDevicesSearch(benchmark::State& state) {
    Mock();
    BLUETOOTH_FIND_RADIO_PARAMS radioParams{sizeof(BLUETOOTH_FIND_RADIO_PARAMS)};
    HANDLE radio = nullptr;
    HBLUETOOTH_RADIO_FIND find = BluetoothFindFirstRadio(&radioParams, &radio);
    if (find == nullptr) {
        state.SkipWithError("no radio");
        return;
    }
    const int before = ManagedObjectCalls();
    int found = 0;
    for (auto _ : state) {
        BLUETOOTH_DEVICE_SEARCH_PARAMS params{};
        params.dwSize = sizeof params;
        params.fReturnAuthenticated = params.fReturnRemembered = TRUE;
        params.fReturnUnknown = params.fReturnConnected = TRUE;
        params.hRadio = radio;
        BLUETOOTH_DEVICE_INFO info{};
        info.dwSize = sizeof info;
        HBLUETOOTH_DEVICE_FIND devices = BluetoothFindFirstDevice(&params, &info);
        found = 0;
        if (devices != nullptr) {
            do {
                ++found;
            } while (BluetoothFindNextDevice(devices, &info));
            BluetoothFindDeviceClose(devices);
        }
    }
    state.counters["GetManagedObjects_per_search"] =
        static_cast<double>(ManagedObjectCalls() - before - 0) / state.iterations();
    state.counters["devices"] = found;
    CloseHandle(radio);
    BluetoothFindRadioClose(find);
}
BENCHMARK(BM_KnownDevicesSearch)->Unit(benchmark::kMicrosecond);

void BM_InterfaceSearch(benchmark::State& state) {
    Mock();
    const int before = ManagedObjectCalls();
    int found = 0;
    for (auto _ : state) {
        HDEVINFO set = SetupDiGetClassDevsW(&kBluetoothLeDeviceInterface, nullptr, nullptr,
                                            DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        found = 0;
        for (DWORD i = 0;
             SetupDiEnumDeviceInterfaces(set, nullptr, &kBluetoothLeDeviceInterface, i, &data);
             ++i) {
            DWORD required = 0;
            SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr);
            alignas(8) unsigned char block[512];
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(block);
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
            SP_DEVINFO_DATA device{};
            device.cbSize = sizeof device;
            SetupDiGetDeviceInterfaceDetailW(set, &data, detail, sizeof block, nullptr, &device);
            WCHAR text[1024];
            SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr,
                                              reinterpret_cast<PBYTE>(text), 512, nullptr);
            SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_HARDWAREID, nullptr,
                                              reinterpret_cast<PBYTE>(text), sizeof text, nullptr);
            ++found;
        }
        SetupDiDestroyDeviceInfoList(set);
    }
    state.counters["GetManagedObjects_per_search"] =
        static_cast<double>(ManagedObjectCalls() - before) / state.iterations();
    state.counters["interfaces"] = found;
}
BENCHMARK(BM_InterfaceSearch)->Unit(benchmark::kMicrosecond);

// The peer: what any BlueZ client pays for one reading of bluetoothd's objects, a connection to
// the system bus and one GetManagedObjects call, its answer left unread.
void BM_GetManagedObjectsAlone(benchmark::State& state) {
    Mock();
    for (auto _ : state) {
        sd_bus* bus = nullptr;
        if (sd_bus_open_system(&bus) < 0) {
            state.SkipWithError("no bus");
            return;
        }
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_call_method(bus, "org.bluez", "/", "org.freedesktop.DBus.ObjectManager",
                           "GetManagedObjects", &error, &reply, "");
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        sd_bus_flush_close_unref(bus);
    }
}
BENCHMARK(BM_GetManagedObjectsAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The scan's console lines would be mixed into the report.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDERR_FILENO);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
