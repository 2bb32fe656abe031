// Where there is no system loader to call DllMain, the shared object's load and unload hooks
// pass the same reasons on to the registered handler.
#include "platform/load_hook.h"

namespace {

// Constant-initialised, so both hold before any initialiser of the library runs: the loader may
// run the registration and the load hook in either order, and whichever comes second attaches.
vireo::LoadEventHandler registered = nullptr;
bool loaded = false;

[[gnu::constructor]] void OnLoad() {
    loaded = true;
    if (registered != nullptr) {
        registered(DLL_PROCESS_ATTACH);
    }
}

[[gnu::destructor]] void OnUnload() {
    if (registered != nullptr) {
        registered(DLL_PROCESS_DETACH);
    }
}

}  // namespace

void vireo::RegisterLoadHook(LoadEventHandler handler) noexcept {
    registered = handler;
    if (loaded) {
        handler(DLL_PROCESS_ATTACH);
    }
}
