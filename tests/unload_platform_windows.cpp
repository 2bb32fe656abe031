#include <windows.h>

#include <tlhelp32.h>

#include <winternl.h>

#include <cstdint>
#include <map>
#include <string>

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

namespace {

// The object type of a handle ("Thread", "Event", ...); empty when it cannot be asked.
std::wstring TypeOfHandle(HANDLE handle) {
    using QueryObject = LONG(NTAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
    static const auto query = reinterpret_cast<QueryObject>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    constexpr int kObjectTypeInformation = 2;
    alignas(16) unsigned char buffer[1024];
    ULONG length = 0;
    if (query == nullptr ||
        query(handle, kObjectTypeInformation, buffer, sizeof buffer, &length) != 0) {
        return {};
    }
    const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer);
    return std::wstring(name->Buffer, name->Length / sizeof(wchar_t));
}

}  // namespace

std::map<std::string, int> HandlesInThisProcess() {
    // GetProcessHandleCount answers 0 under Wine, and says nothing of types. Wine's handle values
    // are small multiples of 4, handed out from the lowest free one, so asking each value whether
    // it is a handle finds them all.
    constexpr std::uintptr_t kHighestProbed = 1 << 16;
    std::map<std::string, int> counts;
    for (std::uintptr_t value = 4; value < kHighestProbed; value += 4) {
        DWORD flags = 0;
        const auto handle = reinterpret_cast<HANDLE>(value);
        if (GetHandleInformation(handle, &flags)) {
            const std::wstring type = TypeOfHandle(handle);
            ++counts[std::string(type.begin(), type.end())];  // the type names are ASCII
        }
    }
    return counts;
}

bool LibraryIsLoaded(const std::string& path) {
    const std::wstring wide(path.begin(), path.end());  // the tests' paths are ASCII
    return GetModuleHandleW(wide.c_str()) != nullptr;
}

// The program's folder comes first in the search order, and the library lies there.
FreshLibrary::FreshLibrary() : path_("vireo.dll") {}

FreshLibrary::~FreshLibrary() = default;

}  // namespace vireo::test
