// Radio handles on Windows: real kernel objects, since the host closes them with CloseHandle and
// sends DeviceIoControl to them, neither of which passes through the simulator.
//
// Each radio handle is an event with a name unique to it; the simulator keeps a duplicate of it.
// The object's handle count (NtQueryObject, ObjectBasicInformation) tells whether the host still
// holds its handle: 1 means only the duplicate is left. Handle values are reused after a close, so
// a value alone proves nothing: a handle is taken for a radio handle only while it names the same
// object as the duplicate.
#include <winternl.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "platform/platform.h"
#include "platform/sim/sim_radio_handle.h"

namespace vireo::sim {
namespace {

ULONG HandleCountOf(HANDLE object) {
    PUBLIC_OBJECT_BASIC_INFORMATION info{};
    ULONG length = 0;
    if (NtQueryObject(object, ObjectBasicInformation, &info, sizeof(info), &length) < 0) {
        return 0;
    }
    return info.HandleCount;
}

std::wstring ObjectNameOf(HANDLE object) {
    // OBJECT_NAME_INFORMATION: a UNICODE_STRING followed by the characters.
    alignas(UNICODE_STRING) unsigned char buffer[sizeof(UNICODE_STRING) + 256 * sizeof(WCHAR)];
    ULONG length = 0;
    if (NtQueryObject(object, ObjectNameInformation, buffer, sizeof(buffer), &length) < 0) {
        return {};
    }
    const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer);
    if (name->Buffer == nullptr) {
        return {};
    }
    return std::wstring(name->Buffer, name->Length / sizeof(WCHAR));
}

std::wstring NewObjectName() {
    static std::atomic<unsigned long long> serial{0};
    return L"Local\\vireo-sim-radio-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++serial);
}

// Whether two handles name one object, in one server request where the system can tell
// (CompareObjectHandles, Windows 10 and Wine); else by the object's name and handle count.
bool NameTheSameObject(HANDLE handle, HANDLE duplicate) {
    using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
    static const auto compare = reinterpret_cast<Compare>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CompareObjectHandles")));
    if (compare != nullptr) {
        return compare(handle, duplicate) != FALSE;
    }
    return HandleCountOf(duplicate) >= 2 && ObjectNameOf(handle) == ObjectNameOf(duplicate);
}

// Whether the host still holds `record`'s radio handle.
bool HostHoldsHandle(const HandleRecord& record) {
    return HandleCountOf(static_cast<HANDLE>(record.platformObject)) >= 2;
}

void Release(HandleRecord& record) {
    if (record.platformObject != nullptr) {
        CloseHandle(static_cast<HANDLE>(record.platformObject));
        record.platformObject = nullptr;
    }
}

// Drops the records of radio handles that the host has closed, so their values can be reused.
void ForgetClosedRadioHandles(State& state) {
    for (auto it = state.handles.open.begin(); it != state.handles.open.end();) {
        if (it->second.kind == HandleKind::Radio && !HostHoldsHandle(it->second)) {
            Release(it->second);
            it = state.handles.open.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

void* NewRadioHandle(State& state, std::size_t radio) {
    ForgetClosedRadioHandles(state);
    const std::wstring name = NewObjectName();
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    if (event == nullptr) {
        throw std::runtime_error("no event for a radio handle");
    }
    HANDLE duplicate = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &duplicate, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        CloseHandle(event);
        throw std::runtime_error("no duplicate of a radio handle");
    }
    auto existing = state.handles.open.find(event);
    if (existing != state.handles.open.end() && existing->second.kind == HandleKind::Radio) {
        // The host closed that radio handle after the sweep above; the value is ours again.
        Release(existing->second);
        state.handles.open.erase(existing);
    } else if (existing != state.handles.open.end()) {
        // A simulator-made handle value that happens to equal the kernel's.
        CloseHandle(duplicate);
        CloseHandle(event);
        throw std::runtime_error("radio handle value already in use");
    }
    HandleRecord record;
    record.kind = HandleKind::Radio;
    record.radio = radio;
    record.platformObject = duplicate;
    state.handles.open.emplace(event, record);
    return event;
}

HandleRecord* FindRadioHandle(State& state, void* handle) {
    auto it = state.handles.open.find(handle);
    if (it == state.handles.open.end() || it->second.kind != HandleKind::Radio) {
        return nullptr;
    }
    const auto duplicate = static_cast<HANDLE>(it->second.platformObject);
    if (!NameTheSameObject(handle, duplicate)) {
        // Closed by the host; the value may now name something else.
        Release(it->second);
        state.handles.open.erase(it);
        return nullptr;
    }
    return &it->second;
}

int OpenRadioHandleCount(State& state) {
    ForgetClosedRadioHandles(state);
    return CountHandles(state, HandleKind::Radio);
}

void ForgetRadioHandles(State& state) {
    for (auto it = state.handles.open.begin(); it != state.handles.open.end();) {
        if (it->second.kind == HandleKind::Radio) {
            Release(it->second);
            it = state.handles.open.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace vireo::sim
