#include "export/json_document.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "classic/address_text.h"
#include "export/json_escape.h"
#include "export/wide_to_utf8.h"

namespace vireo {
namespace {

// A string member's value: a record's UTF-16 text, converted by the platform and escaped, or one
// of the library's own ASCII texts, written as it is.
struct TextValue {
    std::u16string_view wide;
    std::string_view own;
    bool isOwn = false;
    std::string_view whenEmpty;  // written instead when the converted text is empty
};

TextValue Converted(std::u16string_view text, std::string_view whenEmpty = {}) {
    return {text, {}, false, whenEmpty};
}

TextValue Own(std::string_view text) {
    return {{}, text, true, {}};
}

// What one object of the array says. Devices and adapters are both written from it by
// WriteMembers, so that the members, their order and their form are written down once.
struct DocumentObject {
    TextValue name;
    TextValue address;
    bool paired = false;
    bool connected = false;
    bool remembered = false;
    TextValue deviceType;
    std::int32_t rssi = 0;
    TextValue manufacturer;
    bool isLocalAdapter = false;  // the member is present on adapters only
};

DocumentObject ObjectOf(const DeviceEntry& device) {
    // A name that is missing or cannot be converted still shows as something readable.
    return {Converted(device.name, "unknown"),
            Converted(device.address),
            device.paired,
            device.connected,
            device.remembered,
            Converted(device.deviceType),
            device.rssi,
            Converted(device.manufacturer),
            false};
}

DocumentObject ObjectOf(const LocalAdapterView& adapter) {
    // An adapter's empty name stays empty.
    return {Converted(adapter.name),
            Converted(adapter.address),
            true,
            true,
            true,
            Own("Local Adapter"),
            0,
            Own("Local"),
            true};
}

// The three flags between the address and the device type, with the quotation marks that close
// and open those texts, written in one piece: every object has them.
std::string_view FlagMembers(bool paired, bool connected, bool remembered) {
    static constexpr std::string_view kRuns[8] = {
        R"(","paired":false,"connected":false,"remembered":false,"deviceType":")",
        R"(","paired":false,"connected":false,"remembered":true,"deviceType":")",
        R"(","paired":false,"connected":true,"remembered":false,"deviceType":")",
        R"(","paired":false,"connected":true,"remembered":true,"deviceType":")",
        R"(","paired":true,"connected":false,"remembered":false,"deviceType":")",
        R"(","paired":true,"connected":false,"remembered":true,"deviceType":")",
        R"(","paired":true,"connected":true,"remembered":false,"deviceType":")",
        R"(","paired":true,"connected":true,"remembered":true,"deviceType":")",
    };
    return kRuns[(paired ? 4 : 0) + (connected ? 2 : 0) + (remembered ? 1 : 0)];
}

// The one list of members, in the document's order, for both the sizing and the writing. Each
// text's quotation marks are part of the fixed pieces around it.
template <typename Output>
void WriteMembers(const DocumentObject& object, Output& out) {
    out.Key(R"({"name":")");
    out.Text(object.name);
    out.Key(R"(","address":")");
    out.Text(object.address);
    // The platform's converter sees a device's texts in the order name, address, manufacturer,
    // device type, although the manufacturer is written last.
    out.ConvertAhead(object.manufacturer);
    out.Key(FlagMembers(object.paired, object.connected, object.remembered));
    out.Text(object.deviceType);
    out.Key(R"(","rssi":)");
    out.Number(object.rssi);
    out.Key(R"(,"manufacturer":")");
    out.Text(object.manufacturer);
    out.Key(object.isLocalAdapter ? R"(","isLocalAdapter":true})" : R"("})");
}

// Writes each object with one comma between neighbours; `anyObject` carries over from the devices
// to the adapters.
template <typename Output>
void WriteObject(const DocumentObject& entry, bool& anyObject, Output& out) {
    if (anyObject) {
        out.Key(",");
    }
    anyObject = true;
    WriteMembers(entry, out);
}

// A list's texts follow one another in a block of their own, apart from its records; asked for
// well ahead (a few microseconds of writing, more than a trip to memory that also has to walk the
// page tables), they have arrived when their turn comes, whether or not the processor would have
// fetched the two runs by itself. A name or an address may cross into a second cache line, so
// both of its ends are asked for.
constexpr std::size_t kRecordsAhead = 32;

void PrefetchTexts(const DeviceEntry& device) {
    __builtin_prefetch(device.name.data());
    __builtin_prefetch(device.name.data() + device.name.size());
    __builtin_prefetch(device.address.data());
    __builtin_prefetch(device.address.data() + device.address.size());
    __builtin_prefetch(device.deviceType.data());
    __builtin_prefetch(device.manufacturer.data());
}

// Only the writing reads the texts. The sizing counts every record, those with the all-zero
// address too, which the writing leaves out: an upper bound found from the list alone, without
// a pass over the texts wherever they lie.
template <typename Output>
void WriteDeviceObjects(const DeviceList& devices, bool& anyObject, Output& out) {
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const DeviceEntry& device = devices[i];
        if constexpr (Output::kReadsTexts) {
            if (i + kRecordsAhead < devices.size()) {
                PrefetchTexts(devices[i + kRecordsAhead]);
            }
            if (IsAllZeroAddress(device.address)) {
                continue;
            }
        }
        WriteObject(ObjectOf(device), anyObject, out);
    }
}

