// The handles that a backend off Windows hands out, as Windows hands out its own: opaque values
// that name one radio search, radio, device search, device-information set or heap block until
// they are closed, each closed once by its own function. A value that is not open, or open as
// another kind, is refused as Windows refuses it. Each backend keeps one table, with a record of
// its own per handle (a value type with a `kind` member), under a lock of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <utility>

namespace vireo::win32 {

enum class HandleKind { RadioFind, Radio, DeviceFind, DeviceInfoSet, HeapBlock };

// The kind's name, as call logs and leak checks name it.
const char* HandleKindName(HandleKind kind) noexcept;

template <typename Record>
struct HandleTable {
    std::map<void*, Record> open;
    // The next value handed out, and the distance to the one after it.
    std::uintptr_t next = 0;
    std::uintptr_t step = 0;
};

// A new open handle for `record`.
template <typename Record>
void* OpenHandle(HandleTable<Record>& table, Record record) {
    void* handle = reinterpret_cast<void*>(table.next);
    table.open.insert_or_assign(handle, std::move(record));
    table.next += table.step;
    return handle;
}

// Records `block`, a heap block handed out by HeapAlloc, so that HeapFree accepts it once.
template <typename Record>
void TrackHeapBlock(HandleTable<Record>& table, void* block) {
    Record record;
    record.kind = HandleKind::HeapBlock;
    table.open.insert_or_assign(block, std::move(record));
}

// The record of `handle` when it is open as `kind`; null otherwise.
template <typename Record>
Record* FindHandle(HandleTable<Record>& table, void* handle, HandleKind kind) {
    const auto it = table.open.find(handle);
    return it != table.open.end() && it->second.kind == kind ? &it->second : nullptr;
}

// Closes `handle` when it is open as `kind`; false when it is not.
template <typename Record>
bool CloseHandleOf(HandleTable<Record>& table, void* handle, HandleKind kind) {
    const auto it = table.open.find(handle);
    if (it == table.open.end() || it->second.kind != kind) {
        return false;
    }
    table.open.erase(it);
    return true;
}

// How many handles of `kind` are open.
template <typename Record>
std::size_t CountHandles(const HandleTable<Record>& table, HandleKind kind) {
    std::size_t count = 0;
    for (const auto& entry : table.open) {
        count += entry.second.kind == kind ? 1 : 0;
    }
    return count;
}

// Forgets every handle for which `forget(record)` holds.
template <typename Record, typename Predicate>
void ForgetHandles(HandleTable<Record>& table, Predicate forget) {
    for (auto it = table.open.begin(); it != table.open.end();) {
        it = forget(it->second) ? table.open.erase(it) : std::next(it);
    }
}

}  // namespace vireo::win32
