// A descriptor of the host's C runtime as that runtime sees it: open or not, the system handle it
// writes to, its translation mode (_O_TEXT, _O_BINARY, _O_U16TEXT, _O_U8TEXT, _O_WTEXT), all read
// without leaving anything changed. Windows only.
#pragma once

#include "platform/host_runtime_windows.h"
#include "platform/platform.h"

namespace vireo {

struct DescriptorState {
    bool open = false;
    HANDLE handle = INVALID_HANDLE_VALUE;
    int mode = -1;
};

DescriptorState DescriptorStateOf(const HostRuntime& runtime, int descriptor);

// Finds the runtime's descriptor table once, if it has not been found yet. Finding it opens and
// closes descriptors of the runtime's own, which is best done before taking any of its locks.
void FindDescriptorTable(const HostRuntime& runtime);

// Whether a descriptor of the runtime past the three standard ones writes to `handle`: a file
// the program opened itself.
bool OtherDescriptorHolds(const HostRuntime& runtime, HANDLE handle);

// Whether text written in `mode` is taken as UTF-16 and encoded by the runtime.
bool IsWideTranslation(int mode);

}  // namespace vireo
