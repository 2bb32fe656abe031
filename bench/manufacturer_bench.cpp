// BLE_GetDeviceManufacturer from its cache and for addresses it has not seen, on one and on 16
// threads, against the least a locked cache can cost: a bare std::map behind a std::mutex.
#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <mutex>
#include <string>

#include "vireo.h"

namespace {

constexpr std::array<const char16_t*, 4> kCachedAddresses = {
    u"00:1A:7D:0A:0B:0C", u"00:03:93:12:34:56", u"00:1F:20:3C:4D:5E", u"AB:CD:EF:01:02:03"};

// A fresh address for every iteration: the thread's number and a counter in hexadecimal.
struct AddressCounter {
    // The digits are overwritten in place, so the colons must stay at 2, 5, 8, 11 and 14; the last
    // element is the terminator.
    char16_t text[18] = u"00:1A:7D:00:00:00";
    std::uint32_t next = 0;

    // The fourth byte holds the thread's index, so the threads of one run do not repeat each
    // other's addresses: thread 15 starts at 00:1A:7D:0F:00:00.
    explicit AddressCounter(int thread) {
        text[9] = u"0123456789ABCDEF"[(thread >> 4) & 0xF];
        text[10] = u"0123456789ABCDEF"[thread & 0xF];
    }
    // Writes the counter's low 16 bits as the last two bytes: 0x1234 ends the address in 12:34.
    // After 65 536 calls the addresses repeat. The pointer is to this object's own buffer, which
    // the next call overwrites.
    const char16_t* Next() {
        static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
        const std::uint32_t value = next++;
        text[12] = kDigits[(value >> 12) & 0xF];
        text[13] = kDigits[(value >> 8) & 0xF];
        text[15] = kDigits[(value >> 4) & 0xF];
        text[16] = kDigits[value & 0xF];
        return text;
    }
};

std::mutex bareLock;
std::map<std::u16string, std::u16string, std::less<>> bareCache;

void BM_ManufacturerCached(benchmark::State& state) {
    // Thread 0 alone warms the cache. The benchmark library holds all threads at the start of the
    // measured loop until the last has arrived, so none looks up an address too early.
    if (state.thread_index() == 0) {
        BLE_ClearDeviceCache();
        vireo_char warm[32];
        for (const char16_t* address : kCachedAddresses) {
            BLE_GetDeviceManufacturer(address, warm, 32);
        }
    }
    // Sixteen threads share the four addresses, four to each: thread 5 takes index 5 % 4 = 1.
    const char16_t* address =
        kCachedAddresses[static_cast<std::size_t>(state.thread_index()) % kCachedAddresses.size()];
    vireo_char buffer[32];
    for (auto _ : state) {
        benchmark::DoNotOptimize(BLE_GetDeviceManufacturer(address, buffer, 32));
        benchmark::ClobberMemory();
    }
}

void BM_BareLockedMapLookup(benchmark::State& state) {
    if (state.thread_index() == 0) {
        std::lock_guard lock(bareLock);
        bareCache.clear();
        for (const char16_t* address : kCachedAddresses) {
            bareCache[address] = u"Samsung Electronics";
        }
    }
    const char16_t* address =
        kCachedAddresses[static_cast<std::size_t>(state.thread_index()) % kCachedAddresses.size()];
    vireo_char buffer[32];
    for (auto _ : state) {
        const std::u16string key(address);
        std::lock_guard lock(bareLock);
        // Dereferenced unchecked, because thread 0 inserted every address of the array before the
        // loop.
        const auto entry = bareCache.find(key);
        // The text is read inside the map's entry, so this stays under the lock. copy writes no
        // terminator, hence the next line; 19 characters and the zero fit in 32.
        entry->second.copy(buffer, entry->second.size());
        buffer[entry->second.size()] = 0;
        benchmark::ClobberMemory();
    }
}

void BM_ManufacturerUncached(benchmark::State& state) {
    if (state.thread_index() == 0) {
        BLE_ClearDeviceCache();
    }
    AddressCounter addresses(state.thread_index());
    vireo_char buffer[32];
    for (auto _ : state) {
        benchmark::DoNotOptimize(BLE_GetDeviceManufacturer(addresses.Next(), buffer, 32));
        benchmark::ClobberMemory();
    }
    // The threads also meet at the loop's end, so none is still inserting here. On 16 threads the
    // run has asked for 16 x 65 536 = 1 048 576 addresses.
    if (state.thread_index() == 0) {
        BLE_ClearDeviceCache();
    }
}

void BM_BareLockedMapInsert(benchmark::State& state) {
    if (state.thread_index() == 0) {
        std::lock_guard lock(bareLock);
        bareCache.clear();
    }
    AddressCounter addresses(state.thread_index());
    vireo_char buffer[32];
    for (auto _ : state) {
        const std::u16string key(addresses.Next());
        const std::u16string answer = u"Samsung Electronics";
        {
            std::lock_guard lock(bareLock);
            bareCache.insert_or_assign(key, answer);
        }
        answer.copy(buffer, answer.size());
        buffer[answer.size()] = 0;
        benchmark::ClobberMemory();
    }
    if (state.thread_index() == 0) {
        std::lock_guard lock(bareLock);
        bareCache.clear();
    }
}

}  // namespace

// Wall time, since a thread waiting for a mutex uses little processor time and the contention
// would hardly show.
BENCHMARK(BM_BareLockedMapLookup)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK(BM_ManufacturerCached)->Threads(1)->Threads(16)->UseRealTime();
// At most 65 536 new addresses per thread, so every lookup of the run is a new one.
BENCHMARK(BM_BareLockedMapInsert)->Threads(1)->Threads(16)->Iterations(65536)->UseRealTime();
BENCHMARK(BM_ManufacturerUncached)->Threads(1)->Threads(16)->Iterations(65536)->UseRealTime();
