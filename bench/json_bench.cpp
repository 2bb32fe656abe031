// GetDevicesJSON served from the cache, against the JSON peers (json_peers.h) and nlohmann::json
// building the same bytes from the same UTF-16 records.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "bench_devices.h"
#include "inventory/scan_coordinator.h"
#include "json_peers.h"
#include "platform/utf16_to_utf8.h"
#include "vireo.h"

namespace {

// The one radio of the bench scenario, as the document lists it.
constexpr char16_t kRadioName[] = u"Intel(R) Wireless Bluetooth(R)";
constexpr char16_t kRadioAddress[] = u"00:1A:7D:DA:71:13";

void PrepareDocument(std::size_t count) {
    vireo::bench::LoadBenchScenario(vireo::bench::OneRadioScenario());
    vireo::bench::FillScanCache(vireo::bench::MakeDeviceMap(count));
}

vireo::DeviceList CachedDevices() {
    return vireo::ToDeviceList(vireo::ScanCacheContents());
}

std::string DocumentWithNlohmann(const vireo::DeviceList& devices) {
    nlohmann::ordered_json document = nlohmann::ordered_json::array();
    for (const vireo::DeviceEntry& device : devices) {
        std::string name = vireo::Utf16ToUtf8(device.name);
        document.push_back({{"name", name.empty() ? std::string("unknown") : name},
                            {"address", vireo::Utf16ToUtf8(device.address)},
                            {"paired", device.paired},
                            {"connected", device.connected},
                            {"remembered", device.remembered},
                            {"deviceType", vireo::Utf16ToUtf8(device.deviceType)},
                            {"rssi", device.rssi},
                            {"manufacturer", vireo::Utf16ToUtf8(device.manufacturer)}});
    }
    document.push_back({{"name", vireo::Utf16ToUtf8(kRadioName)},
                        {"address", vireo::Utf16ToUtf8(kRadioAddress)},
                        {"paired", true},
                        {"connected", true},
                        {"remembered", true},
                        {"deviceType", "Local Adapter"},
                        {"rssi", 0},
                        {"manufacturer", "Local"},
                        {"isLocalAdapter", true}});
    return document.dump();
}

// Compared after the timed loop, so that every builder was measured on the same document.
void CheckSameDocument(benchmark::State& state, const std::string& peer) {
    if (CachedDevices().size() != static_cast<std::size_t>(state.range(0))) {
        state.SkipWithError("the cache went stale during the run");
    } else if (peer != GetDevicesJSON()) {
        state.SkipWithError("the peer's document differs from GetDevicesJSON's");
    }
}

std::size_t HeapInUse() {
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

std::size_t KeptBytesOfDocument(std::size_t count) {
    PrepareDocument(0);  // an empty list: the next call scans and finds nothing
    const std::size_t smallDocument = std::strlen(GetDevicesJSON());
    PrepareDocument(count);
    const std::size_t before = HeapInUse();
    GetDevicesJSON();
    const std::size_t after = HeapInUse();
    return after - before + smallDocument;
}

void BM_GetDevicesJson(benchmark::State& state) {
    PrepareDocument(static_cast<std::size_t>(state.range(0)));
    const char* document = nullptr;
    for (auto _ : state) {
        document = GetDevicesJSON();
        benchmark::DoNotOptimize(document);
    }
    // Measured once: the export hands out no length, and counting it on every call would be
    // charged to the export alone.
    const std::size_t size = std::strlen(document);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["document_bytes"] = static_cast<double>(size);

    // What the document keeps on the heap: the growth of the heap in use over the call that
    // replaces the adapters-only document of an empty list by this one, plus that small
    // document's length (a lower bound of what it kept). The heap's own count, so that blocks of
    // any kind are seen.
    state.counters["heap_per_document_byte"] =
        static_cast<double>(KeptBytesOfDocument(static_cast<std::size_t>(state.range(0)))) /
        static_cast<double>(size);
    std::string peer;
    vireo::bench::WriteWithPeer(vireo::bench::JsonPeer::Rapidjson, *vireo::ScanSharedDevices(),
                                &peer);
    CheckSameDocument(state, peer);
}

// A peer writing from the cache's own list, held as the exports hold it.
void PeerDocument(benchmark::State& state, vireo::bench::JsonPeer peer) {
    if (!vireo::bench::HasJsonPeer(peer)) {
        state.SkipWithError("not built: name its source folder (see README.md)");
        return;
    }
    PrepareDocument(static_cast<std::size_t>(state.range(0)));
    const vireo::SharedDeviceList devices = vireo::ScanSharedDevices();
    std::size_t size = 0;
    for (auto _ : state) {
        size = vireo::bench::WriteWithPeer(peer, *devices);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["document_bytes"] = static_cast<double>(size);
    std::string bytes;
    vireo::bench::WriteWithPeer(peer, *devices, &bytes);
    CheckSameDocument(state, bytes);
}

void BM_RapidjsonDocument(benchmark::State& state) {
    PeerDocument(state, vireo::bench::JsonPeer::Rapidjson);
}

void BM_BoostJsonDocument(benchmark::State& state) {
    PeerDocument(state, vireo::bench::JsonPeer::BoostJson);
}

void BM_YyjsonDocument(benchmark::State& state) {
    PeerDocument(state, vireo::bench::JsonPeer::Yyjson);
}

void BM_NlohmannJsonDocument(benchmark::State& state) {
    PrepareDocument(static_cast<std::size_t>(state.range(0)));
    const vireo::DeviceList devices = CachedDevices();
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string document = DocumentWithNlohmann(devices);
        size = document.size();
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["document_bytes"] = static_cast<double>(size);
    CheckSameDocument(state, DocumentWithNlohmann(devices));
}

}  // namespace

BENCHMARK(BM_RapidjsonDocument)->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK(BM_BoostJsonDocument)->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK(BM_YyjsonDocument)->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK(BM_NlohmannJsonDocument)->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK(BM_GetDevicesJson)->Arg(10)->Arg(1000)->Arg(10000);
