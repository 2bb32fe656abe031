// The device list that callers receive and the scan cache keeps: its records' texts packed in a
// text block of its own, in list order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "records/device_record.h"

namespace vireo {

// One device of a DeviceList: a record whose texts lie in the list's own text block, valid as
// long as the list is.
struct DeviceEntry {
    std::u16string_view name;
    std::u16string_view address;
    bool paired = false;
    bool connected = false;
    bool remembered = false;
    std::uint32_t classOfDevice = 0;
    std::u16string_view deviceType;
    std::int32_t rssi = 0;
    std::u16string_view manufacturer;
};

// The record as a plain value with texts of its own.
BluetoothDeviceInfo RecordOf(const DeviceEntry& entry);

// The device list: one independent copy of every record, in ascending address order. A device
// index is a position in it. Reading a list walks its records and their texts front to back, so
// the texts follow one another in the list's order, whatever order the heap handed out the
// scan's own blocks in. Copies share nothing; a moved list keeps its blocks where they are.
class DeviceList {
  public:
    DeviceList() = default;
    DeviceList(std::initializer_list<BluetoothDeviceInfo> records);
    DeviceList(const DeviceList& other);
    DeviceList& operator=(const DeviceList& other);
    DeviceList(DeviceList&&) noexcept = default;
    DeviceList& operator=(DeviceList&&) noexcept = default;
    ~DeviceList() = default;

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    std::size_t capacity() const noexcept { return entries_.capacity(); }
    const DeviceEntry& operator[](std::size_t index) const noexcept { return entries_[index]; }
    const DeviceEntry* begin() const noexcept { return entries_.data(); }
    const DeviceEntry* end() const noexcept { return entries_.data() + entries_.size(); }

  private:
    friend DeviceList ToDeviceList(const DeviceMap& devices);
    friend DeviceList TakeDeviceList(DeviceMap& devices);

    std::vector<DeviceEntry> entries_;
    // Every text of the entries, in their order: one block, or for a list taken from a map a
    // few, one for each step of the taking.
    std::vector<std::unique_ptr<char16_t[]>> texts_;
};

// A list that never changes once made, so that the scan cache and the calls that read it can
// hold the same one: a scan that refreshes the cache with its whole result copies nothing, and a
// reader needs no lock to read it.
using SharedDeviceList = std::shared_ptr<const DeviceList>;

DeviceList ToDeviceList(const DeviceMap& devices);

// The same list, made by taking the records out of the map, which is left empty; each entry is
// freed as soon as its record's texts are in the list.
DeviceList TakeDeviceList(DeviceMap& devices);

}  // namespace vireo
