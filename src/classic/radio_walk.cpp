#include "classic/radio_walk.h"

#include "platform/scoped_handle.h"
#include "platform/zero_filled.h"

namespace vireo {

bool WalkRadiosWith(RadioVisitor visit, void* context) {
    BLUETOOTH_FIND_RADIO_PARAMS params;
    ZeroFill(params);
    params.dwSize = sizeof(params);
    HANDLE firstRadio = nullptr;
    ScopedRadioFind search(BluetoothFindFirstRadio(&params, &firstRadio));
    if (!search) {
        return false;
    }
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
    return true;
}

}  // namespace vireo
