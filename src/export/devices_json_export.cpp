// GetDevicesJSON and the buffer whose characters it hands out.
#include <mutex>
#include <string>

#include "export/json_document.h"
#include "inventory/c_boundary.h"
#include "inventory/scan_coordinator.h"
#include "vireo.h"

namespace vireo {
namespace {

struct DevicesJsonStore {
    std::mutex mutex;
    std::string buffer;
};

// Made at the first call; function-local, so two first calls cannot both make it.
DevicesJsonStore& DevicesJsonBuffer() {
    static DevicesJsonStore store;
    return store;
}

}  // namespace

const char* RefreshDevicesJson(DeviceListSource scan) {
    return AtCBoundary(answer_on_failure::kDevicesJson, [scan] {
        // The radios are walked before the device list is read, so that the whole document is
        // known when it is written.
        const std::vector<LocalAdapter> adapters = ReadLocalAdapters();
        // The adapters are still worth reporting when the scan machinery fails.
        const DeviceList devices = AtCBoundary(answer_on_failure::ScannedDevices(), scan);
        DevicesJsonStore& store = DevicesJsonBuffer();
        // Held while the document is made and stored, so two callers never write the buffer at
        // once and each gets a whole document back.
        std::lock_guard lock(store.mutex);
        store.buffer = BuildDevicesJson(devices, adapters);
        return store.buffer.c_str();
    });
}

}  // namespace vireo

extern "C" VIREO_API const char* VIREO_CALL GetDevicesJSON(void) {
    return vireo::RefreshDevicesJson(&vireo::ScanBluetoothDevices);
}
