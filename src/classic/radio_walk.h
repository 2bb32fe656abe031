// The walk over the computer's local Bluetooth radios that classic discovery, the signal probe
// and the adapter list of the JSON document share.
#pragma once

#include "platform/platform.h"

namespace vireo {

// Called with each radio's handle while the handle is open; it must not close it.
using RadioVisitor = void (*)(HANDLE radio, void* context);

// BluetoothFindFirstRadio, then for each radio in the platform's order: `visit`, CloseHandle of
// the radio, BluetoothFindNextRadio (the walk ends at its first failure, whatever the reason);
// last BluetoothFindRadioClose. False when the search yields no handle: then nothing was opened,
// nothing is closed and no platform call has been made since the failure, so the caller may still
// read GetLastError. `walked`, when given, runs after the last radio and before the search is
// closed, for what belongs to the walk as a whole. An exception from `visit` or `walked` passes
// after the radio and the search are closed.
using RadioWalkEnd = void (*)(void* context);
bool WalkRadiosWith(RadioVisitor visit, void* context, RadioWalkEnd walked = nullptr);

template <typename Visit>
bool WalkRadios(Visit& visit) {
    return WalkRadiosWith(
        [](HANDLE radio, void* context) { (*static_cast<Visit*>(context))(radio); }, &visit);
}

template <typename Visit, typename Walked>
bool WalkRadios(Visit& visit, Walked& walked) {
    struct Steps {
        Visit& visit;
        Walked& walked;
    } steps{visit, walked};
    return WalkRadiosWith(
        [](HANDLE radio, void* context) { static_cast<Steps*>(context)->visit(radio); }, &steps,
        [](void* context) { static_cast<Steps*>(context)->walked(); });
}

}  // namespace vireo
