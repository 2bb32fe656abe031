// Signal strength of a connected device, asked of the radio driver on a worker of its own so a
// slow radio cannot hold up the discovery.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/platform.h"

namespace vireo {

inline constexpr std::chrono::nanoseconds kProbeWaitLimit = std::chrono::milliseconds(500);

// The device's rssi: the worker's answer when it comes within `waitLimit`, else one drawn from
// kUnmeasuredSignal (records/simulated_signal.h). Only `device.Address` is read. Throws
// std::system_error when the worker cannot be started.
std::int32_t MeasureConnectedRssi(const BLUETOOTH_DEVICE_INFO& device,
                                  std::chrono::nanoseconds waitLimit = kProbeWaitLimit);

// Asks every local radio for the device's signal; the last radio whose request succeeds decides.
// 1 to 255 when measured, else one drawn from kProbeWorkerSignal (no radio, no success, or an
// answer of 0).
std::int32_t ProbeSignalStrength(BLUETOOTH_ADDRESS address);

// Probe workers that have been started and have not yet ended.
int RunningProbeWorkers();

}  // namespace vireo
