// How much longer the first GetDeviceCount of a freshly loaded vireo.dll takes than the slower of
// its two discovery tasks, under Wine with the simulated bthprops.cpl. The classic discovery is
// the slower one: its inquiry blocks for the scenario's delay, which the simulated stack spends
// in std::this_thread::sleep_for. So the peer, measured in the same run, is that same sleep on
// its own, which under Wine itself overshoots. Two more figures of the same run say what the
// threads of a scan cost under Wine: a std::async task started and waited for (the scan's two
// tasks run side by side, so one of them counts), and a thread started until it runs (the signal
// probe's worker for the connected device).
//
//   tools/wine-run build/windows/bin/vireo_first_call_bench.exe [SAMPLES [INQUIRY_MS...]]
//
// Defaults: 7 samples for each of 300, 1000 and 5120 ms. Each sample loads vireo.dll anew (the
// simulated stack stays loaded), so each call is the first of its library and scans. Prints one
// line per sample and the median per delay.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "wine_bench.h"

namespace {

using vireo::bench::Clock;
using vireo::bench::ExportOf;
using vireo::bench::GetDeviceCountFunction;
using vireo::bench::LoadScenarioFunction;
using vireo::bench::MillisecondsSince;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Sample {
    double firstCallMs = 0;
    double sleepMs = 0;
    double asyncTaskMs = 0;
    double threadStartMs = 0;
};

void MeasureThreads(Sample& sample) {
    const Clock::time_point taskStart = Clock::now();
    std::async(std::launch::async, [] { return 1; }).get();
    sample.asyncTaskMs = MillisecondsSince(taskStart);
    Clock::time_point running;
    const Clock::time_point threadStart = Clock::now();
    std::thread worker([&running] { running = Clock::now(); });
    worker.join();
    sample.threadStartMs = std::chrono::duration<double, std::milli>(running - threadStart).count();
}

bool Measure(HMODULE stack, int inquiryMs, Sample& sample) {
    const auto loadScenario = ExportOf<LoadScenarioFunction>(stack, "SimLoadScenarioJson");
    char error[512] = {};
    if (loadScenario == nullptr ||
        loadScenario(vireo::bench::ScenarioWithInquiry(inquiryMs).c_str(), error, sizeof error) !=
            1) {
        std::fprintf(stderr, "the simulated stack takes no scenario: %s\n", error);
        return false;
    }
    const HMODULE library = LoadLibraryW(L"vireo.dll");
    if (library == nullptr) {
        std::fprintf(stderr, "vireo.dll cannot be loaded: error %lu\n", GetLastError());
        return false;
    }
    const auto getDeviceCount = ExportOf<GetDeviceCountFunction>(library, "GetDeviceCount");
    const Clock::time_point callStart = Clock::now();
    const int count = getDeviceCount();
    sample.firstCallMs = MillisecondsSince(callStart);
    FreeLibrary(library);
    if (count != vireo::bench::kScenarioDevices) {
        std::fprintf(stderr, "the scan found %d devices, not 3\n", count);
        return false;
    }
    const Clock::time_point sleepStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(inquiryMs));
    sample.sleepMs = MillisecondsSince(sleepStart);
    MeasureThreads(sample);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::vector<int> delays;
    for (int i = 2; i < argc; ++i) {
        delays.push_back(std::atoi(argv[i]));
    }
    if (delays.empty()) {
        delays = {300, 1000, 5120};
    }
    // Held for the whole run, so that the stack's scenario and routes outlive each library.
    const HMODULE stack = LoadLibraryW(L"bthprops.cpl");
    if (stack == nullptr) {
        std::fprintf(stderr, "bthprops.cpl cannot be loaded: error %lu\n", GetLastError());
        return 1;
    }
    std::printf("%10s %7s %14s %10s %11s %9s %13s\n", "inquiry ms", "sample", "first call ms",
                "sleep ms", "over sleep", "async ms", "thread start");
    std::vector<std::string> summary;
    for (int delay : delays) {
        std::vector<double> overs;
        std::vector<double> calls;
        std::vector<double> sleeps;
        std::vector<double> tasks;
        std::vector<double> starts;
        for (int i = 0; i < samples; ++i) {
            Sample sample;
            if (!Measure(stack, delay, sample)) {
                return 1;
            }
            std::printf("%10d %7d %14.3f %10.3f %11.3f %9.3f %13.3f\n", delay, i,
                        sample.firstCallMs, sample.sleepMs, sample.firstCallMs - sample.sleepMs,
                        sample.asyncTaskMs, sample.threadStartMs);
            std::fflush(stdout);
            calls.push_back(sample.firstCallMs);
            sleeps.push_back(sample.sleepMs);
            overs.push_back(sample.firstCallMs - sample.sleepMs);
            tasks.push_back(sample.asyncTaskMs);
            starts.push_back(sample.threadStartMs);
        }
        char line[256];
        std::snprintf(line, sizeof line,
                      "inquiry %5d ms: first call %9.3f ms, sleep %9.3f ms, over the sleep %6.3f "
                      "ms; async task %5.3f ms, thread start %5.3f ms (medians of %d)",
                      delay, Median(calls), Median(sleeps), Median(overs), Median(tasks),
                      Median(starts), samples);
        summary.push_back(line);
    }
    std::printf("\n");
    for (const std::string& line : summary) {
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
