/*
 * Walks the PE headers of a loaded module in memory to its TLS directory and calls the callbacks
 * listed there in order, as the loader does when a thread ends.
 */
#include "platform/thread_exit_callbacks_windows.h"

namespace vireo {

void RunThreadExitCallbacks(HMODULE module) noexcept {
    // A module handle is the address the image is loaded at, so header offsets count from it.
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry =
        headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
    if (entry.VirtualAddress == 0) {
        return;
    }
    const auto* tls = reinterpret_cast<const IMAGE_TLS_DIRECTORY*>(base + entry.VirtualAddress);
    // The directory holds addresses, already relocated by the loader.
    for (auto* callback = reinterpret_cast<const PIMAGE_TLS_CALLBACK*>(tls->AddressOfCallBacks);
         callback != nullptr && *callback != nullptr; ++callback) {
        (*callback)(module, DLL_THREAD_DETACH, nullptr);
    }
}

}  // namespace vireo
