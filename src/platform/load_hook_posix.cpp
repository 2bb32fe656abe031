// Where there is no system loader to call DllMain, the shared object's load and unload hooks
// call it with the same reasons.
#include "inventory/library_entry.h"

namespace {

[[gnu::constructor]] void OnLoad() {
    DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
}

[[gnu::destructor]] void OnUnload() {
    DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
}

}  // namespace
