// No exception crosses an export: wherever memory runs out on the caller's thread, each export
// returns, with its full answer or with its answer for an empty list.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <system_error>

#include "allocation_failure.h"
#include "boundary/c_boundary.h"
#include "console_texts.h"
#include "inventory/scan_coordinator.h"
#include "platform/wide_text.h"
#include "schema_check.h"
#include "sim_session.h"
#include "vireo.h"

namespace vireo {
namespace {

// Both forms of the guard are covered: with a failure value in front it returns the body's value
// or, after a throw, that failure value; with a body alone it only swallows what was thrown.
TEST(CBoundary, GivesTheBodysAnswerOrTheFailureAnswerForAnythingThrown) {
    EXPECT_EQ(AtCBoundary(-1, [] { return 7; }), 7);
    EXPECT_EQ(AtCBoundary(-1, []() -> int { throw std::bad_alloc(); }), -1);
    EXPECT_EQ(AtCBoundary(-1,
                          []() -> int {
                              throw std::system_error(
                                  std::make_error_code(std::errc::resource_unavailable_try_again));
                          }),
              -1);
    // An int does not derive from std::exception, so a guard that caught only that base would let
    // this one through.
    EXPECT_EQ(AtCBoundary(-1, []() -> int { throw 42; }), -1) << "not only standard exceptions";
    int done = 0;
    AtCBoundary([&done] {
        done = 1;
        throw std::runtime_error("late");
    });
    EXPECT_EQ(done, 1) << "what the body did before it failed stays done";
}

// The expected answers below come from this scenario: one device, paired because `authenticated`
// is 1, and one adapter. That makes a device count of 1 but two entries in the devices document.
const char* const kOneRadio = R"({"radios": [{"address": "00:1A:7D:DA:71:13", "name": "Radio",
    "known": [{"address": "00:1F:20:3C:4D:5E", "name": "Keyboard", "authenticated": 1}]}]})";

std::u16string Text(const vireo_char* text) {
    return TextFromCaller(text);
}

// A caller's text in the platform's wide characters.
std::basic_string<vireo_char> Caller(std::u16string_view text) {
    return ToCallerText(text);
}

// Calls `call` with the 1st, 2nd, 3rd... allocation on this thread failing, until a run needs
// no more allocations than it was allowed; `check` sees the outcome of each run.
void WithEachAllocationFailing(const std::function<void()>& call,
                               const std::function<void(int step)>& check) {
    // Step 0 fails the first allocation, step 1 the second, and so on. A call that makes three
    // allocations runs four times, and step 3 is the first to finish unharmed. `check` sees that
    // run too, so afterwards the caller's variables hold the full answer.
    for (int step = 0;; ++step) {
        // Each run must scan afresh; a scan kept from the run before would spare the very
        // allocations that are to fail.
        ForgetScanCache();
        test::FailAllocationAfter(step);
        call();
        // Disarmed before `check` runs, because the assertions and their messages allocate memory
        // themselves.
        const bool failed = test::StopFailingAllocations();
        check(step);
        // A fatal assertion returns from this helper only; the test that called it goes on with
        // its next statement.
        ASSERT_TRUE(test::WaitForProbeWorkers());
        if (!failed) {
            break;
        }
        ASSERT_LT(step, 20000) << "the export never ran to its end";
    }
}

using CBoundaryExports = test::ExportTest;

TEST_F(CBoundaryExports, DeviceQueriesAnswerAsForAnEmptyListWhenMemoryRunsOut) {
    test::LoadScenario(kOneRadio);
    testing::internal::CaptureStderr();
    // Neither accepted answer is -1, so a count that was never assigned shows up as a failure.
    int count = -1;
    WithEachAllocationFailing(
        [&count] { count = GetDeviceCount(); },
        [&count](int step) { EXPECT_TRUE(count == 0 || count == 1) << step << ": " << count; });
    // The loop also accepts 0, so only this line demands the real count, taken from the last run.
    EXPECT_EQ(count, 1);

    vireo_char name[32] = {u'x', 0};
    vireo_char address[32] = {u'x', 0};
    bool paired = false;
    WithEachAllocationFailing(
        [&] {
            // The markers are set again for each run; otherwise the texts of an earlier successful
            // run would pass for this run's answer. Failing is already armed here, but these
            // assignments allocate nothing.
            name[0] = u'x';
            address[0] = u'x';
            name[1] = address[1] = 0;
            paired = false;
            GetDeviceInfo(0, name, 32, address, 32, &paired);
        },
        [&](int step) {
            // All or nothing: a written name beside an address that is still "x" matches neither
            // condition and fails.
            const bool untouched = Text(name) == u"x" && Text(address) == u"x" && !paired;
            const bool whole =
                Text(name) == u"Keyboard" && Text(address) == u"00:1F:20:3C:4D:5E" && paired;
            EXPECT_TRUE(untouched || whole) << "after failing allocation " << step;
        });
    EXPECT_EQ(Text(name), u"Keyboard");

    const char* document = nullptr;
    WithEachAllocationFailing([&document] { document = GetDevicesJSON(); },
                              [&document](int step) {
                                  ASSERT_NE(document, nullptr) << step;
                                  // With `false` as its third argument the parser returns a
                                  // discarded value for broken text and does not throw, so the
                                  // next assertion can print the document.
                                  const auto parsed =
                                      nlohmann::json::parse(document, nullptr, false);
                                  ASSERT_TRUE(parsed.is_array()) << step << ": " << document;
                                  EXPECT_LE(parsed.size(), 2u) << step;
                              });
    EXPECT_EQ(nlohmann::json::parse(document).size(), 2u) << "the device and the adapter";
    testing::internal::GetCapturedStderr();
}

