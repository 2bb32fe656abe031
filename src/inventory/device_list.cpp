/*
 * Turns a device map into a list in map order, either copying its records or emptying it.
 */
#include "inventory/device_record.h"

namespace vireo {

DeviceList ToDeviceList(const DeviceMap& devices) {
    DeviceList list;
    if (!devices.empty()) {
        list.reserve(devices.size());
    }
    for (const auto& entry : devices) {
        list.push_back(entry.second);
    }
    return list;
}

DeviceList TakeDeviceList(DeviceMap& devices) {
    DeviceList list;
    if (!devices.empty()) {
        list.reserve(devices.size());
    }
    while (!devices.empty()) {
        // Extracting unlinks the first node, so the loop ends; its record is moved out before the
        // node is destroyed.
        list.push_back(std::move(devices.extract(devices.begin()).mapped()));
    }
    return list;
}

}  // namespace vireo
