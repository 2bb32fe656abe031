// GetDevicesJSON and the buffer whose characters it hands out.
#include <mutex>

#include "boundary/c_boundary.h"
#include "export/json_document.h"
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
        DevicesJsonDraft draft;
        bool writingFailed = false;
        // The device objects are written from the list where it stands: a list served from the
        // cache is not copied, and the cache lock is released before the radios are walked.
        auto write = [&](const DeviceList& devices) {
            writingFailed = true;
            draft = StartDevicesJson(devices);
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
            draft = StartDevicesJson(answer_on_failure::ScannedDevices());
        }
        // Walked after the scan and outside the cache lock, which a slow radio would otherwise
        // hold up for every other export. Each adapter is written while its radio is open.
        auto appendAdapter = [&draft](const LocalAdapterView& adapter) {
            AppendAdapterJson(draft, adapter);
        };
        WalkLocalAdapters(appendAdapter);
        DevicesJsonText document = FinishDevicesJson(std::move(draft));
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