constexpr std::size_t kLongestNumber = 11;  // "-2147483648"

// Counts the bytes the document can take, without the platform: a text unit gives at most three
// bytes of UTF-8. Only control characters, escaped in six, can make it more; the block then grows.
struct DocumentSize {
    static constexpr bool kReadsTexts = false;
    std::size_t bytes = 0;

    void Key(std::string_view key) { bytes += key.size(); }
    void ConvertAhead(const TextValue&) {}
    void Number(std::int32_t) { bytes += kLongestNumber; }
    void Text(const TextValue& value) {
        const std::size_t text = value.isOwn ? value.own.size() : 3 * value.wide.size();
        bytes += std::max(text, value.whenEmpty.size());
    }
};

// Writes the document at the tail of one block, sized by DocumentSize and cut to the document's
// size at the end: shrinking a block in place costs no copy.
struct DocumentWriter {
    static constexpr bool kReadsTexts = true;
    DevicesJsonText document;
    std::string ahead;
    const TextValue* convertedAhead = nullptr;

    explicit DocumentWriter(std::size_t expected) { Resize(expected + 1); }

    // Goes on with a document already begun, in a block with room for `more` bytes and the NUL.
    DocumentWriter(DevicesJsonText begun, std::size_t more) : document(std::move(begun)) {
        if (document.bytes == nullptr || document.capacity - document.size < more + 1) {
            Resize(document.size + more + 1);
        }
    }

    // Keeps what the block holds, also the bytes written after the document but not yet counted.
    void Resize(std::size_t capacity) {
        void* resized = std::realloc(document.bytes.get(), capacity);
        if (resized == nullptr) {
            throw std::bad_alloc();
        }
        static_cast<void>(document.bytes.release());
        document.bytes.reset(static_cast<char*>(resized));
        document.capacity = capacity;
    }

    // Room for `count` more bytes and the final NUL.
    char* Room(std::size_t count) {
        if (document.capacity - document.size < count + 1) {
            Resize(std::max(document.size + count + 1, document.capacity + document.capacity / 2));
        }
        return document.bytes.get() + document.size;
    }

    DevicesJsonText Finish() {
        document.bytes.get()[document.size] = '\0';
        // Should the block not shrink, the document is still whole in the larger one.
        if (document.capacity > document.size + 1) {
            if (void* cut = std::realloc(document.bytes.get(), document.size + 1)) {
                static_cast<void>(document.bytes.release());
                document.bytes.reset(static_cast<char*>(cut));
                document.capacity = document.size + 1;
            }
        }
        return std::move(document);
    }

    void Put(std::string_view bytes) {
        if (bytes.empty()) {
            return;  // an empty view may have no data at all
        }
        std::memcpy(Room(bytes.size()), bytes.data(), bytes.size());
        document.size += bytes.size();
    }

