// What a scan costs under Wine beyond the sleeps it cannot avoid, from the process's second scan
// on, in paired rounds: each round runs one scan (a timed GetDeviceCount of vireo.dll loaded
// afresh) and one sleep of the scenario's inquiry length, in a shuffled order, and takes their
// difference inside the round. The process's first scan is timed too; run the program a few
// times for more of those.
//
//   tools/wine-run build/windows/bin/vireo_scan_bench.exe [ROUNDS [INQUIRY_MS [same-load]]]
//
// Defaults: 21 rounds, a 50 ms inquiry. With "same-load" every scan is a call of one loaded
// library over a radio with nothing to find (an empty list is not kept, so each call scans). Each
// timed call is framed by two named events, "vireo-scan-begin-N" and "vireo-scan-end-N", whose
// requests mark it in the trace of a wineserver started with -d1, so that
// bench/count-wineserver-requests can count the requests that lie between them.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <random>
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

struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};

Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return {n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, values.front(),
            values.back()};
}

// A request whose trace names the moment: a named event, made and closed at once.
void Mark(const char* what, int scan) {
    wchar_t name[64];
    std::swprintf(name, 64, L"vireo-scan-%hs-%d", what, scan);
    if (HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name)) {
        CloseHandle(event);
    }
}

int expectedDevices = vireo::bench::kScenarioDevices;

// One timed GetDeviceCount that scans; false when it did not find the scenario's devices.
bool TimedScan(GetDeviceCountFunction getDeviceCount, int scan, double& ms) {
    Mark("begin", scan);
    const Clock::time_point start = Clock::now();
    const int count = getDeviceCount();
    ms = MillisecondsSince(start);
    Mark("end", scan);
    if (count != expectedDevices) {
        std::fprintf(stderr, "scan %d found %d devices, not %d\n", scan, count, expectedDevices);
        return false;
    }
    return true;
}

double TimedSleep(int ms) {
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return MillisecondsSince(start);
}

// One scan of vireo.dll loaded afresh: the library keeps a list it found for 30 s, so a later scan
// of the same load would be served from its cache. The load and the unload are not timed.
bool ScanOfFreshLoad(int scan, double& ms) {
    const HMODULE library = LoadLibraryW(L"vireo.dll");
    if (library == nullptr) {
        std::fprintf(stderr, "vireo.dll cannot be loaded: error %lu\n", GetLastError());
        return false;
    }
    const bool found =
        TimedScan(ExportOf<GetDeviceCountFunction>(library, "GetDeviceCount"), scan, ms);
    FreeLibrary(library);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    const int inquiryMs = argc > 2 ? std::atoi(argv[2]) : 50;
    const bool sameLoad = argc > 3 && std::string(argv[3]) == "same-load";
    if (sameLoad) {
        expectedDevices = 0;
    }
    if (rounds < 15) {
        std::fprintf(stderr, "at least 15 rounds\n");
        return 2;
    }
    // Held for the whole run, so that the stack's scenario and routes outlive each library.
    const HMODULE stack = LoadLibraryW(L"bthprops.cpl");
    const auto loadScenario =
        stack ? ExportOf<LoadScenarioFunction>(stack, "SimLoadScenarioJson") : nullptr;
    char error[512] = {};
    if (loadScenario == nullptr ||
        loadScenario((sameLoad ? vireo::bench::EmptyScenarioWithInquiry(inquiryMs)
                               : vireo::bench::ScenarioWithInquiry(inquiryMs))
                         .c_str(),
                     error, sizeof error) != 1) {
        std::fprintf(stderr, "the simulated stack takes no scenario: %s\n", error);
        return 1;
    }

    // The process's first scan, against a sleep just after it.
    double firstMs = 0;
    const HMODULE kept = sameLoad ? LoadLibraryW(L"vireo.dll") : nullptr;
    const auto keptCount =
        kept ? ExportOf<GetDeviceCountFunction>(kept, "GetDeviceCount") : nullptr;
    const auto scanOnce = [&](int scan, double& ms) {
        return sameLoad ? keptCount != nullptr && TimedScan(keptCount, scan, ms)
                        : ScanOfFreshLoad(scan, ms);
    };
    if (!scanOnce(1, firstMs)) {
        return 1;
    }
    const double firstOver = firstMs - TimedSleep(inquiryMs);

    // Every later scan paired with a sleep in its round, in a shuffled order.
    std::mt19937 shuffle(1);
    std::vector<double> over;
    std::vector<double> scans;
    for (int round = 0; round < rounds; ++round) {
        double scanMs = 0;
        double sleepMs = 0;
        const bool scanFirst = shuffle() % 2 == 0;
        if (!scanFirst) {
            sleepMs = TimedSleep(inquiryMs);
        }
        if (!scanOnce(round + 2, scanMs)) {
            return 1;
        }
        if (scanFirst) {
            sleepMs = TimedSleep(inquiryMs);
        }
        over.push_back(scanMs - sleepMs);
        scans.push_back(scanMs);
    }

    if (kept != nullptr) {
        FreeLibrary(kept);
    }
    const Spread later = SpreadOf(over);
    const Spread whole = SpreadOf(scans);
    std::printf(
        "inquiry %d ms, %s\n"
        "first scan of the process: %.3f ms, %.3f ms over a sleep\n"
        "later scans, over the sleep of the same round: median %.3f ms (%.3f..%.3f), "
        "%d rounds; the scan itself %.3f ms (%.3f..%.3f)\n",
        inquiryMs, sameLoad ? "one loaded library, nothing to find" : "a fresh load per scan",
        firstMs, firstOver, later.median, later.low, later.high, rounds, whole.median, whole.low,
        whole.high);
    return 0;
}
