// The handle table of the BlueZ backend. Handle values count up in a range of addresses that no
// pointer of the process can have (above 2^56, outside every x86-64 and AArch64 user address
// space), so they never meet the heap blocks kept in the same table, and a stray value is
// refused rather than mistaken.
#include "platform/bluez/bluez_handles.h"

#include <map>

namespace vireo::bluez {
namespace {

struct HandleTable {
    std::mutex mutex;
    std::map<void*, HandleRecord> open;
    std::uintptr_t next = static_cast<std::uintptr_t>(0x0B1E) << 52;
};

HandleTable& Table() {
    // Never destroyed: a probe worker may still close its handles while the process exits.
    static HandleTable* table = new HandleTable;
    return *table;
}

}  // namespace

namespace detail {

std::mutex& HandleTableMutex() {
    return Table().mutex;
}

HandleRecord* FindOpenHandle(void* handle, HandleKind kind) {
    auto& open = Table().open;
    auto it = open.find(handle);
    return it != open.end() && it->second.kind == kind ? &it->second : nullptr;
}

}  // namespace detail

void* OpenHandle(HandleRecord record) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    table.next += 4;
    void* handle = reinterpret_cast<void*>(table.next);
    table.open.emplace(handle, std::move(record));
    return handle;
}

void TrackHeapBlock(void* block) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    HandleRecord record;
    record.kind = HandleKind::HeapBlock;
    table.open.emplace(block, std::move(record));
}

bool CloseOpenHandle(void* handle, HandleKind kind) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    auto it = table.open.find(handle);
    if (it == table.open.end() || it->second.kind != kind) {
        return false;
    }
    table.open.erase(it);
    return true;
}

std::size_t OpenHandleCount() {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    return table.open.size();
}

std::size_t OpenHandleCount(HandleKind kind) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    std::size_t count = 0;
    for (const auto& [handle, record] : table.open) {
        count += record.kind == kind ? 1 : 0;
    }
    return count;
}

}  // namespace vireo::bluez