    void Key(std::string_view key) { Put(key); }
    void Number(std::int32_t number) {
        char* at = Room(kLongestNumber);
        document.size +=
            static_cast<std::size_t>(std::to_chars(at, at + kLongestNumber, number).ptr - at);
    }

    void Text(const TextValue& value) {
        if (value.isOwn) {
            Put(value.own);
        } else if (&value == convertedAhead) {
            convertedAhead = nullptr;
            if (ahead.empty()) {
                Put(value.whenEmpty);
            } else {
                AppendEscaped(ahead);
            }
        } else if (AppendConverted(value.wide) == 0) {
            Put(value.whenEmpty);
        }
    }

    // Converts a text before its place comes, into a buffer that every object reuses.
    void ConvertAhead(const TextValue& value) {
        if (value.isOwn) {
            return;
        }
        ahead.clear();
        const auto destination = [](std::size_t size, void* context) {
            auto& out = *static_cast<std::string*>(context);
            out.resize(size);
            return out.data();
        };
        if (WideToUtf8Into(value.wide, destination, &ahead) == 0) {
            ahead.clear();
        }
        convertedAhead = &value;
    }

    void AppendEscaped(std::string_view bytes) {
        const std::size_t growth = JsonEscapeGrowth(bytes);
        char* at = Room(bytes.size() + growth);
        std::memcpy(at, bytes.data(), bytes.size());
        EscapeJsonInPlace(at, bytes.size(), growth);
        document.size += bytes.size() + growth;
    }

    // Converts straight into the tail and escapes there, only when some byte needs it.
    std::size_t AppendConverted(std::u16string_view text) {
        const auto tail = [](std::size_t size, void* context) {
            return static_cast<DocumentWriter*>(context)->Room(size);
        };
        const std::size_t size = WideToUtf8Into(text, tail, this);
        if (size == 0) {
            return 0;
        }
        const std::size_t growth =
            JsonEscapeGrowth(std::string_view(document.bytes.get() + document.size, size));
        if (growth != 0) {
            EscapeJsonInPlace(Room(size + growth), size, growth);
        }
        document.size += size + growth;
        return size;
    }
};

}  // namespace

DevicesJsonDraft StartDevicesJson(const DeviceList& devices) {
    DocumentSize size;
    bool sized = false;
    size.Key("[");
    WriteDeviceObjects(devices, sized, size);
    size.Key("]");
    DocumentWriter writer(size.bytes);
    DevicesJsonDraft draft;
    writer.Key("[");
    WriteDeviceObjects(devices, draft.anyObject, writer);
    draft.text = std::move(writer.document);
    return draft;
}

void AppendAdapterJson(DevicesJsonDraft& draft, const LocalAdapterView& adapter) {
    const DocumentObject object = ObjectOf(adapter);
    DocumentSize size;
    bool sized = draft.anyObject;
    WriteObject(object, sized, size);
    // The devices' block was sized for their longest form, so an adapter mostly fits in what
    // their texts left over; it grows only when it does not.
    DocumentWriter writer(std::move(draft.text), size.bytes);
    WriteObject(object, draft.anyObject, writer);
    draft.text = std::move(writer.document);
}

DevicesJsonText FinishDevicesJson(DevicesJsonDraft draft) {
    DocumentWriter writer(std::move(draft.text), 1);
    writer.Key("]");
    return writer.Finish();
}

DevicesJsonText WriteDevicesJson(const DeviceList& devices,
                                 const std::vector<LocalAdapter>& adapters) {
    DevicesJsonDraft draft = StartDevicesJson(devices);
    for (const LocalAdapter& adapter : adapters) {
        AppendAdapterJson(draft, {adapter.name, adapter.address});
    }
    return FinishDevicesJson(std::move(draft));
}

void FreeHeapText::operator()(char* text) const noexcept {
    std::free(text);
}

std::string BuildDevicesJson(const DeviceList& devices, const std::vector<LocalAdapter>& adapters) {
    const DevicesJsonText document = WriteDevicesJson(devices, adapters);
    return std::string(document.bytes.get(), document.size);
}

}  // namespace vireo
