// GetDevicesJSON and the buffer whose characters it hands out.
#include <mutex>

#include "export/json_document.h"
#include "inventory/c_boundary.h"
#include "inventory/scan_coordinator.h"
#include "vireo.h"

namespace vireo {
namespace {

struct DevicesJsonStore {
    std::mutex mutex;
    DevicesJsonText document;
};

// Made at the first call; function-local, so two first calls cannot both make it.
DevicesJsonStore& DevicesJsonBuffer() {
    static DevicesJsonStore store;
    return store;
}

}  // namespace

const char* RefreshDevicesJson(DeviceListSource source) {
    return AtCBoundary(answer_on_failure::kDevicesJson, [source]() -> const char* {
        // The radios are walked first, so that the whole document is known when it is sized.
        const std::vector<LocalAdapter> adapters = ReadLocalAdapters();
        DevicesJsonText document;
        bool writingFailed = false;
        // Written from the list where it stands: a list served from the cache is not copied.
        auto write = [&](const DeviceList& devices) {
            writingFailed = true;
            document = WriteDevicesJson(devices, adapters);
            writingFailed = false;
        };
        const auto read = [](const DeviceList& devices, void* context) {
            (*static_cast<decltype(write)*>(context))(devices);
        };
        if (!AtCBoundary(false, [&] {
                source(read, &write);
                return true;
            })) {
            if (writingFailed) {
                return answer_on_failure::kDevicesJson;
            }
            // The adapters are still worth reporting when the scan machinery fails.
            document = WriteDevicesJson(answer_on_failure::ScannedDevices(), adapters);
        }
        DevicesJsonStore& store = DevicesJsonBuffer();
        // Held while the document is stored, so two callers never write the buffer at once and
        // each gets a whole document back; the one it replaces is released after the lock.
        std::lock_guard lock(store.mutex);
        std::swap(store.document, document);
        return store.document.c_str();
    });
}

}  // namespace vireo

extern "C" VIREO_API const char* VIREO_CALL GetDevicesJSON(void) {
    return vireo::RefreshDevicesJson(&vireo::ReadScannedDevicesWith);
}
