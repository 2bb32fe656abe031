#include <windows.h>

#include <tlhelp32.h>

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

bool LibraryIsLoaded(const std::string& path) {
    const std::wstring wide(path.begin(), path.end());  // the tests' paths are ASCII
    return GetModuleHandleW(wide.c_str()) != nullptr;
}

// The program's folder comes first in the search order, and the library lies there.
FreshLibrary::FreshLibrary() : path_("vireo.dll") {}

FreshLibrary::~FreshLibrary() = default;

}  // namespace vireo::test
