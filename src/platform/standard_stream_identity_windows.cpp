#include "platform/standard_stream_identity_windows.h"

#include <mutex>
#include <optional>

#include "platform/slim_lock_windows.h"

namespace vireo {
namespace {

// What a handle leads to, as far as the system tells: its kind, and for a file on disk which
// file it is.
struct Identity {
    DWORD type = FILE_TYPE_UNKNOWN;
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const Identity&) const = default;
};

// Empty when the value is no handle any more.
std::optional<Identity> IdentityOf(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    SetLastError(NO_ERROR);
    Identity identity;
    identity.type = GetFileType(handle);
    if (identity.type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION file;
    if (identity.type == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &file)) {
        identity.volume = file.dwVolumeSerialNumber;
        identity.indexHigh = file.nFileIndexHigh;
        identity.indexLow = file.nFileIndexLow;
    }
    return identity;
}

struct Seen {
    HANDLE handle = nullptr;
    std::optional<Identity> identity;
};

Seen SeenNow(DWORD stream) {
    const HANDLE handle = GetStdHandle(stream);
    return Seen{handle, IdentityOf(handle)};
}

SlimLock seenLock;

// First taken when the library is loaded, before the host can have closed anything the library
// is to know of; then the last handle a line was written to. Namespace-scope, not function-local:
// a guarded static would cost the runtime's once-only semaphores at every load.
Seen seenOutput = SeenNow(STD_OUTPUT_HANDLE);
Seen seenError = SeenNow(STD_ERROR_HANDLE);

Seen& LastSeen(DWORD stream) {
    return stream == STD_ERROR_HANDLE ? seenError : seenOutput;
}

bool Inheritable(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) && (flags & HANDLE_FLAG_INHERIT) != 0;
}

}  // namespace

// A new value is a new standard stream the host chose (freopen, _dup2, SetStdHandle). The old
// value leading somewhere else was closed and handed out again: to a stream the runtime reopened
// (freopen opens its files inheritable, as every redirected standard handle is), or to a file of
// the host's own (CreateFile opens it not inheritable; the runtime's fopen lists it under a
// descriptor of its own). Only the first is still the standard stream.
bool StillStandardStream(DWORD stream, HANDLE handle, bool heldByHostFile) {
    const std::optional<Identity> identity = IdentityOf(handle);
    if (!identity || heldByHostFile) {
        return false;
    }
    const std::lock_guard lock(seenLock);
    Seen& seen = LastSeen(stream);
    if (handle == seen.handle && identity != seen.identity && !Inheritable(handle)) {
        return false;
    }
    seen = Seen{handle, identity};
    return true;
}

}  // namespace vireo
