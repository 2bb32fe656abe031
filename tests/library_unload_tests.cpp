// A host may unload the library while a signal-probe worker it started is still at the radio
// driver. The worker must find the library's code still there when the driver answers, end
// cleanly, and leave the process as it was: no thread, no handle, and on Windows no reference to
// the library. The library is loaded by path here, as hosts do, not linked.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "library_loader.h"
#include "platform/sim/sim_control.h"
#include "schema_check.h"
#include "unload_platform.h"
#include "vireo.h"

namespace {

using namespace std::chrono_literals;
using vireo::test::LibraryIsLoaded;
using vireo::test::ThreadsInThisProcess;

constexpr const char* kAddress = "00:1A:7D:0A:0B:0C";

// On Windows the last reference's release unloads the library and destroys its state, so the
// next load scans anew. Elsewhere the library stays mapped, and a load within the scan cache's
// lifetime is served the earlier load's list.
#if defined(_WIN32)
constexpr bool kUnloadDestroysState = true;
#else
constexpr bool kUnloadDestroysState = false;
#endif

// One connected device whose radio driver answers the signal request at once, unless a test
// holds the answer back (SimHoldSignalAnswers) to keep a worker at the driver.
std::string OneConnectedDevice() {
    return R"({"radios": [{
        "known": [{"address": ")" +
           std::string(kAddress) + R"(", "name": "Headset", "connected": 1}],
        "signal": [{"device": ")" +
           kAddress + R"(", "byte": 9}]}]})";
}

template <typename Function>
Function ExportOf(const vireo_host::LoadedLibrary& library, const char* name) {
    return reinterpret_cast<Function>(vireo_host::FindExport(library, name));
}

std::basic_string<vireo_char> CallerText(const std::string& ascii) {
    return std::basic_string<vireo_char>(ascii.begin(), ascii.end());
}

std::string Ascii(const vireo_char* text) {
    std::string out;
    for (; *text != 0; ++text) {
        out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    }
    return out;
}

template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class LibraryUnload : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(library_.Path().empty()) << library_.Error();
        ASSERT_FALSE(LibraryIsLoaded(library_.Path())) << "an earlier test left it loaded";
        // A runtime may add a thread of its own when the first thread starts (ThreadSanitizer
        // does): it belongs in the count of before.
        std::thread([] {}).join();
        threadsBefore_ = ThreadsInThisProcess();
        ASSERT_GT(threadsBefore_, 0) << "the process's threads cannot be counted";
    }

    void LoadScenario(const std::string& json) {
        char error[256] = {};
        ASSERT_EQ(SimLoadScenarioJson(json.c_str(), error, sizeof error), 1) << error;
    }

    vireo_host::LoadedLibrary Open() {
        vireo_host::LoadedLibrary library = vireo_host::OpenLibrary(library_.Path());
        EXPECT_NE(library.handle, nullptr) << library_.Path() << ": " << library.error;
        return library;
    }

    // One export call that scans (unless the cache serves it): the number of devices.
    static std::int32_t Count(const vireo_host::LoadedLibrary& library) {
        auto count = ExportOf<decltype(&GetDeviceCount)>(library, "GetDeviceCount");
        return count != nullptr ? count() : -1;
    }

    // Every worker the library started has ended: the process has its threads of before again,
    // the simulator has every handle back, and on Windows the library is gone.
    bool WorkersEnded() const {
        return ThreadsInThisProcess() <= threadsBefore_ && SimOpenHandleCount(nullptr) == 0 &&
               (!kUnloadDestroysState || !LibraryIsLoaded(library_.Path()));
    }

    std::string Remains() const {
        return "threads " + std::to_string(ThreadsInThisProcess()) +
               " (before: " + std::to_string(threadsBefore_) + "), open handles " +
               std::to_string(SimOpenHandleCount(nullptr)) + ", library " +
               (LibraryIsLoaded(library_.Path()) ? "loaded" : "gone");
    }

    void ExpectProcessAsBefore() const {
        EXPECT_EQ(ThreadsInThisProcess(), threadsBefore_) << "threads left behind";
        EXPECT_EQ(SimOpenHandleCount(nullptr), 0) << "handles left open";
        EXPECT_EQ(SimBadCloseCount(), 0);
        EXPECT_EQ(LibraryIsLoaded(library_.Path()), !kUnloadDestroysState)
            << (kUnloadDestroysState ? "a reference to the library is left" : "it was unmapped");
    }

    // A failed test must not leave a worker stuck at the driver for the next one.
    void TearDown() override { SimHoldSignalAnswers(0); }

    vireo::test::FreshLibrary library_;
    int threadsBefore_ = 0;
};

