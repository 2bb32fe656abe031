/*
 * Runs ScanClassicDevices against simulated radios and checks what it leaves behind: the device
 * map, the lines on standard error and the platform calls it made. A scenario in JSON has to be
 * loaded first, since it decides which radios, devices and error codes the simulated calls return.
 * Scan() then runs one scan and collects the map and the lines, while CallsOf and SimCallCount
 * read the simulation's call log afterwards. The order of lines and calls is part of what is
 * tested, as is the rule that the first sighting of an address wins.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "classic/classic_enumeration.h"
#include "console_texts.h"
#include "platform/sim/sim_control.h"
#include "records/simulated_signal.h"
#include "sim_session.h"

namespace vireo {
namespace {

using test::CallsOf;
using test::LoadScenario;
using test::SplitLines;
using test::Utf8;

using test::kInquirySearchFailed;
using test::kKnownSearchFailed;
using test::kNoRadio;
using test::kRadioCountAfter;
using test::kRadioCountBefore;
using test::kRadioFound;

// Long enough that the driver's immediate answers are never late, however busy the machine.
constexpr auto kAnswerInTime = std::chrono::seconds(60);

// What one scan produced: the records by address, and its standard error split into lines in the
// order they were written.
struct ScanResult {
    DeviceMap devices;
    std::vector<std::string> lines;
};

// Standard error is captured around the scan alone, so `lines` holds nothing from loading the
// scenario. The generous time limit keeps measured signal values from depending on the machine's
// load.
ScanResult Scan() {
    ScanResult result;
    testing::internal::CaptureStderr();
    ScanClassicDevices(result.devices, kAnswerInTime);
    result.lines = SplitLines(testing::internal::GetCapturedStderr());
    return result;
}

using ClassicEnumeration = test::SimulatedPlatformTest;

TEST_F(ClassicEnumeration, NoRadioWritesOneLineWithThePlatformsCode) {
    // Three ways to get no radio: none in the scenario, which yields 259; an error code set for
    // the search; and a fault on the first call although a radio exists. In each case the message
    // with the code is the only line, with no radio count after it.
    for (const auto& [scenario, code] : std::vector<std::pair<std::string, std::string>>{
             {R"({})", "259"},
             {R"({"radioSearchError": 1167})", "1167"},
             {R"({"radios": [{}], "faults": [{"call": "BluetoothFindFirstRadio", "error": 5}]})",
              "5"}}) {
        LoadScenario(scenario);
        const ScanResult result = Scan();
        EXPECT_EQ(result.lines, std::vector<std::string>{kNoRadio + code}) << scenario;
        EXPECT_TRUE(result.devices.empty());
    }
}

TEST_F(ClassicEnumeration, RadioWithoutDevicesReportsBothSearchesAndCountsTheRadio) {
    LoadScenario(R"({"radios": [{}]})");
    const ScanResult result = Scan();
    // A search that finds nothing is reported like a failed one, with its code, and the radio
    // still counts.
    const std::vector<std::string> expected = {kRadioFound + "1", kKnownSearchFailed + "259",
                                               kInquirySearchFailed + "259",
                                               kRadioCountBefore + "1" + kRadioCountAfter};
    EXPECT_EQ(result.lines, expected);
    EXPECT_TRUE(result.devices.empty());
}

#if defined(__GLIBC__)
// Each line as it reaches standard error, with the number of radio searches closed by then.
struct LinesAtCloses {
    // Text received since the last newline, kept until the rest of its line arrives.
    std::string pending;
    std::vector<std::pair<std::string, int>> lines;
};

// Write callback of the stream that replaces standard error. Text may arrive in pieces that do not
// end at a newline: after "ab\ncd" the line "ab" is recorded and "cd" waits in `pending`.
ssize_t RecordLine(void* cookie, const char* bytes, size_t size) {
    auto& seen = *static_cast<LinesAtCloses*>(cookie);
    seen.pending.append(bytes, size);
    for (std::size_t end; (end = seen.pending.find('\n')) != std::string::npos;) {
        // The close count is read at the moment the line arrives, which is what ties the line to a
        // point in the order of platform calls.
        seen.lines.emplace_back(seen.pending.substr(0, end),
                                SimCallCount("BluetoothFindRadioClose"));
        seen.pending.erase(0, end + 1);
    }
    // Reporting the full size tells the stream that everything was taken; a smaller number would
    // count as a write error.
    return static_cast<ssize_t>(size);
}

// The count line belongs to the radio search: it is written before the search is closed.
TEST_F(ClassicEnumeration, WritesTheRadioCountBeforeClosingTheRadioSearch) {
    LoadScenario(R"({"radios": [{}, {}]})");
    // Declared before the stream that writes into it, and it has to outlive that stream, because
    // closing can still deliver buffered text.
    LinesAtCloses seen;
    // Kept so that the tests after this one get the real stream back.
    std::FILE* const standardError = stderr;
    stderr = fopencookie(&seen, "w", {nullptr, &RecordLine, nullptr, nullptr});
    ASSERT_NE(stderr, nullptr);
    DeviceMap devices;
    ScanClassicDevices(devices);
    // Closing flushes what is still buffered into RecordLine, so it comes before `seen` is
    // examined. Text delivered only here would be recorded with a close count of 1, not 0.
    std::fclose(stderr);
    stderr = standardError;
    ASSERT_FALSE(seen.lines.empty());
    // The 0 means that no radio search had been closed when the count line arrived; the next check
    // shows that the close did follow.
    EXPECT_EQ(seen.lines.back(), std::make_pair(kRadioCountBefore + "2" + kRadioCountAfter, 0));
    EXPECT_EQ(SimCallCount("BluetoothFindRadioClose"), 1);
}
#endif

TEST_F(ClassicEnumeration, FailedKnownSearchStillRunsTheInquiryOnEveryRadio) {
    // One radio fails only its known search, one only its inquiry and one both, so a failure of
    // either kind is seen not to stop the other search or the radios after it.
    LoadScenario(R"({"radios": [
        {"known": {"error": 5}, "inquiry": [{"address": "00:00:00:00:00:0A"}]},
        {"known": [{"address": "00:00:00:00:00:0B"}], "inquiry": {"error": 1168}},
        {"known": {"error": 6}, "inquiry": {"error": 1167}}]})");
    const ScanResult result = Scan();
    const std::vector<std::string> expected = {kRadioFound + "1",
                                               kKnownSearchFailed + "5",
                                               kRadioFound + "2",
                                               kInquirySearchFailed + "1168",
                                               kRadioFound + "3",
                                               kKnownSearchFailed + "6",
                                               kInquirySearchFailed + "1167",
                                               kRadioCountBefore + "3" + kRadioCountAfter};
    // A successful search writes no line of its own: the first radio has only its known-search
    // failure, the second only its inquiry failure.
    EXPECT_EQ(result.lines, expected);
    EXPECT_EQ(result.devices.size(), 2u);
    EXPECT_TRUE(result.devices.contains(u"00:00:00:00:00:0A"));
    EXPECT_TRUE(result.devices.contains(u"00:00:00:00:00:0B"));

    const auto searches = CallsOf("BluetoothFindFirstDevice");
    ASSERT_EQ(searches.size(), 6u);
    // Three radios with two searches each give six calls. Call 3, for example, belongs to radio 3
    // / 2 = 1 and is an inquiry, as 3 % 2 = 1. The log numbers radios from 0, the printed lines
    // from 1.
    for (std::size_t i = 0; i < searches.size(); ++i) {
        EXPECT_EQ(searches[i]["radio"], i / 2);
        EXPECT_EQ(searches[i]["fIssueInquiry"], i % 2) << "known search first, then inquiry";
    }
}

TEST_F(ClassicEnumeration, PassesTheSearchStructuresThePlatformExpects) {
    LoadScenario(R"({"radios": [{"known": [{"address": "00:00:00:00:00:01"}]}]})");
    Scan();
    const auto searches = CallsOf("BluetoothFindFirstDevice");
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(searches[0]["infoZeroOutsideSize"], true)
        << "the device information starts zero-filled; later searches reuse it as it is";
    for (const auto& search : searches) {
        EXPECT_EQ(search["zeroOutsideSetFields"], true) << "padding included";
        // The size of the search structure in a 64-bit layout: a DWORD, five BOOLs and one byte
        // make 25 bytes, padded to 32 so that the 8-byte radio handle is aligned, 40 in all.
        EXPECT_EQ(search["dwSize"], 40);
        EXPECT_EQ(search["infoSize"], 560);
        EXPECT_EQ(search["fReturnAuthenticated"], 1);
        EXPECT_EQ(search["fReturnRemembered"], 1);
        EXPECT_EQ(search["fReturnUnknown"], 1);
        EXPECT_EQ(search["fReturnConnected"], 1);
        EXPECT_EQ(search["cTimeoutMultiplier"], 4);
    }
    EXPECT_EQ(CallsOf("BluetoothFindFirstRadio").at(0)["dwSize"], 4);
    EXPECT_EQ(CallsOf("BluetoothFindRadioClose").size(), 1u);
    // The inquiry finds nothing here and so yields no search handle; only the known search has one
    // to close.
    EXPECT_EQ(CallsOf("BluetoothFindDeviceClose").size(), 1u) << "one search succeeded";
}

TEST_F(ClassicEnumeration, BuildsEveryFieldFromTheDeviceInformation) {
    LoadScenario(R"({"radios": [{"known": [
        {"address": "00:1A:7D:0A:0B:0C", "name": "Kopfhörer 耳机", "classOfDevice": "0x240404",
         "authenticated": 1, "remembered": 1}]}]})");
    const ScanResult result = Scan();
    ASSERT_EQ(result.devices.size(), 1u);
    const auto& [key, record] = *result.devices.begin();
    EXPECT_EQ(Utf8(key), "00:1A:7D:0A:0B:0C");
    // The key repeats the record's own address, so the two must agree.
    EXPECT_EQ(record.address, key);
    EXPECT_EQ(Utf8(record.name), "Kopfhörer 耳机");
    EXPECT_TRUE(record.paired);
    EXPECT_FALSE(record.connected);
    EXPECT_TRUE(record.remembered);
    EXPECT_EQ(record.classOfDevice, 0x240404u);
    // The major device class sits in bits 8 to 12 of the class value: 0x240404 shifted right by 8
    // and masked with 0x1F is 4, the audio and video class.
    EXPECT_EQ(Utf8(record.deviceType), "Audio");
    // Without a probe there is no measured value, so the record gets one from the range set aside
    // for unmeasured signals, and the test can only check the range.
    EXPECT_TRUE(kUnmeasuredSignal.contains(record.rssi)) << record.rssi;
    // The scan leaves the maker open, even for an address that BLE_GetDeviceManufacturer can name.
    EXPECT_EQ(Utf8(record.manufacturer), "Unknown");
    EXPECT_TRUE(CallsOf("DeviceIoControl").empty())
        << "a device that is not connected is not probed";
}

TEST_F(ClassicEnumeration, FlagsCountOnlyWhenThePlatformSaysExactlyOne) {
    // The first three members are the raw flags given to the platform; those after them, two with
    // a trailing underscore, are what the record should say.
    struct Case {
        int authenticated, remembered, connected;
        bool paired, remembered_, connected_;
    };
    // A device is paired when `authenticated` or `remembered` is exactly 1, so {0, 1, 0} is paired
    // without being authenticated. A 2 is nonzero but counts as unset: {2, 0, 0} and {0, 2, 0}
    // yield three false values.
    const Case cases[] = {
        {0, 1, 0, true, true, false},   {1, 0, 0, true, false, false},
        {0, 0, 0, false, false, false}, {2, 0, 0, false, false, false},
        {0, 2, 0, false, false, false}, {1, 1, 1, true, true, true},
    };
    std::string devices;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The case number becomes the last digit of the address, so case 0 is 00:00:00:00:00:01.
        // One digit is enough for nine cases at most.
        devices += std::string(i ? "," : "") + R"({"address": "00:00:00:00:00:0)" +
                   std::to_string(i + 1) + R"(", "authenticated": )" +
                   std::to_string(cases[i].authenticated) + R"(, "remembered": )" +
                   std::to_string(cases[i].remembered) + R"(, "connected": )" +
                   std::to_string(cases[i].connected) + "}";
    }
    LoadScenario(R"({"radios": [{"known": [)" + devices + "]}]}");
    const ScanResult result = Scan();
    ASSERT_EQ(result.devices.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Looks the record up by the address built above, since the map's order need not match
        // that of the cases. `at` throws if the device is absent.
        const auto& record =
            result.devices.at(u"00:00:00:00:00:0" + std::u16string(1, u'1' + char16_t(i)));
        EXPECT_EQ(record.paired, cases[i].paired) << "case " << i;
        EXPECT_EQ(record.remembered, cases[i].remembered_) << "case " << i;
        EXPECT_EQ(record.connected, cases[i].connected_) << "case " << i;
    }
}

TEST_F(ClassicEnumeration, FirstSightingStandsAcrossSearchesAndRadiosWithOneProbe) {
    LoadScenario(R"({"radios": [
        {"known": [{"address": "00:00:00:00:00:01", "name": "known", "remembered": 1,
                    "connected": 1}],
         "inquiry": [{"address": "00:00:00:00:00:01", "name": "inquiry", "connected": 1},
                     {"address": "00:00:00:00:00:02", "name": "first radio"}],
         "signal": [{"device": "00:00:00:00:00:01", "byte": 42}]},
        {"known": [{"address": "00:00:00:00:00:02", "name": "second radio",
                    "authenticated": 1}],
         "inquiry": [{"address": "00:00:00:00:00:01", "name": "again", "connected": 1}]}]})");
    const ScanResult result = Scan();
    ASSERT_EQ(result.devices.size(), 2u);
    // Device 01 turns up in three searches. The name "known" and the remembered flag come from the
    // first of them, and the later sightings, which lack that flag, do not clear it.
    const auto& remembered = result.devices.at(u"00:00:00:00:00:01");
    EXPECT_EQ(Utf8(remembered.name), "known");
    EXPECT_TRUE(remembered.remembered);
    // The 42 is the signal byte that the first radio's scenario gives for this device.
    EXPECT_EQ(remembered.rssi, 42);
    const auto& seenTwice = result.devices.at(u"00:00:00:00:00:02");
    EXPECT_EQ(Utf8(seenTwice.name), "first radio");
    // The second radio reports this device as authenticated, but a later sighting adds nothing to
    // the record, so it stays unpaired.
    EXPECT_FALSE(seenTwice.paired);
    // One probe: the worker asks each of the two radios once.
    EXPECT_EQ(CallsOf("DeviceIoControl").size(), 2u);
}

TEST_F(ClassicEnumeration, DeviceWithoutAddressIsSkippedAndNeverProbed) {
    // The device with the zero address is marked connected, so it would be probed if it were not
    // skipped first.
    LoadScenario(R"({"radios": [{"known": [
        {"address": "00:00:00:00:00:00", "name": "zero", "connected": 1, "remembered": 1},
        {"address": "00:00:00:00:00:07", "name": "real"}]}]})");
    const ScanResult result = Scan();
    ASSERT_EQ(result.devices.size(), 1u);
    EXPECT_TRUE(result.devices.contains(u"00:00:00:00:00:07"));
    // A probe runs on a worker, so the log is read only once the workers are done; a late call
    // could otherwise be missed.
    EXPECT_TRUE(test::WaitForProbeWorkers());
    EXPECT_TRUE(CallsOf("DeviceIoControl").empty());
}

TEST_F(ClassicEnumeration, EveryHandleIsClosedWhenSearchesEndEarly) {
    // Ending a search or the radio loop through a failed "next" call must still close it.
    LoadScenario(R"({"radios": [
        {"known": [{"address": "00:00:00:00:00:01"}, {"address": "00:00:00:00:00:02"}]},
        {"known": [{"address": "00:00:00:00:00:03"}]}],
        "faults": [{"call": "BluetoothFindNextDevice", "occurrence": 1, "error": 5},
                   {"call": "BluetoothFindNextRadio", "occurrence": 1, "error": 5}]})");
    const ScanResult result = Scan();
    // Only device 01 is kept: the failed next call loses 02, and 03 belongs to a radio that the
    // scan never reaches.
    EXPECT_EQ(result.devices.size(), 1u) << "the failed next call ends the first search";
    EXPECT_EQ(result.lines.back(), kRadioCountBefore + "1" + kRadioCountAfter);
    // One radio was opened, because the call for the next one failed, so exactly one radio handle
    // has to be closed.
    EXPECT_EQ(CallsOf("CloseHandle").size(), 1u);
}

}  // namespace
}  // namespace vireo
