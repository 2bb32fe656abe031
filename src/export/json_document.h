// The JSON document of the device list and the computer's own Bluetooth adapters. Its members
// are listed beside GetDevicesJSON in vireo.h and, for programs, in docs/devices.schema.json.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "export/local_adapters.h"
#include "inventory/device_record.h"
#include "inventory/scan_coordinator.h"

namespace vireo {

struct FreeHeapText {
    void operator()(char* text) const noexcept;
};

// A finished document: `size` bytes of UTF-8 and a NUL, in a block of `capacity` bytes.
struct DevicesJsonText {
    std::unique_ptr<char, FreeHeapText> bytes;
    std::size_t size = 0;
    std::size_t capacity = 0;

    const char* c_str() const { return bytes.get(); }
};

// A compact UTF-8 JSON array: one object per device of `devices` (in their order; devices with
// the all-zero address are left out), then one object per adapter of `adapters`. Written into
// one block sized for three bytes a text unit (more only for escaped control characters), which
// is then cut to the document.
DevicesJsonText WriteDevicesJson(const DeviceList& devices,
                                 const std::vector<LocalAdapter>& adapters);

// The same document as a string.
std::string BuildDevicesJson(const DeviceList& devices, const std::vector<LocalAdapter>& adapters);

// Where the export reads its device list: it hands the list to `read`, as ReadScannedDevicesWith
// does, and may throw instead.
using DeviceListSource = void (*)(DeviceListReader read, void* context);

// Builds the document from the local adapters and the list that `source` hands over (no devices
// when the source throws), stores it in the process-wide buffer in place of the previous one and
// returns its characters: valid until the next call. Calls are serialised. Never null; defined
// beside the export that uses it.
const char* RefreshDevicesJson(DeviceListSource source);

}  // namespace vireo
