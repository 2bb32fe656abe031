// What every BlueZ backend test shares: a fresh mocked bluetoothd, an inquiry that waits on the
// test's gate instead of the clock, and the check that every handle was closed.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mock_bluez.h"
#include "text_lines.h"

namespace vireo::test {

// The inquiries the backend ran: for each, the adapter and the time it would have waited. A test
// may hand in what happens while the adapter discovers (it runs on the scan's thread, between
// StartDiscovery and StopDiscovery); the wait then ends when that is done.
struct Inquiry {
    std::string adapterPath;
    std::chrono::nanoseconds wait;
};
std::vector<Inquiry> InquiriesRun();
void WhileDiscovering(std::function<void(const std::string& adapterPath)> action);

class BluezTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the mock (by SetUp, unless a test wants another kind of bus first).
    void StartMock(MockBluez::Bus bus = MockBluez::Bus::WithBluez);

    std::unique_ptr<MockBluez> mock_;
};

// A scan like the exports' own whose signal probes have no deadline, so that whether a connected
// device's signal is measured never depends on how fast the mock answers. Its list stays in the
// cache (the fixture makes the cache last for the test) for the exports to read.
void ScanWithoutProbeDeadline();

// The document of GetDevicesJSON, parsed; kept for the schema check after the tests.
nlohmann::json DevicesDocument();

}  // namespace vireo::test
