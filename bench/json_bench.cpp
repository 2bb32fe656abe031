// GetDevicesJSON served from the cache, against rapidjson's Writer<StringBuffer> and nlohmann::json
// building the same bytes from the same UTF-16 records.
#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <malloc.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "bench_devices.h"
#include "inventory/scan_coordinator.h"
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

// rapidjson transcodes the records' UTF-16 itself: the source encoding is UTF-16, the target
// UTF-8, as in the library.
using RapidWriter =
    rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF16<char16_t>, rapidjson::UTF8<>>;

void RapidText(RapidWriter& writer, const std::u16string& text) {
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void RapidDocument(const vireo::DeviceList& devices, rapidjson::StringBuffer& buffer) {
    RapidWriter writer(buffer);
    writer.StartArray();
    for (const vireo::BluetoothDeviceInfo& device : devices) {
        writer.StartObject();
        writer.Key(u"name");
        if (device.name.empty()) {
            writer.String(u"unknown");
        } else {
            RapidText(writer, device.name);
        }
        writer.Key(u"address");
        RapidText(writer, device.address);
        writer.Key(u"paired");
        writer.Bool(device.paired);
        writer.Key(u"connected");
        writer.Bool(device.connected);
        writer.Key(u"remembered");
        writer.Bool(device.remembered);
        writer.Key(u"deviceType");
        RapidText(writer, device.deviceType);
        writer.Key(u"rssi");
        writer.Int(device.rssi);
        writer.Key(u"manufacturer");
        RapidText(writer, device.manufacturer);
        writer.EndObject();
    }
    writer.StartObject();
    writer.Key(u"name");
    writer.String(kRadioName);
    writer.Key(u"address");
    writer.String(kRadioAddress);
    writer.Key(u"paired");
    writer.Bool(true);
    writer.Key(u"connected");
    writer.Bool(true);
    writer.Key(u"remembered");
    writer.Bool(true);
    writer.Key(u"deviceType");
    writer.String(u"Local Adapter");
    writer.Key(u"rssi");
    writer.Int(0);
    writer.Key(u"manufacturer");
    writer.String(u"Local");
    writer.Key(u"isLocalAdapter");
    writer.Bool(true);
    writer.EndObject();
    writer.EndArray();
}

std::string DocumentWithRapidjson(const vireo::DeviceList& devices) {
    rapidjson::StringBuffer buffer;
    RapidDocument(devices, buffer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string DocumentWithNlohmann(const vireo::DeviceList& devices) {
    nlohmann::ordered_json document = nlohmann::ordered_json::array();
    for (const vireo::BluetoothDeviceInfo& device : devices) {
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
    CheckSameDocument(state, DocumentWithRapidjson(CachedDevices()));
}

void BM_RapidjsonDocument(benchmark::State& state) {
    PrepareDocument(static_cast<std::size_t>(state.range(0)));
    const vireo::DeviceList devices = CachedDevices();
    std::size_t size = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        RapidDocument(devices, buffer);
        size = buffer.GetSize();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["document_bytes"] = static_cast<double>(size);
    CheckSameDocument(state, DocumentWithRapidjson(devices));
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
BENCHMARK(BM_NlohmannJsonDocument)->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK(BM_GetDevicesJson)->Arg(10)->Arg(1000)->Arg(10000);
