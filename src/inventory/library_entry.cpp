#include "inventory/library_entry.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "platform/load_hook.h"

// Kept minimal on purpose: the loader lock is held here, so nothing may wait, load or start
// threads.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        std::srand(static_cast<unsigned>(static_cast<std::uint32_t>(std::time(nullptr))));
    }
    return TRUE;
}

namespace {

void OnLoadEvent(DWORD reason) {
    DllMain(nullptr, reason, nullptr);
}

// Where no system loader calls DllMain, the platform's load hooks stand in for it; registered
// while the library's objects are initialised, before any export can be called.
[[maybe_unused]] const bool kLoadHookRegistered = (vireo::RegisterLoadHook(OnLoadEvent), true);

}  // namespace
