#include "queries/manufacturer.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>

#include "boundary/c_boundary.h"
#include "platform/wide_text.h"
#include "vireo.h"

namespace vireo {
namespace {

struct ManufacturerPrefix {
    std::u16string_view prefix;
    std::u16string_view manufacturer;
};

constexpr std::size_t kPrefixLength = 8;

constexpr std::array<ManufacturerPrefix, 4> kManufacturerPrefixTable = {{
    {u"00:1A:7D", u"Samsung Electronics"},
    {u"00:03:93", u"Apple, Inc."},
    {u"00:1F:20", u"Logitech"},
    {u"00:25:56", u"Sony"},
}};

// Made when the library is loaded, before any export can run. The mutex guards the map alone
// and is never held together with another lock of the library.
std::mutex manufacturerCacheMutex;
std::map<std::u16string, std::u16string, std::less<>> manufacturerCache;

// Writes `text` and its NUL when both fit; otherwise an empty text, so the caller never reads a
// maker's name cut short.
bool CopyWholeToCaller(std::u16string_view text, vireo_char* buffer, std::int32_t capacity) {
    if (text.size() >= static_cast<std::size_t>(capacity)) {
        buffer[0] = 0;
        return false;
    }
    CopyTruncatedToCaller(text, buffer, capacity);
    return true;
}

// Copies the cached answer for `address` into the caller's buffer under the lock; nothing when
// the address has no entry.
std::optional<bool> CopyCachedManufacturer(std::u16string_view address, vireo_char* buffer,
                                           std::int32_t capacity) {
    std::lock_guard lock(manufacturerCacheMutex);
    const auto entry = manufacturerCache.find(address);
    if (entry == manufacturerCache.end()) {
        return std::nullopt;
    }
    return CopyWholeToCaller(entry->second, buffer, capacity);
}

void StoreManufacturer(std::u16string_view address, const std::u16string& manufacturer) {
    std::lock_guard lock(manufacturerCacheMutex);
    // Another thread may have stored the same key meanwhile; its answer is the same text.
    manufacturerCache.insert_or_assign(std::u16string(address), manufacturer);
}

}  // namespace

std::u16string ManufacturerFromPrefix(std::u16string_view address) {
    if (address.size() < kPrefixLength) {
        return u"Invalid Address";
    }
    const std::u16string_view prefix = address.substr(0, kPrefixLength);
    for (const ManufacturerPrefix& row : kManufacturerPrefixTable) {
        if (prefix == row.prefix) {
            return std::u16string(row.manufacturer);
        }
    }
    return u"Unknown Manufacturer";
}

void ClearManufacturerCache() {
    std::lock_guard lock(manufacturerCacheMutex);
    manufacturerCache.clear();
}

std::size_t ManufacturerCacheSize() {
    std::lock_guard lock(manufacturerCacheMutex);
    return manufacturerCache.size();
}

std::optional<std::u16string> CachedManufacturer(std::u16string_view address) {
    std::lock_guard lock(manufacturerCacheMutex);
    const auto entry = manufacturerCache.find(address);
    if (entry == manufacturerCache.end()) {
        return std::nullopt;
    }
    return entry->second;
}

}  // namespace vireo

extern "C" VIREO_API bool VIREO_CALL BLE_GetDeviceManufacturer(const vireo_char* address,
                                                               vireo_char* buffer,
                                                               int32_t capacity) {
    if (address == nullptr || buffer == nullptr || capacity < 1) {
        return vireo::answer_on_failure::kManufacturer;
    }
    return vireo::AtCBoundary(vireo::answer_on_failure::kManufacturer, [&] {
        const std::u16string key = vireo::TextFromCaller(address);
        if (const std::optional<bool> copied =
                vireo::CopyCachedManufacturer(key, buffer, capacity)) {
            return *copied;
        }
        // Worked out without the lock: a slow caller never holds up the others.
        const std::u16string manufacturer = vireo::ManufacturerFromPrefix(key);
        vireo::StoreManufacturer(key, manufacturer);
        return vireo::CopyWholeToCaller(manufacturer, buffer, capacity);
    });
}

extern "C" VIREO_API bool VIREO_CALL BLE_ClearDeviceCache(void) {
    // Only the lock can fail here; the answer stays the one callers are promised.
    return vireo::AtCBoundary(vireo::answer_on_failure::kClearDeviceCache, [] {
        vireo::ClearManufacturerCache();
        return true;
    });
}
