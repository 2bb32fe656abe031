// Runs the benchmarks and then prints each figure as a ratio to the baseline measured in the
// same run, since absolute times say little from one machine to the next.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Seconds per iteration and counters of every benchmark that ran, by name.
std::map<std::string, double> secondsPerIteration;
std::map<std::string, std::map<std::string, double>> countersOf;
std::set<std::string> medians;
// The largest magnitude that each heap-growth counter reached in any repetition (the "worst"
// aggregate when only aggregates are reported): one run that grows is enough to miss the goal.
std::map<std::string, std::map<std::string, double>> worstHeapGrowth;

const std::vector<std::string> kHeapCounters = {"net_blocks", "net_bytes", "net_handles"};

bool IsHeapGrowth(const std::string& name) {
    return name.rfind("BM_HeapGrowth_", 0) == 0;
}

class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    RecordingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        // With --benchmark_repetitions the median stands for the benchmark.
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const std::string name = run.run_name.str();
            if (run.error_occurred) {
                continue;
            }
            const bool worst = run.run_type == Run::RT_Aggregate && run.aggregate_name == "worst";
            if ((run.run_type == Run::RT_Iteration || worst) && IsHeapGrowth(name)) {
                for (const std::string& counter : kHeapCounters) {
                    const auto found = run.counters.find(counter);
                    double& largest = worstHeapGrowth[name][counter];
                    if (found != run.counters.end()) {
                        largest = std::max(largest, std::fabs(found->second.value));
                    }
                }
            }
            if ((!median && run.run_type != Run::RT_Iteration) ||
                (!median && medians.count(name) != 0)) {
                continue;
            }
            if (median) {
                medians.insert(name);
            }
            secondsPerIteration[name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const auto& [counter, value] : run.counters) {
                countersOf[name][counter] = value.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

// A figure divided by its baseline; the goal, when there is one, is the largest ratio allowed.
struct Ratio {
    std::string figure;
    std::string baseline;
    double goal = 0;  // 0: no goal, the ratio is reported only
};

const std::vector<Ratio> kRatios = {
    {"BM_GetDeviceCountCacheHit/1", "BM_CopyDeviceMapToVector/1", 1.5},
    {"BM_GetDeviceCountCacheHit/100", "BM_CopyDeviceMapToVector/100", 1.5},
    {"BM_GetDeviceCountCacheHit/10000", "BM_CopyDeviceMapToVector/10000", 1.5},
    {"BM_GetDeviceInfoCacheHit/1", "BM_CopyDeviceMapToVector/1", 1.5},
    {"BM_GetDeviceInfoCacheHit/100", "BM_CopyDeviceMapToVector/100", 1.5},
    {"BM_GetDeviceInfoCacheHit/10000", "BM_CopyDeviceMapToVector/10000", 1.5},
    // A hit costs at most a tenth more than taking the lock, reading the clock and the answer.
    {"BM_GetDeviceCountCacheHit/1", "BM_CacheHitFloorCount/1", 1.1},
    {"BM_GetDeviceCountCacheHit/100", "BM_CacheHitFloorCount/100", 1.1},
    {"BM_GetDeviceCountCacheHit/10000", "BM_CacheHitFloorCount/10000", 1.1},
    {"BM_GetDeviceInfoCacheHit/1", "BM_CacheHitFloorInfo/1", 1.1},
    {"BM_GetDeviceInfoCacheHit/100", "BM_CacheHitFloorInfo/100", 1.1},
    {"BM_GetDeviceInfoCacheHit/10000", "BM_CacheHitFloorInfo/10000", 1.1},
    {"BM_FullScan/iterations:10/real_time", "BM_ClassicDiscoveryAlone/iterations:10/real_time",
     1.01},
    // No slower than rapidjson making the same bytes from the same records.
    {"BM_GetDevicesJson/10", "BM_RapidjsonDocument/10", 1.0},
    {"BM_GetDevicesJson/1000", "BM_RapidjsonDocument/1000", 1.0},
    {"BM_GetDevicesJson/10000", "BM_RapidjsonDocument/10000", 1.0},
    // The fastest writer known, where its source folder was named; Boost.JSON for reference.
    {"BM_GetDevicesJson/10", "BM_YyjsonDocument/10", 1.0},
    {"BM_GetDevicesJson/1000", "BM_YyjsonDocument/1000", 1.0},
    {"BM_GetDevicesJson/10000", "BM_YyjsonDocument/10000", 1.0},
    {"BM_GetDevicesJson/10", "BM_BoostJsonDocument/10"},
    {"BM_GetDevicesJson/1000", "BM_BoostJsonDocument/1000"},
    {"BM_GetDevicesJson/10000", "BM_BoostJsonDocument/10000"},
    // Twice nlohmann's throughput on the same document is half its time.
    {"BM_GetDevicesJson/10", "BM_NlohmannJsonDocument/10", 0.5},
    {"BM_GetDevicesJson/1000", "BM_NlohmannJsonDocument/1000", 0.5},
    {"BM_GetDevicesJson/10000", "BM_NlohmannJsonDocument/10000", 0.5},
    {"BM_ManufacturerCached/real_time/threads:1", "BM_BareLockedMapLookup/real_time/threads:1"},
    {"BM_ManufacturerCached/real_time/threads:16", "BM_BareLockedMapLookup/real_time/threads:16"},
    {"BM_ManufacturerUncached/iterations:65536/real_time/threads:1",
     "BM_BareLockedMapInsert/iterations:65536/real_time/threads:1"},
    {"BM_ManufacturerUncached/iterations:65536/real_time/threads:16",
     "BM_BareLockedMapInsert/iterations:65536/real_time/threads:16"},
};

// Figures whose goal is a time of their own.
struct TimeLimit {
    std::string figure;
    double seconds = 0;
};

const std::vector<TimeLimit> kTimeLimits = {
    {"BM_GetDeviceCountCacheHit/100", 1e-6},
    {"BM_GetDeviceInfoCacheHit/100", 1e-6},
};

void PrintRatios() {
    std::printf("\n%-62s %-62s %9s %12s  %-7s %s\n", "figure", "baseline", "ratio", "diff (us)",
                "goal", "");
    for (const Ratio& ratio : kRatios) {
        const auto figure = secondsPerIteration.find(ratio.figure);
        const auto baseline = secondsPerIteration.find(ratio.baseline);
        if (figure == secondsPerIteration.end() || baseline == secondsPerIteration.end()) {
            continue;
        }
        const double value = figure->second / baseline->second;
        std::printf("%-62s %-62s %9.3f %12.2f", ratio.figure.c_str(), ratio.baseline.c_str(), value,
                    (figure->second - baseline->second) * 1e6);
        if (ratio.goal > 0) {
            std::printf("  <= %-4.2f %s", ratio.goal, Verdict(value <= ratio.goal));
        }
        std::printf("\n");
    }
}

void PrintTimeLimits() {
    if (secondsPerIteration.count(kTimeLimits.front().figure) == 0) {
        return;
    }
    std::printf("\n%-62s %12s  %s\n", "figure", "time (ns)", "goal");
    for (const TimeLimit& limit : kTimeLimits) {
        const auto figure = secondsPerIteration.find(limit.figure);
        if (figure == secondsPerIteration.end()) {
            continue;
        }
        std::printf("%-62s %12.1f  < %.0f ns %s\n", limit.figure.c_str(), figure->second * 1e9,
                    limit.seconds * 1e9, Verdict(figure->second < limit.seconds));
    }
}

// Bytes of document per second at each size: a builder whose cost grows linearly with the
// document keeps the same rate at every size.
void PrintThroughput() {
    const std::vector<std::string> sizes = {"10", "1000", "10000"};
    if (secondsPerIteration.count("BM_GetDevicesJson/" + sizes.front()) == 0) {
        return;
    }
    std::printf("\n%-8s %14s %14s %16s %16s %18s\n", "devices", "bytes", "vireo (MB/s)",
                "rapidjson (MB/s)", "nlohmann (MB/s)", "heap / document");
    for (const std::string& size : sizes) {
        const std::string ours = "BM_GetDevicesJson/" + size;
        const std::string rapid = "BM_RapidjsonDocument/" + size;
        const std::string nlohmann = "BM_NlohmannJsonDocument/" + size;
        if (secondsPerIteration.count(ours) == 0 || secondsPerIteration.count(rapid) == 0 ||
            secondsPerIteration.count(nlohmann) == 0) {
            continue;
        }
        const double bytes = countersOf[ours]["document_bytes"];
        std::printf("%-8s %14.0f %14.1f %16.1f %16.1f %18.3f\n", size.c_str(), bytes,
                    bytes / secondsPerIteration[ours] / 1e6,
                    countersOf[rapid]["document_bytes"] / secondsPerIteration[rapid] / 1e6,
                    countersOf[nlohmann]["document_bytes"] / secondsPerIteration[nlohmann] / 1e6,
                    countersOf[ours]["heap_per_document_byte"]);
    }
}

void PrintHeapGrowth() {
    if (worstHeapGrowth.empty()) {
        return;
    }
    std::printf("\n%-52s", "heap growth over 100 000 calls (worst repetition)");
    for (const std::string& counter : kHeapCounters) {
        std::printf(" %12s", counter.c_str());
    }
    std::printf("  goal\n");
    for (const auto& [name, counters] : worstHeapGrowth) {
        std::printf("%-52s", name.c_str());
        bool zero = true;
        for (const std::string& counter : kHeapCounters) {
            const double value = counters.at(counter);
            zero = zero && value == 0;
            std::printf(" %12.0f", value);
        }
        std::printf("  0 %s\n", Verdict(zero));
    }
}

// A scan's cost per device at a larger size against a smaller one: what the scan costs beyond a
// scan that finds nothing, divided by the devices. A scan whose cost grows linearly with the
// devices costs the same per device at every size.
struct PerDeviceCost {
    std::string figure;
    double devices = 0;
    std::string baseline;
    double baselineDevices = 0;
    std::string emptyScan;
    double tolerance = 0;  // the largest departure of the ratio from 1 allowed
};

const std::vector<PerDeviceCost> kPerDeviceCosts = {
    {"BM_GetDeviceCountCacheMiss/1000/real_time", 1000, "BM_GetDeviceCountCacheMiss/100/real_time",
     100, "BM_GetDeviceCountCacheMiss/0/real_time", 0.2},
    {"BM_GetDeviceCountCacheMiss/10000/real_time", 10000,
     "BM_GetDeviceCountCacheMiss/100/real_time", 100, "BM_GetDeviceCountCacheMiss/0/real_time",
     0.2},
};

void PrintPerDeviceCosts() {
    bool header = false;
    for (const PerDeviceCost& cost : kPerDeviceCosts) {
        const auto figure = secondsPerIteration.find(cost.figure);
        const auto baseline = secondsPerIteration.find(cost.baseline);
        const auto empty = secondsPerIteration.find(cost.emptyScan);
        if (figure == secondsPerIteration.end() || baseline == secondsPerIteration.end() ||
            empty == secondsPerIteration.end()) {
            continue;
        }
        if (!header) {
            std::printf("\nscan cost per device beyond a scan that finds nothing (%.1f us)\n",
                        empty->second * 1e6);
            std::printf("%-46s %9s %-46s %9s %7s  %s\n", "figure", "us/device", "baseline",
                        "us/device", "ratio", "goal");
            header = true;
        }
        const double perDevice = (figure->second - empty->second) / cost.devices;
        const double baselinePerDevice = (baseline->second - empty->second) / cost.baselineDevices;
        const double ratio = perDevice / baselinePerDevice;
        std::printf("%-46s %9.3f %-46s %9.3f %7.3f  1 +- %.2f %s\n", cost.figure.c_str(),
                    perDevice * 1e6, cost.baseline.c_str(), baselinePerDevice * 1e6, ratio,
                    cost.tolerance, Verdict(std::fabs(ratio - 1) <= cost.tolerance));
    }
}

}  // namespace
// A scan's heap at its peak and what the cache keeps, in bytes per record and in copies of the
// list the scan returns; the goal is a peak of at most two copies.
void PrintScanMemory() {
    const auto found = countersOf.find("BM_ScanHeapPeak/10000/iterations:5");
    if (found == countersOf.end()) {
        return;
    }
    std::map<std::string, double>& counters = found->second;
    std::printf(
        "\nscan of 10000 devices: list %.0f B/record, peak %.0f B/record (%.2f copies of "
        "the list, goal <= 2.00 %s), kept %.0f B/record\n",
        counters["list_B_per_record"], counters["peak_B_per_record"], counters["peak_copies"],
        Verdict(counters["peak_copies"] <= 2.0), counters["kept_B_per_record"]);
}

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (!secondsPerIteration.empty()) {
        PrintRatios();
        PrintTimeLimits();
        PrintPerDeviceCosts();
        PrintThroughput();
        PrintHeapGrowth();
        PrintScanMemory();
    }
    return 0;
}
