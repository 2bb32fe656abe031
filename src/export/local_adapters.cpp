/*
 * Turns each local radio that answers into two text views, name and address, and hands them to a
 * visitor while they still lie on the stack. The list form is just a visitor that copies them.
 */
#include "export/local_adapters.h"

#include "classic/address_text.h"
#include "classic/radio_walk.h"
#include "platform/platform.h"
#include "platform/zero_filled.h"

namespace vireo {

void WalkLocalAdaptersWith(LocalAdapterVisitor visit, void* context) {
    auto describe = [visit, context](HANDLE radio) {
        BLUETOOTH_RADIO_INFO info;
        ZeroFill(info);
        info.dwSize = sizeof(info);
        if (BluetoothGetRadioInfo(radio, &info) == ERROR_SUCCESS) {
            // Both texts on the stack: the document converts them at once and keeps neither.
            char16_t name[BLUETOOTH_MAX_NAME_SIZE];
            std::size_t length = 0;
            // A name that fills the whole field has no terminator, so the field's size ends the
            // loop too.
            for (; length < BLUETOOTH_MAX_NAME_SIZE && info.szName[length] != 0; ++length) {
                name[length] = static_cast<char16_t>(info.szName[length]);
            }
            char16_t address[17];
            FormatAddressInto(info.address.rgBytes, address);
            visit({std::u16string_view(name, length), std::u16string_view(address, 17)}, context);
        }
    };
    WalkRadios(describe);
}

std::vector<LocalAdapter> ReadLocalAdapters() {
    std::vector<LocalAdapter> adapters;
    auto keep = [&adapters](const LocalAdapterView& adapter) {
        // Copied into strings, because the views point into arrays that are gone once the radio's
        // callback returns.
        adapters.push_back({std::u16string(adapter.name), std::u16string(adapter.address)});
    };
    WalkLocalAdapters(keep);
    return adapters;
}

}  // namespace vireo
