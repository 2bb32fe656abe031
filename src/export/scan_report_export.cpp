// GetScanReportJSON, vireo's own extension, and the buffer whose characters it hands out.
#include <mutex>
#include <string>

#include "boundary/c_boundary.h"
#include "classic/address_text.h"
#include "classic/radio_walk.h"
#include "export/scan_report_json.h"
#include "platform/platform.h"
#include "platform/wide_text.h"
#include "platform/zero_filled.h"
#include "vireo.h"

namespace vireo {
namespace {

struct ScanReportStore {
    std::mutex mutex;
    std::string document;
};

// Made at the first call; function-local, so two first calls cannot both make it.
ScanReportStore& ScanReportBuffer() {
    static ScanReportStore store;
    return store;
}

// Every radio in the platform's order, also those that cannot describe themselves, so that the
// report's radio #N is the N-th radio of the walk.
std::vector<RadioDescription> DescribeRadios() {
    std::vector<RadioDescription> radios;
    auto describe = [&radios](HANDLE radio) {
        BLUETOOTH_RADIO_INFO info;
        ZeroFill(info);
        info.dwSize = sizeof(info);
        RadioDescription description;
        if (BluetoothGetRadioInfo(radio, &info) == ERROR_SUCCESS) {
            description.read = true;
            description.adapter = {TextFromWideField(info.szName, BLUETOOTH_MAX_NAME_SIZE),
                                   FormatAddressText(info.address.rgBytes)};
        }
        radios.push_back(std::move(description));
    };
    WalkRadios(describe);
    return radios;
}

}  // namespace
}  // namespace vireo

extern "C" VIREO_API const char* VIREO_CALL GetScanReportJSON(void) {
    return vireo::AtCBoundary(vireo::kScanReportUnknown, []() -> const char* {
        const vireo::ChosenReport chosen = vireo::ReportForThisThread();
        // The radios' names are read only for a report that has radios to name.
        std::vector<vireo::RadioDescription> radios;
        if (chosen.list.scan && !chosen.list.scan->radios.empty()) {
            radios =
                vireo::AtCBoundary(std::vector<vireo::RadioDescription>{}, vireo::DescribeRadios);
        }
        std::string document = vireo::BuildScanReportJson(chosen, radios);
        vireo::ScanReportStore& store = vireo::ScanReportBuffer();
        std::lock_guard lock(store.mutex);
        std::swap(store.document, document);
        return store.document.c_str();
    });
}
