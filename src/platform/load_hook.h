// The library's entry function is called by the system loader where there is one. Where there is
// none, the platform's own load and unload hooks stand in for it: the owner of the entry function
// registers a handler here, so that the platform needs to know nothing of who that is.
#pragma once

#include "platform/platform.h"

namespace vireo {

using LoadEventHandler = void (*)(DWORD reason);

// Off Windows, `handler` is called with DLL_PROCESS_ATTACH once the library is loaded (at once,
// when it already is) and with DLL_PROCESS_DETACH when it is unloaded. Under Windows the system
// loader calls the entry function itself, and this does nothing. Registered once, while the
// library's objects are initialised.
void RegisterLoadHook(LoadEventHandler handler) noexcept;

}  // namespace vireo