TEST_F(LibraryUnload, WorkerThatOutlivesTheUnloadEndsWithoutHarm) {
    LoadScenario(OneConnectedDevice());
    SimHoldSignalAnswers(1);
    vireo_host::LoadedLibrary library = Open();
    ASSERT_NE(library.handle, nullptr);
    EXPECT_EQ(Count(library), 1) << "listed with a simulated signal after the probe's wait";
    EXPECT_EQ(SimCallCount("DeviceIoControl"), 1);
    EXPECT_EQ(SimOpenHandleCount("radio"), 1) << "the worker is still at the driver";

    vireo_host::CloseLibrary(library);
    EXPECT_TRUE(LibraryIsLoaded(library_.Path())) << "the running worker's code was taken away";
    EXPECT_EQ(SimHeldSignalAnswerCount(), 1);

    SimHoldSignalAnswers(0);
    ASSERT_TRUE(WaitUntil([this] { return WorkersEnded(); }, 10s)) << Remains();
    ExpectProcessAsBefore();
}

// A scan's task threads may wait for the next scan once it is over, but they neither keep the
// library loaded nor outlive it: with no probe worker left, the host's release unloads it at once.
TEST_F(LibraryUnload, TaskThreadsOfAFinishedScanDoNotHoldTheLibrary) {
    LoadScenario(R"({"radios": [{"known": [{"address": ")" + std::string(kAddress) +
                 R"(", "name": "Headset", "remembered": true}]}]})");
    vireo_host::LoadedLibrary library = Open();
    ASSERT_NE(library.handle, nullptr);
    ASSERT_EQ(Count(library), 1);
    EXPECT_EQ(SimCallCount("DeviceIoControl"), 0) << "a probe worker would hold the library";

    vireo_host::CloseLibrary(library);
    EXPECT_EQ(LibraryIsLoaded(library_.Path()), !kUnloadDestroysState)
        << "the release of the host's only reference did not unload the library";
    if (kUnloadDestroysState) {
        // Before the threads' own idle end could come.
        EXPECT_LE(ThreadsInThisProcess(), threadsBefore_) << "a task thread outlived the library";
    }
    ASSERT_TRUE(WaitUntil([this] { return WorkersEnded(); }, 5s)) << Remains();
    ExpectProcessAsBefore();
}

TEST_F(LibraryUnload, FiftyLoadScanUnloadCyclesLeaveNothingBehind) {
    LoadScenario(OneConnectedDevice());
    constexpr int kCycles = 50;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        vireo_host::LoadedLibrary library = Open();
        ASSERT_NE(library.handle, nullptr) << "cycle " << cycle;
        ASSERT_EQ(Count(library), 1) << "cycle " << cycle;
        vireo_host::CloseLibrary(library);
        // Each load is a new library only once the last worker has given its reference back.
        if (kUnloadDestroysState) {
            ASSERT_TRUE(WaitUntil([this] { return !LibraryIsLoaded(library_.Path()); }, 5s))
                << "cycle " << cycle << " left the library loaded";
        }
    }
    ASSERT_TRUE(WaitUntil([this] { return WorkersEnded(); }, 5s)) << Remains();
    ExpectProcessAsBefore();
    EXPECT_EQ(SimCallCount("DeviceIoControl"), kUnloadDestroysState ? kCycles : 1)
        << "one probe per scan, and a scan per new library";
}

