#include <windows.h>

#include <tlhelp32.h>

#include <cstdint>

#include "unload_platform.h"

namespace vireo::test {

int ThreadsInThisProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    const DWORD process = GetCurrentProcessId();
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == process) {
            ++count;
        }
        entry.dwSize = sizeof entry;
    }
    CloseHandle(snapshot);
    return count;
}

int HandlesInThisProcess() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) {
        return static_cast<int>(count);
    }
    // Wine answers 0 for every process. Its handle values are small multiples of 4, handed out
    // from the lowest free one, so asking each value whether it is a handle counts them.
    constexpr std::uintptr_t kHighestProbed = 1 << 18;
    int probed = 0;
    for (std::uintptr_t value = 4; value < kHighestProbed; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++probed;
        }
    }
    return probed;
}

bool LibraryIsLoaded(const std::string& path) {
    const std::wstring wide(path.begin(), path.end());  // the tests' paths are ASCII
    return GetModuleHandleW(wide.c_str()) != nullptr;
}

// The program's folder comes first in the search order, and the library lies there.
FreshLibrary::FreshLibrary() : path_("vireo.dll") {}

FreshLibrary::~FreshLibrary() = default;

}  // namespace vireo::test
