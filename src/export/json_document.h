// The JSON document of the device list and the computer's own Bluetooth adapters.
#pragma once

#include <string>

#include "export/local_adapters.h"
#include "inventory/device_record.h"

namespace vireo {

// A compact UTF-8 JSON array: one object per device of `devices` (in their order; devices with
// the all-zero address are left out), then one object per adapter of `adapters`.
std::string BuildDevicesJson(const DeviceList& devices, const std::vector<LocalAdapter>& adapters);

// Where the export obtains its device list; it may throw.
using DeviceListSource = DeviceList (*)();

// Builds the document from the local adapters and what `scan` returns (no devices when it
// throws), stores it in the
// process-wide buffer in place of the previous one and returns its characters: valid until the
// next call. Calls are serialised. Never null; defined beside the export that uses it.
const char* RefreshDevicesJson(DeviceListSource scan);

}  // namespace vireo
