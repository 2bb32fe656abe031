#include "records/device_list.h"

#include <algorithm>
#include <string>
#include <utility>

namespace vireo {
namespace {

using TextBlock = std::unique_ptr<char16_t[]>;

template <typename Record>
std::size_t TextUnits(const Record& record) {
    return record.name.size() + record.address.size() + record.deviceType.size() +
           record.manufacturer.size();
}

// Copies `text` to `cursor` and moves the cursor past it; an empty text, too, views a place in
// the block, so that no text of a list is ever a null pointer.
std::u16string_view Placed(std::u16string_view text, char16_t*& cursor) {
    const std::u16string_view placed(cursor, text.size());
    cursor = std::copy(text.begin(), text.end(), cursor);
    return placed;
}

// The texts go in the order in which a document converts them.
template <typename Record>
DeviceEntry Packed(const Record& record, char16_t*& cursor) {
    DeviceEntry entry;
    entry.name = Placed(record.name, cursor);
    entry.address = Placed(record.address, cursor);
    entry.paired = record.paired;
    entry.connected = record.connected;
    entry.remembered = record.remembered;
    entry.classOfDevice = record.classOfDevice;
    entry.manufacturer = Placed(record.manufacturer, cursor);
    entry.deviceType = Placed(record.deviceType, cursor);
    entry.rssi = record.rssi;
    return entry;
}

// Every record that `records` yields (through `recordOf`), into one text block and entries of
// exactly their number.
template <typename Records, typename RecordOfItem>
void PackAll(const Records& records, RecordOfItem recordOf, std::vector<DeviceEntry>& entries,
             std::vector<TextBlock>& texts) {
    std::size_t units = 0;
    for (const auto& item : records) {
        units += TextUnits(recordOf(item));
    }
    texts.push_back(std::make_unique_for_overwrite<char16_t[]>(units));
    char16_t* cursor = texts.back().get();
    entries.reserve(records.size());
    for (const auto& item : records) {
        entries.push_back(Packed(recordOf(item), cursor));
    }
}

const BluetoothDeviceInfo& Itself(const BluetoothDeviceInfo& record) {
    return record;
}

}  // namespace

BluetoothDeviceInfo RecordOf(const DeviceEntry& entry) {
    BluetoothDeviceInfo record;
    record.name = entry.name;
    record.address = entry.address;
    record.paired = entry.paired;
    record.connected = entry.connected;
    record.remembered = entry.remembered;
    record.classOfDevice = entry.classOfDevice;
    record.deviceType = entry.deviceType;
    record.rssi = entry.rssi;
    record.manufacturer = entry.manufacturer;
    return record;
}

DeviceList::DeviceList(std::initializer_list<BluetoothDeviceInfo> records) {
    PackAll(records, Itself, entries_, texts_);
}

DeviceList::DeviceList(const DeviceList& other) {
    PackAll(
        other.entries_, [](const DeviceEntry& entry) -> const DeviceEntry& { return entry; },
        entries_, texts_);
}

DeviceList& DeviceList::operator=(const DeviceList& other) {
    if (this != &other) {
        DeviceList copy(other);
        *this = std::move(copy);
    }
    return *this;
}

DeviceList ToDeviceList(const DeviceMap& devices) {
    DeviceList list;
    PackAll(
        devices, [](const DeviceMap::value_type& item) -> const auto& { return item.second; },
        list.entries_, list.texts_);
    return list;
}

DeviceList TakeDeviceList(DeviceMap& devices) {
    // A map entry weighs more than the list's entry and texts of the same record (its node, its
    // key text and a heap block for each longer text), so room for the whole list made while the
    // map is still whole would hold more than two lists' worth at once. The list is made in
    // steps instead: each takes the next records out of the map into a text block and a part of
    // the entries sized for them alone, the first a sixteenth of the list, every later one half
    // of what is taken so far, which the entries freed meanwhile have paid for. The parts become
    // one run of entries at the end, once the map is gone.
    const std::size_t count = devices.size();
    DeviceList list;
    std::vector<std::vector<DeviceEntry>> parts;
    std::size_t taken = 0;
    while (!devices.empty()) {
        const std::size_t step =
            std::min(devices.size(), std::max({count / 16, taken / 2, std::size_t{1}}));
        std::size_t units = 0;
        auto record = devices.begin();
        for (std::size_t i = 0; i < step; ++i, ++record) {
            units += TextUnits(record->second);
        }
        list.texts_.push_back(std::make_unique_for_overwrite<char16_t[]>(units));
        char16_t* cursor = list.texts_.back().get();
        std::vector<DeviceEntry>& part = parts.emplace_back();
        part.reserve(step);
        for (std::size_t i = 0; i < step; ++i) {
            // The node goes with the end of the statement, once its texts are copied.
            part.push_back(Packed(devices.extract(devices.begin()).mapped(), cursor));
        }
        taken += step;
    }
    list.entries_.reserve(count);
    for (std::vector<DeviceEntry>& part : parts) {
        list.entries_.insert(list.entries_.end(), part.begin(), part.end());
        std::vector<DeviceEntry>().swap(part);
    }
    return list;
}

}  // namespace vireo
