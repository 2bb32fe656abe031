// Test support over the simulated platform: load a scenario, read what the platform saw, and
// prove that a test left no handle open.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "probe_workers.h"
#include "text_lines.h"

namespace vireo::test {

// Replaces the simulated platform's scenario; fails the test on a scenario fault.
void LoadScenario(const std::string& json);

// The simulator's call log: one object per call, {"call": name, ...details}.
nlohmann::json CallLog();

// The log entries of one call name, in call order.
std::vector<nlohmann::json> CallsOf(const std::string& name);

int OpenHandles(const char* kind = nullptr);

// Returns once the steady clock has reached `time`: mingw's sleep_until may wake a little early.
void SleepUntil(std::chrono::steady_clock::time_point time);

// UTF-8 of a UTF-16 text, for readable comparisons of wide results.
std::string Utf8(const std::u16string& text);

// Each test starts on an empty scenario; at its end every probe worker has ended and every
// handle, set and heap block the platform handed out has been released exactly once.
class SimulatedPlatformTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

// For tests of the exports: besides the above, no test sees a device list that an earlier one
// left in the scan cache, and none leaves one behind, nor scan settings of its own.
class ExportTest : public SimulatedPlatformTest {
  protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace vireo::test
