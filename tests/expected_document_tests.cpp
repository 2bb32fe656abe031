// A scenario that names a seed fixes every signal the library draws, so its JSON document is one
// expected text: tests/expected/ holds it, and the bindings' tests compare the same file.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "inventory/scan_coordinator.h"
#include "sim_session.h"
#include "vireo.h"

namespace vireo {
namespace {

std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << "cannot read " << path;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

struct ExpectedDocument {
    const char* scenario;  // below the source tree
    const char* document;  // below tests/expected
};

constexpr ExpectedDocument kExpectedDocuments[] = {
    {"bindings/testdata/unicode.json", "unicode.json"},
};

class ExpectedDocuments : public test::SimulatedPlatformTest {
  protected:
    void SetUp() override {
        test::SimulatedPlatformTest::SetUp();
#ifdef _WIN32
        GTEST_SKIP() << "the Windows library draws its signals from the C runtime, as under "
                        "Windows: a scenario's seed does not reach it";
#endif
    }
};

// Every scan of the scenario gives the same text, byte for byte: also one made after the scan
// cache is forgotten, whose signals are drawn again.
TEST_F(ExpectedDocuments, EachScenarioGivesItsDocumentByteForByteInEveryScan) {
    for (const ExpectedDocument& expected : kExpectedDocuments) {
        SCOPED_TRACE(expected.scenario);
        test::LoadScenario(FileText(std::string(VIREO_SOURCE_TREE "/") + expected.scenario));
        ForgetScanCache();
        const std::string wanted =
            FileText(std::string(VIREO_SOURCE_TREE "/tests/expected/") + expected.document);
        EXPECT_EQ(GetDevicesJSON(), wanted);
        const std::size_t scans = test::CallsOf("BluetoothFindFirstDevice").size();
        ForgetScanCache();
        EXPECT_EQ(GetDevicesJSON(), wanted) << "a second scan drew other signals";
        EXPECT_GT(test::CallsOf("BluetoothFindFirstDevice").size(), scans) << "no second scan";
    }
}

// Draws that belong to no device (a battery level) follow one sequence from the scenario's load:
// the same after each load, and still a spread of values.
TEST_F(ExpectedDocuments, DrawsForNoDeviceFollowTheSeedsSequenceFromEachLoad) {
    const auto levels = [] {
        test::LoadScenario(R"({"seed": 7})");
        std::vector<std::int32_t> drawn;
        for (int i = 0; i < 50; ++i) {
            drawn.push_back(BLE_GetDeviceBatteryLevel(VIREO_TEXT("00:1A:7D:0A:0B:0C")));
        }
        return drawn;
    };
    const std::vector<std::int32_t> first = levels();
    EXPECT_EQ(levels(), first);
    EXPECT_GT(std::set<std::int32_t>(first.begin(), first.end()).size(), 10u);
    for (const std::int32_t level : first) {
        EXPECT_TRUE(level >= 1 && level <= 100) << level;
    }
}

}  // namespace
}  // namespace vireo
