// Device maps and scenarios of a chosen size for the benchmarks.
#pragma once

#include <cstddef>
#include <string>

#include "records/device_record.h"

namespace vireo::bench {

// `count` devices with distinct address texts; the names mix plain ASCII, texts that JSON must
// escape (quotation marks, backslashes, tabs, line feeds), Chinese characters and emoji.
DeviceMap MakeDeviceMap(std::size_t count);

// Makes the scan cache hold exactly `devices`, fresh from now on, through the coordinator's own
// refresh with discoveries that report them. Any earlier content is forgotten.
void FillScanCache(const DeviceMap& devices);

// A scenario with one radio and no device, so that documents end with one adapter object.
std::string OneRadioScenario();

// Loads a scenario into the simulated platform and turns its call log off; aborts on a fault.
void LoadBenchScenario(const std::string& json);

}  // namespace vireo::bench