// The report is a whole document whatever allocation fails, in the scan or in the report itself;
// with memory enough it tells of the one device.
TEST_F(CBoundaryExports, ScanReportIsAWholeDocumentWhenMemoryRunsOut) {
    test::LoadScenario(kOneRadio);
    testing::internal::CaptureStderr();
    const char* report = nullptr;
    WithEachAllocationFailing(
        [&report] {
            // Both calls share one allocation count, so the failure point moves from the scan into
            // the report as `step` grows.
            GetDeviceCount();
            report = GetScanReportJSON();
        },
        [&report](int step) {
            ASSERT_NE(report, nullptr) << step;
            test::KeepForSchemaCheck(report);
            const auto parsed = nlohmann::json::parse(report, nullptr, false);
            ASSERT_TRUE(parsed.is_object()) << step << ": " << report;
            EXPECT_TRUE(parsed.contains("answer")) << step << ": " << report;
        });
    const auto parsed = nlohmann::json::parse(report);
    EXPECT_EQ(parsed["answer"], "full") << report;
    EXPECT_EQ(parsed["deviceCount"], 1) << report;
    testing::internal::GetCapturedStderr();
}

TEST_F(CBoundaryExports, ConsoleExportsReturnWhenMemoryRunsOut) {
    test::LoadScenario(kOneRadio);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool connected = false;
    const auto address = Caller(u"00:1F:20:3C:4D:5E");
    // Nothing is returned to check; the run passes if the call comes back without an exception.
    WithEachAllocationFailing([] { SearchBluetoothDevices(); }, [](int) {});
    // Unlike the queries, this export has to report success at every step, even when an allocation
    // failed.
    WithEachAllocationFailing([&] { connected = ConnectDevice(address.c_str()); },
                              [&connected](int step) { EXPECT_TRUE(connected) << step; });
    testing::internal::GetCapturedStderr();
    // The captured text holds the output of all runs, so finding the line shows that at least one
    // of them printed it.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(test::ListingLine("Keyboard", "00:1F:20:3C:4D:5E", true)), std::string::npos)
        << "the run with memory enough lists the device";
}

TEST_F(CBoundaryExports, AddressQueriesAnswerAsForBadInputWhenMemoryRunsOut) {
    // Made before any allocation may fail: only the exports' own allocations are to fail.
    const auto address = Caller(u"00:1A:7D:0A:0B:0C");
    const auto service = Caller(u"1800");
    vireo_char maker[32] = {};
    bool found = false;
    WithEachAllocationFailing(
        [&] {
            BLE_ClearDeviceCache();
            // `false` is accepted while memory is short, but `true` has to come with the complete
            // maker name.
            found = BLE_GetDeviceManufacturer(address.c_str(), maker, 32);
        },
        [&](int step) { EXPECT_TRUE(!found || Text(maker) == u"Samsung Electronics") << step; });
    EXPECT_TRUE(found);
    bool offered = false;
    // The outcome of single steps is left open, since `false` is a legitimate answer there; the
    // last run has to find the service.
    WithEachAllocationFailing(
        [&] { offered = BLE_CheckDeviceService(address.c_str(), service.c_str()); }, [](int) {});
    EXPECT_TRUE(offered);
    bool cleared = false;
    WithEachAllocationFailing([&cleared] { cleared = BLE_ClearDeviceCache(); },
                              [&cleared](int step) { EXPECT_TRUE(cleared) << step; });
}

}  // namespace
}  // namespace vireo
