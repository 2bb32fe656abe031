/*
 * Runs the signal probe against simulated radios whose answer byte, error or delay comes from a
 * JSON scenario, and checks where the returned value came from. Measured bytes are positive, while
 * the two fallback ranges are negative: -60 to -89 when the caller stops waiting, -40 to -89 when
 * the worker gets no usable byte. Tests of late answers hold the driver's reply, look at the
 * caller's result, then release the reply so that the worker can end.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "classic/classic_enumeration.h"
#include "classic/signal_probe.h"
#include "platform/sim/sim_control.h"
#include "records/simulated_signal.h"
#include "sim_session.h"

namespace vireo {
namespace {

using namespace std::chrono_literals;
using test::CallsOf;
using test::LoadScenario;

constexpr const char* kDevice = "00:1A:7D:0A:0B:0C";

// The number must spell the same address as kDevice, highest byte first, or the scenario's signal
// entry would not belong to this device.
BLUETOOTH_DEVICE_INFO Device() {
    BLUETOOTH_DEVICE_INFO device{};
    device.dwSize = sizeof(device);
    device.Address.ullLong = 0x001A7D0A0B0CULL;
    return device;
}

// `signal` is spliced in as raw JSON members: "byte": 50 becomes a second member beside "device"
// in the radio's single signal entry.
std::string Radio(const std::string& signal) {
    return R"({"signal": [{"device": ")" + std::string(kDevice) + R"(", )" + signal + "}]}";
}

// Long enough that an answer the driver gives at once is never late, however busy the machine.
constexpr auto kAnswerInTime = 60s;

using SignalProbe = test::SimulatedPlatformTest;

TEST(SimulatedSignal, RangesAreSixtyToEightyNineAndFortyToEightyNine) {
    EXPECT_EQ(kUnmeasuredSignal.strongest, -60);
    EXPECT_EQ(kUnmeasuredSignal.weakest(), -89);
    EXPECT_EQ(kProbeWorkerSignal.strongest, -40);
    EXPECT_EQ(kProbeWorkerSignal.weakest(), -89);
    // The draws are random, so one would prove little; 200 make a value outside the range likely
    // to show.
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(kUnmeasuredSignal.contains(DrawSignal(kUnmeasuredSignal, {})));
        EXPECT_TRUE(kProbeWorkerSignal.contains(DrawSignal(kProbeWorkerSignal, {})));
    }
}

// 196 is above 127: read as a signed byte it would be 196 - 256 = -60, which looks like a
// simulated value.
TEST_F(SignalProbe, MeasuredByteIsReadUnsigned) {
    LoadScenario(R"({"radios": [)" + Radio(R"("byte": 196)") + "]}");
    EXPECT_EQ(MeasureConnectedRssi(Device(), kAnswerInTime), 196);
}

TEST_F(SignalProbe, LastRadioWhoseRequestSucceedsDecides) {
    struct Case {
        std::string first, second;
        int expected;  // 0: the worker's own simulated value
    };
    // A failed request leaves the earlier answer alone (50, then error 31, gives 50), while a
    // later success replaces it (30, then 80, gives 80). A byte of 0 counts as a success too: it
    // wipes out the 50 and leads to the simulated value.
    const Case cases[] = {
        {R"("byte": 50)", R"("error": 31)", 50}, {R"("error": 31)", R"("byte": 70)", 70},
        {R"("byte": 30)", R"("byte": 80)", 80},  {R"("byte": 50)", R"("byte": 0)", 0},
        {R"("error": 1)", R"("error": 1)", 0},
    };
    for (const Case& c : cases) {
        LoadScenario(R"({"radios": [)" + Radio(c.first) + "," + Radio(c.second) + "]}");
        const std::int32_t rssi = ProbeSignalStrength(Device().Address);
        if (c.expected != 0) {
            EXPECT_EQ(rssi, c.expected) << c.first << " / " << c.second;
        } else {
            EXPECT_TRUE(kProbeWorkerSignal.contains(rssi)) << c.first << " / " << c.second;
        }
        // Checked after each case, so a handle leaked on an error path is pinned to its case.
        EXPECT_EQ(test::OpenHandles("radio"), 0);
    }
}

TEST_F(SignalProbe, NoRadioGivesTheWorkersSimulatedValue) {
    for (int i = 0; i < 20; ++i) {
        const std::int32_t rssi = ProbeSignalStrength(Device().Address);
        EXPECT_TRUE(kProbeWorkerSignal.contains(rssi)) << rssi;
    }
    // Without a radio there is nothing to ask, so the value must come about without any driver
    // request.
    EXPECT_TRUE(CallsOf("DeviceIoControl").empty());
}

TEST_F(SignalProbe, SendsTheAddressAsLittleEndianInSixteenBytes) {
    LoadScenario(R"({"radios": [)" + Radio(R"("byte": 1)") + "]}");
    MeasureConnectedRssi(Device());
    const auto requests = CallsOf("DeviceIoControl");
    // An assertion that stops the test, because requests[0] is read next.
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request["controlCode"], 0x0041109C);
    EXPECT_EQ(request["inBufferSize"], 16);
    EXPECT_EQ(request["outBufferSize"], 4);
    // Output buffer and byte count must be zero before the request, so that stale memory cannot
    // pass for an answer.
    EXPECT_EQ(request["outputBefore"], 0);
    EXPECT_EQ(request["bytesReturnedBefore"], 0);
    EXPECT_EQ(request["overlapped"], false);
    const std::vector<int> input = request["input"];
    // The lowest byte of 0x001A7D0A0B0C goes first, so 0C leads and 00 is sixth; ten zero bytes
    // fill the rest of the 16.
    EXPECT_EQ(input,
              (std::vector<int>{0x0C, 0x0B, 0x0A, 0x7D, 0x1A, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SignalProbe, AnswerWithinTheWaitIsUsed) {
    LoadScenario(R"({"radios": [)" + Radio(R"("byte": 77, "delayMs": 40)") + "]}");
    EXPECT_EQ(MeasureConnectedRssi(Device(), kAnswerInTime), 77);
}

TEST_F(SignalProbe, LateAnswerGivesTheCallersSimulatedValueAfterTheFixedWait) {
    LoadScenario(R"({"radios": [)" + Radio(R"("byte": 77)") + "]}");
    SimHoldSignalAnswers(1);
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t rssi = MeasureConnectedRssi(Device());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(kUnmeasuredSignal.contains(rssi)) << rssi;
    // Only a lower bound is checked, since a busy machine may take longer than the default wait.
    EXPECT_GE(waited, 500ms);
    EXPECT_EQ(RunningProbeWorkers(), 1) << "the caller returned without waiting for the worker";
    // The release has to come before the wait below, which would otherwise run into its timeout
    // with the worker still held.
    SimHoldSignalAnswers(0);
    EXPECT_TRUE(test::WaitForProbeWorkers()) << "the worker ends by itself";
}

TEST_F(SignalProbe, LateValuesComeFromTheCallersRange) {
    // Every answer is held back, so every value is the caller's; the worker's wider range would
    // show within these draws with near certainty if the wrong fallback were used.
    LoadScenario(R"({"radios": [)" + Radio(R"("byte": 5)") + "]}");
    SimHoldSignalAnswers(1);
    for (int i = 0; i < 60; ++i) {
        // A wait of zero gives up at once, so 60 draws stay quick. Values from -40 to -59 would
        // betray the worker's range.
        const std::int32_t rssi = MeasureConnectedRssi(Device(), 0ns);
        EXPECT_TRUE(kUnmeasuredSignal.contains(rssi)) << rssi;
    }
    SimHoldSignalAnswers(0);
}

TEST_F(SignalProbe, WorkerOutlivingTheWholeDiscoveryIsHarmless) {
    LoadScenario(R"({"radios": [{"known": [{"address": "00:1A:7D:0A:0B:0C", "connected": 1}],
        "signal": [{"device": "00:1A:7D:0A:0B:0C", "byte": 9}]}]})");
    SimHoldSignalAnswers(1);
    {
        // The map lives in this inner scope so that it is destroyed while the worker is still
        // held; the worker then finishes with the discovery's results already gone.
        DeviceMap devices;
        testing::internal::CaptureStderr();
        ScanClassicDevices(devices, 10ms);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_TRUE(kUnmeasuredSignal.contains(devices.begin()->second.rssi));
        EXPECT_EQ(RunningProbeWorkers(), 1) << "the worker is still at the driver";
    }
    SimHoldSignalAnswers(0);
    EXPECT_TRUE(test::WaitForProbeWorkers());
    EXPECT_EQ(CallsOf("DeviceIoControl").size(), 1u);
}

}  // namespace
}  // namespace vireo