#if defined(_WIN32)
// A host that loads and frees the library again and again keeps its handles: the library costs
// what the GCC runtime linked into it costs any such library, also when the probe worker outlives
// the host's FreeLibrary and frees the library itself. Only Windows unloads the library; Linux
// keeps it mapped, so there is no cycle to count there.
TEST_F(LibraryUnload, LateWorkersCostNoHandlesBeyondTheRuntimesOwn) {
    constexpr int kCycles = 20;
    // The platform's libraries stay loaded, as in a host that uses them itself: reloading them
    // costs Wine handles of its own.
    ASSERT_NE(LoadLibraryW(L"setupapi.dll"), nullptr);
    const std::string controlPath = "unload_control.dll";
    auto controlCycle = [&] {
        vireo_host::LoadedLibrary control = vireo_host::OpenLibrary(controlPath);
        ASSERT_NE(control.handle, nullptr) << control.error;
        auto call = ExportOf<int (*)()>(control, "ControlCall");
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call(), 6);
        // Its detached worker runs the library's code to its end.
        ASSERT_TRUE(WaitUntil([&] { return ThreadsInThisProcess() <= threadsBefore_; }, 5s));
        vireo_host::CloseLibrary(control);
        ASSERT_FALSE(LibraryIsLoaded(controlPath));
    };
    auto lateWorkerCycle = [&] {
        SimHoldSignalAnswers(1);
        vireo_host::LoadedLibrary library = Open();
        ASSERT_NE(library.handle, nullptr);
        ASSERT_EQ(Count(library), 1);
        vireo_host::CloseLibrary(library);
        ASSERT_TRUE(LibraryIsLoaded(library_.Path())) << "the worker holds it";
        SimHoldSignalAnswers(0);  // the worker ends after the host's FreeLibrary, and frees it
        ASSERT_TRUE(WaitUntil([this] { return WorkersEnded(); }, 10s)) << Remains();
    };
    LoadScenario(OneConnectedDevice());
    // One cycle of each first: what a first load of anything costs is not a per-cycle cost.
    controlCycle();
    lateWorkerCycle();

    // By type: Wine's own handles of other kinds come and go by a dozen over such a run.
    struct Counts {
        int threads = 0;
        int events = 0;
        int semaphores = 0;
    };
    auto now = [] {
        std::map<std::string, int> handles = vireo::test::HandlesInThisProcess();
        return Counts{handles["Thread"], handles["Event"], handles["Semaphore"]};
    };
    auto grown = [&](const Counts& before) {
        const Counts after = now();
        return Counts{after.threads - before.threads, after.events - before.events,
                      after.semaphores - before.semaphores};
    };
    const Counts controlBefore = now();
    for (int cycle = 0; cycle < kCycles && !HasFatalFailure(); ++cycle) {
        controlCycle();
    }
    const Counts control = grown(controlBefore);
    const Counts libraryBefore = now();
    for (int cycle = 0; cycle < kCycles && !HasFatalFailure(); ++cycle) {
        lateWorkerCycle();
    }
    const Counts library = grown(libraryBefore);
    // The host's thread calls and frees: its copy of the thread handle and its event, which the
    // runtime keeps for a thread it did not start, go with the library.
    const Counts ownBefore = now();
    for (int cycle = 0; cycle < kCycles && !HasFatalFailure(); ++cycle) {
        vireo_host::LoadedLibrary loaded = Open();
        ASSERT_EQ(Count(loaded), 1);
        ASSERT_TRUE(WaitUntil([this] { return ThreadsInThisProcess() <= threadsBefore_; }, 5s));
        vireo_host::CloseLibrary(loaded);
        ASSERT_FALSE(LibraryIsLoaded(library_.Path()));
    }
    const Counts own = grown(ownBefore);
    std::printf(
        "over %d cycles (threads, events, semaphores): control %d %d %d; library with "
        "late workers %d %d %d; library freed by its caller %d %d %d\n",
        kCycles, control.threads, control.events, control.semaphores, library.threads,
        library.events, library.semaphores, own.threads, own.events, own.semaphores);
    // The calling thread waits in every cycle, so the runtime keeps a copy of its handle once per
    // loaded copy; a late worker's own would be a second one per cycle. The control is printed
    // for comparison only: whether its caller ever waits depends on how fast its tasks end.
    EXPECT_LE(library.threads, kCycles + 2) << "a thread's handle left per late worker";
    EXPECT_LE(library.semaphores, control.semaphores + 2);
    EXPECT_LE(own.threads, 2) << "the calling thread's state is left behind at each unload";
}
#endif

TEST_F(LibraryUnload, LoadAfterAnUnloadByTheLastWorkerAnswersAsTheFirst) {
    // The driver answers only after the host has let go, so the worker lets go last.
    LoadScenario(OneConnectedDevice());
    SimHoldSignalAnswers(1);
    vireo_host::LoadedLibrary first = Open();
    ASSERT_NE(first.handle, nullptr);
    EXPECT_EQ(Count(first), 1);
    vireo_host::CloseLibrary(first);
    SimHoldSignalAnswers(0);
    ASSERT_TRUE(WaitUntil([this] { return WorkersEnded(); }, 5s)) << Remains();
    LoadScenario(OneConnectedDevice());

    vireo_host::LoadedLibrary second = Open();
    ASSERT_NE(second.handle, nullptr);
    EXPECT_EQ(Count(second), 1);

    vireo_char name[64] = {};
    vireo_char address[18] = {};
    bool paired = true;
    auto info = ExportOf<decltype(&GetDeviceInfo)>(second, "GetDeviceInfo");
    ASSERT_NE(info, nullptr);
    info(0, name, 64, address, 18, &paired);
    EXPECT_EQ(Ascii(name), "Headset");
    EXPECT_EQ(Ascii(address), kAddress);
    EXPECT_FALSE(paired);

    auto json = ExportOf<decltype(&GetDevicesJSON)>(second, "GetDevicesJSON");
    ASSERT_NE(json, nullptr);
    const std::string document = json();
    vireo::test::KeepForSchemaCheck(document);
    EXPECT_NE(document.find(kAddress), std::string::npos) << document;

    vireo_char maker[32] = {};
    auto manufacturer =
        ExportOf<decltype(&BLE_GetDeviceManufacturer)>(second, "BLE_GetDeviceManufacturer");
    ASSERT_NE(manufacturer, nullptr);
    EXPECT_TRUE(manufacturer(CallerText(kAddress).c_str(), maker, 32));
    EXPECT_EQ(Ascii(maker), "Samsung Electronics");

    // A new library scans anew; one that stayed mapped serves its cached list, since the whole
    // test runs well within the scan cache's lifetime (ScanSettings::cacheLifetime).
    EXPECT_EQ(SimCallCount("DeviceIoControl"), kUnloadDestroysState ? 1 : 0)
        << (kUnloadDestroysState ? "the new library did not probe the connected device once"
                                 : "the library that stayed mapped scanned again: is the scan "
                                   "cache's lifetime shorter than this test?");

    vireo_host::CloseLibrary(second);
    ASSERT_TRUE(WaitUntil([this] { return WorkersEnded(); }, 5s)) << Remains();
    ExpectProcessAsBefore();
}

}  // namespace
