// A bus that does not answer: each export ends within one search deadline, with ERROR_TIMEOUT in
// its lines, and the document's adapter walk after such a scan does not wait a second time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bluez_test_fixture.h"
#include "classic/classic_messages.h"
#include "interfaces/interface_messages.h"
#include "platform/bluez/bluez_objects.h"
#include "vireo.h"

namespace vireo::test {
namespace {

using Clock = std::chrono::steady_clock;

// What the mock is made to wait is 40 s; every answer must come after one deadline and well
// before a second.
constexpr auto kStall = 40.0;
constexpr auto kBound = bluez::kSearchDeadline + std::chrono::milliseconds(750);
const std::string kTimeout = std::to_string(1460);

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

template <typename Call>
Clock::duration Timed(Call call) {
    const auto started = Clock::now();
    call();
    return Clock::now() - started;
}

// The count and the document over a bus where nothing answers at all: both discoveries fail
// with 1460 after one deadline, and so does the document.
void ExpectBothDiscoveriesTimeOut() {
    int count = -1;
    testing::internal::CaptureStderr();
    const Clock::duration counting = Timed([&] { count = GetDeviceCount(); });
    const std::vector<std::string> lines = SplitLines(testing::internal::GetCapturedStderr());
    EXPECT_EQ(count, 0);
    EXPECT_GE(counting, bluez::kSearchDeadline);
    EXPECT_LT(counting, kBound);
    EXPECT_TRUE(Has(lines, classic_messages::kNoRadio + kTimeout));
    EXPECT_TRUE(Has(lines, interface_messages::kClassOpenFailed + kTimeout));

    // A document on its own: its scan waits one deadline, its adapter walk none.
    bluez::ForgetStuckBus();
    nlohmann::json document;
    testing::internal::CaptureStderr();
    const Clock::duration documenting = Timed([&] { document = DevicesDocument(); });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(document, nlohmann::json::array());
    EXPECT_GE(documenting, bluez::kSearchDeadline);
    EXPECT_LT(documenting, kBound);
}

TEST_F(BluezTest, GetManagedObjectsThatTakesFortySecondsEndsEachExportAfterOneDeadline) {
    StartMock();
    mock_->AddAdapter("hci0", "vireo-test");
    mock_->Stall("GetManagedObjects", kStall);
    ExpectBothDiscoveriesTimeOut();
}

TEST_F(BluezTest, SocketThatAcceptsAndNeverSpeaksEndsEachExportAfterOneDeadline) {
    SilentBus silent;
    ExpectBothDiscoveriesTimeOut();
}

TEST_F(BluezTest, StartDiscoveryThatTakesFortySecondsFailsTheInquiryAfterOneDeadline) {
    StartMock();
    mock_->AddAdapter("hci0", "vireo-test");
    MockDevice keyboard;
    keyboard.address = "00:1A:7D:0A:0B:0C";
    keyboard.alias = "Keyboard";
    keyboard.classOfDevice = 0x002540;
    keyboard.paired = true;
    mock_->AddDevice(keyboard);
    mock_->Stall("StartDiscovery", kStall);
    int count = -1;
    testing::internal::CaptureStderr();
    const Clock::duration counting = Timed([&] { count = GetDeviceCount(); });
    const std::vector<std::string> lines = SplitLines(testing::internal::GetCapturedStderr());
    EXPECT_EQ(count, 1) << "the known devices are still listed";
    EXPECT_GE(counting, bluez::kSearchDeadline);
    EXPECT_LT(counting, kBound);
    EXPECT_TRUE(Has(lines, classic_messages::kInquirySearchFailed + kTimeout));
    EXPECT_TRUE(InquiriesRun().empty()) << "waited for an inquiry that never started";

    // Served from the cache; the adapter walk does not wait on the stuck bus again.
    nlohmann::json document;
    testing::internal::CaptureStderr();
    const Clock::duration documenting = Timed([&] { document = DevicesDocument(); });
    testing::internal::GetCapturedStderr();
    EXPECT_LT(documenting, bluez::kSearchDeadline);
    ASSERT_EQ(document.size(), 1u);
    EXPECT_EQ(document[0].at("address"), "00:1A:7D:0A:0B:0C");
}

}  // namespace
}  // namespace vireo::test
