// Where there is no system loader to call DllMain, the shared object's load and unload hooks
// pass the same reasons on.
#include "platform/load_hook.h"

namespace {

[[gnu::constructor]] void OnLoad() {
    vireo::OnLibraryLoadEvent(DLL_PROCESS_ATTACH);
}

[[gnu::destructor]] void OnUnload() {
    vireo::OnLibraryLoadEvent(DLL_PROCESS_DETACH);
}

}  // namespace
