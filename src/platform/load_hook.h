// Where no system loader calls the library's entry function, the product's own load and unload
// hooks (load_hook_posix.cpp) call this, with DLL_PROCESS_ATTACH when the library is loaded and
// DLL_PROCESS_DETACH when it is unloaded. The owner of the entry function defines it, so that the
// platform needs to know nothing of who that is.
#pragma once

#include "platform/platform.h"

namespace vireo {

void OnLibraryLoadEvent(DWORD reason);

}  // namespace vireo
