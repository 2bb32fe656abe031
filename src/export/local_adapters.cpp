#include "export/local_adapters.h"

#include "classic/address_text.h"
#include "classic/radio_walk.h"
#include "platform/platform.h"
#include "platform/wide_text.h"
#include "platform/zero_filled.h"

namespace vireo {

void WalkLocalAdaptersWith(LocalAdapterVisitor visit, void* context) {
    auto describe = [visit, context](HANDLE radio) {
        BLUETOOTH_RADIO_INFO info;
        ZeroFill(info);
        info.dwSize = sizeof(info);
        if (BluetoothGetRadioInfo(radio, &info) == ERROR_SUCCESS) {
            visit({TextFromWideField(info.szName, BLUETOOTH_MAX_NAME_SIZE),
                   FormatAddressText(info.address.rgBytes)},
                  context);
        }
    };
    WalkRadios(describe);
}

std::vector<LocalAdapter> ReadLocalAdapters() {
    std::vector<LocalAdapter> adapters;
    auto keep = [&adapters](const LocalAdapter& adapter) { adapters.push_back(adapter); };
    WalkLocalAdapters(keep);
    return adapters;
}

}  // namespace vireo
