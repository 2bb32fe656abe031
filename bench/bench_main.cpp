// Runs the benchmarks and then prints each figure as a ratio to the baseline measured in the
// same run, since absolute times say little from one machine to the next.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Seconds per iteration of every benchmark that ran, by name.
std::map<std::string, double> secondsPerIteration;
std::set<std::string> medians;

class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    RecordingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        // With --benchmark_repetitions the median stands for the benchmark.
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const std::string name = run.run_name.str();
            if (run.error_occurred || (!median && run.run_type != Run::RT_Iteration) ||
                (!median && medians.count(name) != 0)) {
                continue;
            }
            if (median) {
                medians.insert(name);
            }
            secondsPerIteration[name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

struct Ratio {
    std::string figure;
    std::string baseline;
    std::string goal;
};

const std::vector<Ratio> kRatios = {
    {"BM_GetDeviceCountCacheHit/1", "BM_CopyDeviceMapToVector/1", "<= 1.5"},
    {"BM_GetDeviceCountCacheHit/100", "BM_CopyDeviceMapToVector/100", "<= 1.5"},
    {"BM_GetDeviceCountCacheHit/10000", "BM_CopyDeviceMapToVector/10000", "<= 1.5"},
    {"BM_GetDeviceInfoCacheHit/1", "BM_CopyDeviceMapToVector/1", "<= 1.5"},
    {"BM_GetDeviceInfoCacheHit/100", "BM_CopyDeviceMapToVector/100", "<= 1.5"},
    {"BM_GetDeviceInfoCacheHit/10000", "BM_CopyDeviceMapToVector/10000", "<= 1.5"},
    {"BM_FullScan/iterations:10/real_time", "BM_ClassicDiscoveryAlone/iterations:10/real_time",
     "<= 1.01"},
    {"BM_GetDevicesJson/10", "BM_NlohmannJsonDocument/10", "<= 0.5"},
    {"BM_GetDevicesJson/1000", "BM_NlohmannJsonDocument/1000", "<= 0.5"},
    {"BM_GetDevicesJson/10000", "BM_NlohmannJsonDocument/10000", "<= 0.5"},
    {"BM_ManufacturerCached/real_time/threads:1", "BM_BareLockedMapLookup/real_time/threads:1", ""},
    {"BM_ManufacturerCached/real_time/threads:16", "BM_BareLockedMapLookup/real_time/threads:16",
     ""},
    {"BM_ManufacturerUncached/iterations:65536/real_time/threads:1",
     "BM_BareLockedMapInsert/iterations:65536/real_time/threads:1", ""},
    {"BM_ManufacturerUncached/iterations:65536/real_time/threads:16",
     "BM_BareLockedMapInsert/iterations:65536/real_time/threads:16", ""},
};

void PrintRatios() {
    std::printf("\n%-62s %-52s %9s %12s  %s\n", "figure", "baseline", "ratio", "diff (us)", "goal");
    for (const Ratio& ratio : kRatios) {
        const auto figure = secondsPerIteration.find(ratio.figure);
        const auto baseline = secondsPerIteration.find(ratio.baseline);
        if (figure == secondsPerIteration.end() || baseline == secondsPerIteration.end()) {
            continue;
        }
        std::printf("%-62s %-52s %9.3f %12.2f  %s\n", ratio.figure.c_str(), ratio.baseline.c_str(),
                    figure->second / baseline->second, (figure->second - baseline->second) * 1e6,
                    ratio.goal.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintRatios();
    return 0;
}
