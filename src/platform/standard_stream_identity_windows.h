// Whether a handle still leads to the process's standard output or standard error. A host that
// closes a standard handle with CloseHandle leaves its value behind, in the standard handle and in
// its runtime's descriptor, and the system gives that value to the next object the host opens:
// writing to it would put the listing into the host's own file. Windows only.
#pragma once

#include "platform/platform.h"

namespace vireo {

// `stream` is STD_OUTPUT_HANDLE or STD_ERROR_HANDLE; `handle` is what that stream's descriptor or
// standard handle holds now; `heldByHostFile` says that another descriptor of the host's runtime
// writes to it as well.
bool StillStandardStream(DWORD stream, HANDLE handle, bool heldByHostFile);

}  // namespace vireo
