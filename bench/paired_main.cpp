// vireo_paired_bench: the goals that compare an export with a peer or with its floor, measured in
// paired rounds (see paired_runner.h). Options: --rounds=N (at least 15; default 21),
// --block-ms=X (default 5), --only=TEXT (the groups whose title holds TEXT).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_devices.h"
#include "cache_hit_floor.h"
#include "console_silenced.h"
#include "inventory/scan_coordinator.h"
#include "json_peers.h"
#include "paired_runner.h"
#include "vireo.h"

namespace {

using vireo::bench::JsonPeer;
using vireo::bench::PairedGroup;

// Fresh for the whole run: every block reads the same cached list.
void KeepCacheFresh() {
    vireo::ScanSettings settings;
    settings.cacheLifetime = std::chrono::hours(24);
    vireo::SetScanSettings(settings);
}

// Ends the process with status 1, so the checks that call it need no path for going on.
void Fail(const std::string& why) {
    std::fprintf(stderr, "vireo_paired_bench: %s\n", why.c_str());
    std::exit(1);
}

// The cache's own list, held while the group runs: the peers read it where the exports read it.
struct JsonGroupState {
    vireo::SharedDeviceList cached;
};

// Builds the group without touching the cache; setUp does that when the group runs. The closures
// share the state because they outlive this function, and the peers' variants dereference the
// cached list, so setUp must have run before them.
PairedGroup JsonGroup(std::size_t count) {
    auto state = std::make_shared<JsonGroupState>();
    PairedGroup group;
    group.title = "GetDevicesJSON, " + std::to_string(count) + " devices";
    group.setUp = [state, count] {
        vireo::bench::LoadBenchScenario(vireo::bench::OneRadioScenario());
        vireo::bench::FillScanCache(vireo::bench::DevicesOfSize(count));
        state->cached = vireo::ScanSharedDevices();
        if (state->cached->size() != count) {
            Fail("the cache does not hold the bench's devices");
        }
        // Copied first, then compared with each peer byte for byte: a peer that writes anything
        // else stops the run instead of yielding a ratio.
        const std::string document = GetDevicesJSON();
        for (const JsonPeer peer : {JsonPeer::Yyjson, JsonPeer::Rapidjson, JsonPeer::BoostJson}) {
            std::string bytes;
            // The short circuit skips a peer the build lacks; otherwise the comma operator first
            // has the peer fill the string, then yields the comparison.
            if (vireo::bench::HasJsonPeer(peer) &&
                (vireo::bench::WriteWithPeer(peer, *state->cached, &bytes), bytes != document)) {
                Fail(vireo::bench::JsonPeerName(peer) +
                     "'s document differs from GetDevicesJSON's");
            }
        }
    };
    group.variants.push_back({"GetDevicesJSON", [] {
                                  const char* document = GetDevicesJSON();
                                  // An empty statement that takes the pointer as input and
                                  // declares memory touched, so the compiler can drop neither the
                                  // call's result nor the writes behind it.
                                  asm volatile("" : : "r"(document) : "memory");
                              }});
    for (const JsonPeer peer : {JsonPeer::Yyjson, JsonPeer::Rapidjson, JsonPeer::BoostJson}) {
        // Leaves out the variant and its ratio together: a ratio naming a variant that was not run
        // would make RunPairedGroup's at() throw.
        if (!vireo::bench::HasJsonPeer(peer)) {
            continue;
        }
        const std::string name = vireo::bench::JsonPeerName(peer);
        group.variants.push_back({name, [state, peer] {
                                      std::size_t size =
                                          vireo::bench::WriteWithPeer(peer, *state->cached);
                                      asm volatile("" : : "r"(size) : "memory");
                                  }});
        // Only yyjson carries a goal: at 1.0 the export may take at most the peer's time in the
        // median round. With 0 the ratio is printed without a verdict.
        group.ratios.push_back({"GetDevicesJSON", name, peer == JsonPeer::Yyjson ? 1.0 : 0.0});
    }
    return group;
}

PairedGroup CacheHitGroup(std::size_t count) {
    PairedGroup group;
    group.title = "Cache hits, " + std::to_string(count) + " devices";
    group.setUp = [count] {
        vireo::bench::FillScanCache(vireo::bench::DevicesOfSize(count));
        if (GetDeviceCount() != static_cast<std::int32_t>(count)) {
            Fail("the cache does not hold the bench's devices");
        }
    };
    // The closures below keep a reference, so the floor cache must live until the group has run.
    // It is obtained while the groups are built, not in setUp.
    vireo::bench::FloorCache& floor = vireo::bench::FloorOfSize(count);
    // The middle record: index 0 of 1, 50 of 100, 5000 of 10 000.
    const std::size_t index = count / 2;
    group.variants.push_back({"GetDeviceCount", [] {
                                  std::int32_t devices = GetDeviceCount();
                                  asm volatile("" : : "r"(devices) : "memory");
                              }});
    group.variants.push_back({"floor: lock, clock, count", [&floor] {
                                  std::size_t devices = vireo::bench::FloorCount(floor);
                                  asm volatile("" : : "r"(devices) : "memory");
                              }});
    group.variants.push_back({"GetDeviceInfo", [index] {
                                  static vireo_char name[256];
                                  static vireo_char address[32];
                                  bool paired = false;
                                  GetDeviceInfo(static_cast<std::int32_t>(index), name, 256,
                                                address, 32, &paired);
                                  asm volatile("" : : "r"(&paired) : "memory");
                              }});
    group.variants.push_back({"floor: lock, clock, one record", [&floor, index] {
                                  static vireo_char name[256];
                                  static vireo_char address[32];
                                  bool paired = false;
                                  vireo::bench::FloorInfo(floor, index, name, address, &paired);
                                  asm volatile("" : : "r"(&paired) : "memory");
                              }});
    // A tenth over the floor is allowed, such as 22 ns against 20 ns. Both names must match the
    // variants' exactly, since the times are looked up by them.
    group.ratios.push_back({"GetDeviceCount", "floor: lock, clock, count", 1.1});
    group.ratios.push_back({"GetDeviceInfo", "floor: lock, clock, one record", 1.1});
    return group;
}

// Returns the text after the prefix, or null when the argument does not begin with it:
// "--rounds=30" gives "30". Nothing after the equals sign gives an empty text, not null.
const char* OptionValue(const char* argument, const char* name) {
    const std::size_t length = std::strlen(name);
    return std::strncmp(argument, name, length) == 0 ? argument + length : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    vireo::bench::PairedOptions options;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (const char* value = OptionValue(argv[i], "--rounds=")) {
            // Text that is no number gives 0, which the minimum below turns away.
            options.rounds = static_cast<std::size_t>(std::strtoul(value, nullptr, 10));
        } else if (const char* block = OptionValue(argv[i], "--block-ms=")) {
            options.blockSeconds = std::strtod(block, nullptr) / 1000;
        } else if (const char* text = OptionValue(argv[i], "--only=")) {
            only = text;
        } else {
            Fail(std::string("unknown option ") + argv[i]);
        }
    }
    if (options.rounds < 15) {
        Fail("at least 15 rounds make a median and a range worth reporting");
    }
    // Must come before the groups run: their setUp fills the cache once, and their blocks then
    // count on hits.
    KeepCacheFresh();
    std::vector<PairedGroup> groups;
    for (const std::size_t count : {10, 1000, 10000, 100000}) {
        groups.push_back(JsonGroup(count));
    }
    for (const std::size_t count : {1, 100, 10000}) {
        groups.push_back(CacheHitGroup(count));
    }
    std::printf("%zu rounds, blocks of %.1f ms; peers: %s, %s, %s\n", options.rounds,
                options.blockSeconds * 1000, vireo::bench::JsonPeerName(JsonPeer::Yyjson).c_str(),
                vireo::bench::JsonPeerName(JsonPeer::Rapidjson).c_str(),
                vireo::bench::JsonPeerName(JsonPeer::BoostJson).c_str());
    for (const PairedGroup& group : groups) {
        // A case-sensitive search. Without --only the text is empty, which is found in every
        // title, so all groups run.
        if (group.title.find(only) == std::string::npos) {
            continue;
        }
        std::vector<vireo::bench::RatioResult> results;
        {
            // The inner scope ends the silence before the table is printed.
            const vireo::bench::ConsoleSilenced quiet;
            results = vireo::bench::RunPairedGroup(group, options);
        }
        vireo::bench::PrintPairedResults(group.title, results);
    }
    return 0;
}
