#include "platform/translation_mode.h"

#include <fcntl.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "platform/slim_lock_windows.h"

namespace vireo {
namespace {

// _setmode is the runtimes' only documented way to read a mode, and it sets one at the same
// time; putting back what it answered restores the mode exactly on Windows. Wine's runtimes
// answer _O_WTEXT for _O_U8TEXT as well as for _O_U16TEXT, so there that would turn a host's
// UTF-8 mode into UTF-16. Their descriptor tables keep the two apart, and reading them changes
// nothing. msvcrt exports its table (__pioinfo); ucrt does not, and its table is looked for among
// the runtime's own data. Either is trusted only once a descriptor of our own, switched through
// every mode, reads back right, so a runtime that lays its table out otherwise is never misread:
// it gets the _setmode round trip.
struct TableLayout {
    std::size_t recordSize;
    int recordsPerBlock;
    int blocks;
    std::size_t handleAt;
    std::size_t flagsAt;
    std::size_t textModeAt;  // low bits: 1 for UTF-8, 2 for UTF-16
};
// msvcrt: the handle, the flags, the wide-text flags, a critical section.
constexpr TableLayout kMsvcrtLayout{56, 32, 64, 0, 8, 12};
// ucrt: a critical section, the handle, the start position, the flags, the text mode.
constexpr TableLayout kUcrtLayout{72, 64, 128, 40, 56, 57};
constexpr unsigned char kOpenFlag = 0x01;
constexpr unsigned char kTextFlag = 0x80;
constexpr unsigned char kTextModeBits = 0x03;
constexpr unsigned char kUtf8TextMode = 1;
constexpr unsigned char kUtf16TextMode = 2;

struct DescriptorTable {
    void* const* blocks = nullptr;
    const TableLayout* layout = nullptr;
};

bool Readable(const void* start, std::size_t size) {
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(start, &region, sizeof region) == 0 || region.State != MEM_COMMIT ||
        (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0 ||
        (region.Protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) == 0) {
        return false;
    }
    const auto* end = static_cast<const unsigned char*>(region.BaseAddress) + region.RegionSize;
    return static_cast<const unsigned char*>(start) + size <= end;
}

const unsigned char* RecordOf(const DescriptorTable& table, int descriptor) {
    const TableLayout& layout = *table.layout;
    if (descriptor < 0 || descriptor >= layout.recordsPerBlock * layout.blocks) {
        return nullptr;
    }
    const auto* block =
        static_cast<const unsigned char*>(table.blocks[descriptor / layout.recordsPerBlock]);
    if (block == nullptr) {
        return nullptr;
    }
    return block +
           static_cast<std::size_t>(descriptor % layout.recordsPerBlock) * layout.recordSize;
}

DescriptorState StateOfRecord(const TableLayout& layout, const unsigned char* record) {
    DescriptorState state;
    std::memcpy(&state.handle, record + layout.handleAt, sizeof state.handle);
    const unsigned char flags = record[layout.flagsAt];
    state.open = (flags & kOpenFlag) != 0 && state.handle != INVALID_HANDLE_VALUE;
    if (!state.open) {
        return DescriptorState{};
    }
    const unsigned char textMode = record[layout.textModeAt] & kTextModeBits;
    if ((flags & kTextFlag) == 0) {
        state.mode = _O_BINARY;
    } else if (textMode == kUtf8TextMode) {
        state.mode = _O_U8TEXT;
    } else if (textMode == kUtf16TextMode) {
        state.mode = _O_U16TEXT;
    } else {
        state.mode = _O_TEXT;
    }
    return state;
}

// Two descriptors of our own on NUL, opened through the runtime itself.
struct OwnDescriptors {
    explicit OwnDescriptors(const HostRuntime& host) : runtime(host) {
        for (int& descriptor : descriptors) {
            descriptor = runtime.open("NUL", _O_WRONLY);
        }
    }
    ~OwnDescriptors() {
        for (const int descriptor : descriptors) {
            if (descriptor >= 0) {
                runtime.close(descriptor);
            }
        }
    }
    OwnDescriptors(const OwnDescriptors&) = delete;
    OwnDescriptors& operator=(const OwnDescriptors&) = delete;
    bool opened() const { return descriptors[0] >= 0 && descriptors[1] >= 0; }

