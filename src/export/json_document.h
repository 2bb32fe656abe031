// The JSON document of the device list and the computer's own Bluetooth adapters.
#pragma once

#include <string>

#include "inventory/device_record.h"

namespace vireo {

// A compact UTF-8 JSON array: one object per device of `devices` (in their order; devices with
// the all-zero address are left out), then one object per local radio whose information can be
// read, in the platform's order. Radios are read anew on every call.
std::string BuildDevicesJson(const DeviceList& devices);

// Where the export obtains its device list; it may throw.
using DeviceListSource = DeviceList (*)();

// Builds the document from what `scan` returns (no devices when it throws), stores it in the
// process-wide buffer in place of the previous one and returns its characters: valid until the
// next call. Calls are serialised. Never null; defined beside the export that uses it.
const char* RefreshDevicesJson(DeviceListSource scan);

}  // namespace vireo
