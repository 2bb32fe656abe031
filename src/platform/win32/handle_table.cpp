/*
 * Maps each kind of handle to a fixed name, a string literal that the caller must not free.
 */
#include "platform/win32/handle_table.h"

namespace vireo::win32 {

const char* HandleKindName(HandleKind kind) noexcept {
    switch (kind) {
        case HandleKind::RadioFind:
            return "radioFind";
        case HandleKind::Radio:
            return "radio";
        case HandleKind::DeviceFind:
            return "deviceFind";
        case HandleKind::DeviceInfoSet:
            return "deviceInfoSet";
        case HandleKind::HeapBlock:
            return "heapBlock";
    }
    // Reached only by a value that is none of the enumerators.
    return "unknown";
}

}  // namespace vireo::win32
