// The JSON document of the device list and the computer's own Bluetooth adapters. Its members
// are listed beside GetDevicesJSON in vireo.h and, for programs, in docs/devices.schema.json.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "export/local_adapters.h"
#include "inventory/scan_coordinator.h"
#include "records/device_list.h"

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

// A document under way: "[" and the device objects, written while the device list is at hand
// (under the cache lock when it is served from there); the adapters and "]" follow once the lock
// is released, so that the radios are never walked while it is held.
struct DevicesJsonDraft {
    DevicesJsonText text;
    bool anyObject = false;  // whether the next object needs a comma before it
};

// Starts the document with one object per device of `devices`, in their order; devices with the
// all-zero address are left out. Written into one block sized for three bytes a text unit (more
// only for escaped control characters).
DevicesJsonDraft StartDevicesJson(const DeviceList& devices);

// Appends the object of one adapter, converting its texts now.
void AppendAdapterJson(DevicesJsonDraft& draft, const LocalAdapterView& adapter);

// Appends "]" and cuts the block to the document.
DevicesJsonText FinishDevicesJson(DevicesJsonDraft draft);

// A compact UTF-8 JSON array: the devices, then the adapters, as the two steps above write them.
DevicesJsonText WriteDevicesJson(const DeviceList& devices,
                                 const std::vector<LocalAdapter>& adapters);

// The same document as a string.
std::string BuildDevicesJson(const DeviceList& devices, const std::vector<LocalAdapter>& adapters);

// Where the export reads its device list: it hands the list to `read`, as ReadScannedDevicesWith
// does, and may throw instead.
using DeviceListSource = void (*)(DeviceListReader read, void* context);

// Builds the document from the list that `source` hands over (no devices when the source throws)
// and then from the local adapters, read after the list, stores it in the process-wide buffer in
// place of the previous one and returns its characters: valid until the next call. Calls are
// serialised. Never null; defined beside the export that uses it.
const char* RefreshDevicesJson(DeviceListSource source);

}  // namespace vireo
