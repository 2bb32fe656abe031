/*
 * Captures standard error around a device count or a whole scan and returns it as lines. The gated
 * scan makes its timeouts certain: both discoveries block on one gate, which the scan's own
 * checkpoint callback opens.
 */
#include "scan_lines.h"

#include <gtest/gtest.h>

#include "classic/classic_enumeration.h"
#include "interfaces/interface_enumeration.h"
#include "inventory/scan_coordinator.h"
#include "test_gate.h"
#include "text_lines.h"
#include "vireo.h"

namespace vireo::test {

using namespace std::chrono_literals;

std::vector<std::string> CountDevices() {
    testing::internal::CaptureStderr();
    GetDeviceCount();
    return SplitLines(testing::internal::GetCapturedStderr());
}

std::vector<std::string> ScanWithBothWaitsRunningOut(std::chrono::nanoseconds cacheLifetime,
                                                     std::chrono::nanoseconds probeWait) {
    SetScanSettings({cacheLifetime, 1ms, 1ms});
    TestGate gate;
    testing::internal::CaptureStderr();
    ScanSharedDevicesWith(
        [&gate, probeWait](DeviceMap& devices) {
            // Waiting comes first, so neither discovery adds a device or writes a line before the
            // gate opens, however fast the machine is.
            gate.Pass();
            ScanClassicDevices(devices, probeWait);
        },
        [&gate](DeviceMap& devices) {
            gate.Pass();
            ScanBleInterfaces(devices);
        },
        [&gate](ScanCheckpoint at) {
            if (at == ScanCheckpoint::RefreshStarting) {
                gate.Open();
            }
        });
    return SplitLines(testing::internal::GetCapturedStderr());
}

}  // namespace vireo::test
