/*
 * Hands each local radio's open handle to a visitor, one radio at a time, with scoped owners that
 * close the handles on every way out.
 */
#include "classic/radio_walk.h"

#include "platform/scoped_handle.h"
#include "platform/zero_filled.h"

namespace vireo {

bool WalkRadiosWith(RadioVisitor visit, void* context, RadioWalkEnd walked) {
    BLUETOOTH_FIND_RADIO_PARAMS params;
    ZeroFill(params);
    params.dwSize = sizeof(params);
    HANDLE firstRadio = nullptr;
    ScopedRadioFind search(BluetoothFindFirstRadio(&params, &firstRadio));
    if (!search) {
        return false;
    }
    // Declared after `search`, so it is destroyed first when `visit` throws.
    ScopedRadio radio(firstRadio);
    for (;;) {
        visit(radio.get(), context);
        radio.reset();
        HANDLE next = nullptr;
        if (!BluetoothFindNextRadio(search.get(), &next)) {
            break;
        }
        radio.reset(next);
    }
    if (walked != nullptr) {
        walked(context);
    }
    return true;
}

}  // namespace vireo