    const HostRuntime& runtime;
    std::array<int, 2> descriptors{-1, -1};
};

bool RecordsFollow(const DescriptorTable& table, const OwnDescriptors& own) {
    const HostRuntime& runtime = own.runtime;
    std::array<const unsigned char*, 2> records{};
    for (std::size_t i = 0; i < records.size(); ++i) {
        const int descriptor = own.descriptors[i];
        records[i] = RecordOf(table, descriptor);
        if (records[i] == nullptr || !Readable(records[i], table.layout->recordSize) ||
            StateOfRecord(*table.layout, records[i]).handle !=
                reinterpret_cast<HANDLE>(runtime.osHandle(descriptor))) {
            return false;
        }
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        const int descriptor = own.descriptors[i];
        const unsigned char* record = records[i];
        const auto handle = reinterpret_cast<HANDLE>(runtime.osHandle(descriptor));
        for (const int mode : {_O_U8TEXT, _O_U16TEXT, _O_TEXT, _O_BINARY, _O_U8TEXT, _O_TEXT}) {
            runtime.setMode(descriptor, mode);
            const DescriptorState state = StateOfRecord(*table.layout, record);
            if (!state.open || state.handle != handle || state.mode != mode) {
                return false;
            }
        }
    }
    return true;
}

// The writable data of the runtime's own module, where a table of block pointers would lie.
template <typename Visit>
void ForEachPointerSlot(HMODULE module, std::size_t slots, Visit visit) {
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        if ((section->Characteristics & IMAGE_SCN_MEM_WRITE) == 0) {
            continue;
        }
        const unsigned char* start = base + section->VirtualAddress;
        const std::size_t size = section->Misc.VirtualSize;
        for (std::size_t at = 0; at + slots * sizeof(void*) <= size; at += sizeof(void*)) {
            if (visit(reinterpret_cast<void* const*>(start + at))) {
                return;
            }
        }
    }
}

DescriptorTable FindTable(const HostRuntime& runtime) {
    const InvalidParametersRefused refused(runtime);
    const OwnDescriptors own(runtime);
    if (!own.opened()) {
        return {};
    }
    DescriptorTable found;
    if (runtime.kind == RuntimeKind::kMsvcrt) {
        const DescriptorTable table{
            reinterpret_cast<void* const*>(GetProcAddress(runtime.module, "__pioinfo")),
            &kMsvcrtLayout};
        if (table.blocks != nullptr && RecordsFollow(table, own)) {
            found = table;
        }
    } else if (runtime.kind == RuntimeKind::kUcrt) {
        const int block = own.descriptors[0] / kUcrtLayout.recordsPerBlock;
        ForEachPointerSlot(runtime.module, static_cast<std::size_t>(kUcrtLayout.blocks),
                           [&](void* const* slot) {
                               if (slot[block] == nullptr) {
                                   return false;
                               }
                               const DescriptorTable table{slot, &kUcrtLayout};
                               if (RecordsFollow(table, own)) {
                                   found = table;
                                   return true;
                               }
                               return false;
                           });
    }
    // Our descriptors leave in text mode, as they came.
    return found;
}

// Looked for at the first line, not at load: it opens descriptors through the runtime. A plain
// flag under a lock, not a function-local static, which would cost the runtime's once-only
// semaphores at every load.
SlimLock tableLock;
bool tableSought = false;
DescriptorTable foundTable;

DescriptorTable TableOf(const HostRuntime& runtime) {
    const std::lock_guard lock(tableLock);
    if (!tableSought) {
        foundTable = FindTable(runtime);
        tableSought = true;
    }
    return foundTable;
}

DescriptorState StateByRoundTrip(const HostRuntime& runtime, int descriptor) {
    const InvalidParametersRefused refused(runtime);
    DescriptorState state;
    const std::intptr_t handle = runtime.osHandle(descriptor);
    if (handle == -1 || handle == -2) {
        return state;
    }
    const int mode = runtime.setMode(descriptor, _O_BINARY);
    if (mode == -1) {
        return state;
    }
    runtime.setMode(descriptor, mode);
    state.open = true;
    state.handle = reinterpret_cast<HANDLE>(handle);
    state.mode = mode;
    return state;
}

}  // namespace

void FindDescriptorTable(const HostRuntime& runtime) {
    if (runtime.kind != RuntimeKind::kUnreachable) {
        TableOf(runtime);
    }
}

DescriptorState DescriptorStateOf(const HostRuntime& runtime, int descriptor) {
    if (runtime.kind == RuntimeKind::kUnreachable || descriptor < 0) {
        return {};
    }
    const DescriptorTable table = TableOf(runtime);
    if (table.blocks == nullptr) {
        return StateByRoundTrip(runtime, descriptor);
    }
    const unsigned char* record = RecordOf(table, descriptor);
    return record == nullptr ? DescriptorState{} : StateOfRecord(*table.layout, record);
}

bool OtherDescriptorHolds(const HostRuntime& runtime, HANDLE handle) {
    if (runtime.kind == RuntimeKind::kUnreachable) {
        return false;
    }
    const DescriptorTable table = TableOf(runtime);
    if (table.blocks == nullptr) {
        return false;
    }
    // The standard three may share one handle (Wine gives stdout and stderr the same one).
    const int descriptors = table.layout->recordsPerBlock * table.layout->blocks;
    for (int descriptor = 3; descriptor < descriptors; ++descriptor) {
        const unsigned char* record = RecordOf(table, descriptor);
        if (record == nullptr) {
            descriptor +=
                table.layout->recordsPerBlock - 1 - descriptor % table.layout->recordsPerBlock;
            continue;
        }
        const DescriptorState state = StateOfRecord(*table.layout, record);
        if (state.open && state.handle == handle) {
            return true;
        }
    }
    return false;
}

bool IsWideTranslation(int mode) {
    return mode == _O_U16TEXT || mode == _O_U8TEXT || mode == _O_WTEXT;
}

}  // namespace vireo
