#include "platform/translation_mode.h"

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/platform.h"

namespace vireo {
namespace {

// _setmode is the runtime's only way to read a mode, and it sets one at the same time; putting
// back what it answered restores the mode exactly on Windows. Wine's runtime answers _O_WTEXT
// for _O_U8TEXT as well as for _O_U16TEXT, so there that would turn a host's UTF-8 mode into
// UTF-16. Its descriptor table (the exported __pioinfo) keeps the two apart, and reading it
// changes nothing; the layout is first checked on a descriptor of our own, so a runtime that lays
// the table out otherwise is never misread and gets the _setmode round trip.
struct DescriptorRecord {
    HANDLE handle;
    unsigned char flags;
    char lookahead[3];
    int textFlags;
};
constexpr std::size_t kRecordSize = 56;  // the record above and a critical section
constexpr int kRecordsPerBlock = 32;
constexpr int kDescriptorLimit = 2048;
constexpr unsigned char kTextFlag = 0x80;
constexpr int kUtf8Flag = 0x01;
constexpr int kUtf16Flag = 0x02;

const DescriptorRecord* RecordOf(void* const* table, int descriptor) {
    const auto* block = static_cast<const unsigned char*>(table[descriptor / kRecordsPerBlock]);
    if (block == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<const DescriptorRecord*>(
        block + static_cast<std::size_t>(descriptor % kRecordsPerBlock) * kRecordSize);
}

int ModeOfRecord(const DescriptorRecord& record) {
    if ((record.flags & kTextFlag) == 0) {
        return _O_BINARY;
    }
    if ((record.textFlags & kUtf8Flag) != 0) {
        return _O_U8TEXT;
    }
    if ((record.textFlags & kUtf16Flag) != 0) {
        return _O_U16TEXT;
    }
    return _O_TEXT;
}

bool RecordMatches(void* const* table, int descriptor, int mode) {
    const DescriptorRecord* record = RecordOf(table, descriptor);
    return record != nullptr &&
           record->handle == reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)) &&
           ModeOfRecord(*record) == mode;
}

// The table, when it is laid out as read above; null otherwise.
void* const* CheckedDescriptorTable() {
    HMODULE runtime = GetModuleHandleW(L"msvcrt.dll");
    if (runtime == nullptr) {
        return nullptr;
    }
    auto* table = reinterpret_cast<void* const*>(GetProcAddress(runtime, "__pioinfo"));
    if (table == nullptr) {
        return nullptr;
    }
    const int own = _open("NUL", _O_WRONLY);
    if (own < 0) {
        return nullptr;
    }
    bool matches = true;
    for (const int mode : {_O_U8TEXT, _O_U16TEXT, _O_TEXT, _O_BINARY, _O_U8TEXT}) {
        _setmode(own, mode);
        matches = matches && RecordMatches(table, own, mode);
    }
    _close(own);
    return matches ? table : nullptr;
}

}  // namespace

int TranslationModeOf(int descriptor) {
    static void* const* const table = CheckedDescriptorTable();
    if (descriptor < 0 || descriptor >= kDescriptorLimit) {
        return -1;
    }
    if (table != nullptr) {
        const DescriptorRecord* record = RecordOf(table, descriptor);
        if (record == nullptr || record->handle == INVALID_HANDLE_VALUE) {
            return -1;
        }
        return ModeOfRecord(*record);
    }
    const int found = _setmode(descriptor, _O_BINARY);
    if (found != -1) {
        _setmode(descriptor, found);
    }
    return found;
}

bool IsWideTranslation(int mode) {
    return mode == _O_U16TEXT || mode == _O_U8TEXT || mode == _O_WTEXT;
}

}  // namespace vireo
