// The handle table of the BlueZ backend. Handle values count up in a range of addresses that no
// pointer of the process can have (above 2^56, outside every x86-64 and AArch64 user address
// space), so they never meet the heap blocks kept in the same table, and a stray value is
// refused rather than mistaken.
#include "platform/bluez/bluez_handles.h"

#include <utility>

namespace vireo::bluez {
namespace {

struct Table {
    std::mutex mutex;
    win32::HandleTable<HandleRecord> handles{{}, static_cast<std::uintptr_t>(0x0B1E) << 52, 4};
};

Table& TheTable() {
    // Never destroyed: a probe worker may still close its handles while the process exits.
    static Table* table = new Table;
    return *table;
}

}  // namespace

namespace detail {

std::mutex& HandleTableMutex() {
    return TheTable().mutex;
}

win32::HandleTable<HandleRecord>& Handles() {
    return TheTable().handles;
}

}  // namespace detail

void* OpenHandle(HandleRecord record) {
    std::lock_guard lock(detail::HandleTableMutex());
    return win32::OpenHandle(detail::Handles(), std::move(record));
}

bool CloseOpenHandle(void* handle, HandleKind kind) {
    std::lock_guard lock(detail::HandleTableMutex());
    return win32::CloseHandleOf(detail::Handles(), handle, kind);
}

std::size_t OpenHandleCount() {
    std::lock_guard lock(detail::HandleTableMutex());
    return detail::Handles().open.size();
}

std::size_t OpenHandleCount(HandleKind kind) {
    std::lock_guard lock(detail::HandleTableMutex());
    return win32::CountHandles(detail::Handles(), kind);
}

}  // namespace vireo::bluez
