#include "export/local_adapters.h"

#include "classic/address_text.h"
#include "classic/radio_walk.h"
#include "platform/platform.h"
#include "platform/wide_text.h"
#include "platform/zero_filled.h"

namespace vireo {

std::vector<LocalAdapter> ReadLocalAdapters() {
    std::vector<LocalAdapter> adapters;
    auto describe = [&adapters](HANDLE radio) {
        BLUETOOTH_RADIO_INFO info;
        ZeroFill(info);
        info.dwSize = sizeof(info);
        if (BluetoothGetRadioInfo(radio, &info) == ERROR_SUCCESS) {
            adapters.push_back({TextFromWideField(info.szName, BLUETOOTH_MAX_NAME_SIZE),
                                FormatAddressText(info.address.rgBytes)});
        }
    };
    WalkRadios(describe);
    return adapters;
}

}  // namespace vireo
