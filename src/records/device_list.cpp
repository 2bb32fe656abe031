#include "records/device_record.h"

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
    // A map entry weighs about half a record more than the record itself (its node and its key
    // text), so a buffer for the whole list made while the map is still whole would hold more
    // than two lists' worth at once. The buffer grows instead as the map shrinks: each time it
    // is full it takes room for half the records still in the map, and, once no more than an
    // eighth of them is left, for exactly all of them. The entries freed meanwhile pay for the
    // larger buffer, and the list ends at its exact size.
    const std::size_t count = devices.size();
    DeviceList list;
    while (!devices.empty()) {
        if (list.size() == list.capacity()) {
            const std::size_t left = devices.size();
            list.reserve(left <= count / 8 ? count : list.size() + (left + 1) / 2);
        }
        list.push_back(std::move(devices.extract(devices.begin()).mapped()));
    }
    return list;
}

}  // namespace vireo
