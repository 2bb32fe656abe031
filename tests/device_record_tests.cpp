/*
 * Checks the device record, the map that keeps records sorted by address and the compact list made
 * from that map. Records are built with non-default values and stored in a map, which is then
 * turned into a list either by copying (ToDeviceList) or by emptying it (TakeDeviceList). Tests
 * that compare the two ways must copy first, since taking leaves nothing behind. List entries only
 * view their texts, so the tests also check that the list owns those texts, keeps them next to
 * each other and survives the loss of its source.
 */
#include <gtest/gtest.h>

#include "records/device_list.h"
#include "records/device_record.h"

namespace vireo {
namespace {

// Gives every field a value that differs from a fresh record's, so that a field lost or reset on
// the way shows up in a comparison.
BluetoothDeviceInfo Record(std::u16string address, std::u16string name = u"Name") {
    BluetoothDeviceInfo record;
    record.name = std::move(name);
    record.address = std::move(address);
    record.paired = true;
    record.connected = true;
    record.remembered = true;
    record.classOfDevice = 0x240404;
    record.deviceType = u"Audio";
    record.rssi = -70;
    record.manufacturer = u"Unknown";
    return record;
}

// Returns the keys as iteration yields them, which is the order a list made from the map must
// follow.
std::vector<std::u16string> KeysInOrder(const DeviceMap& map) {
    std::vector<std::u16string> keys;
    for (const auto& entry : map) {
        keys.push_back(entry.first);
    }
    return keys;
}

TEST(DeviceMapOrder, SortsByUnsignedCodeUnitsWithPrefixesFirstAndNoCaseFolding) {
    DeviceMap map;
    // Inserted out of order. '0' (0x30), 'A' (0x41) and 'a' (0x61) decide between the addresses,
    // so "0A" comes before "0a" and both come before "A0".
    for (std::u16string key : {u"A0:00:00:00:00:00", u"0a:00:00:00:00:00", u"0A:00:00:00:00:00",
                               u"00:1A:7D:00:00:01", u"00:1A", u"\xFFFF", u"\x00E9", u""}) {
        map[key] = Record(key);
    }
    const std::vector<std::u16string> expected = {u"",
                                                  u"00:1A",
                                                  u"00:1A:7D:00:00:01",
                                                  u"0A:00:00:00:00:00",
                                                  u"0a:00:00:00:00:00",
                                                  u"A0:00:00:00:00:00",
                                                  u"\x00E9",
                                                  u"\xFFFF"};
    // The key 0xFFFF must come last; compared as a signed 16-bit number it would be -1 and come
    // first.
    EXPECT_EQ(KeysInOrder(map), expected);
    EXPECT_EQ(map.size(), 8u) << "keys differing only in case must stay two entries";
}

TEST(DeviceRecord, FreshRecordHasEmptyTextsFalseFlagsAndZeroNumbers) {
    const BluetoothDeviceInfo fresh;
    EXPECT_TRUE(fresh.name.empty() && fresh.address.empty() && fresh.deviceType.empty() &&
                fresh.manufacturer.empty());
    EXPECT_FALSE(fresh.paired || fresh.connected || fresh.remembered);
    EXPECT_EQ(fresh.classOfDevice, 0u);
    EXPECT_EQ(fresh.rssi, 0);
    DeviceMap map;
    // operator[] creates the missing entry, and that entry must start out just like a fresh
    // record.
    const BluetoothDeviceInfo& inserted = map[u"11:22:33:44:55:66"];
    EXPECT_TRUE(inserted.name.empty() && !inserted.paired && inserted.rssi == 0);
}

TEST(DeviceRecord, CopyIsIndependentAndMoveEmptiesTheSourceTexts) {
    BluetoothDeviceInfo original = Record(u"11:22:33:44:55:66", u"Headset");
    BluetoothDeviceInfo copy = original;
    // Appending and clearing a flag on the copy must leave the original as it was; shared text
    // storage would show up here.
    copy.name += u" 2";
    copy.paired = false;
    EXPECT_EQ(original.name, u"Headset");
    EXPECT_TRUE(original.paired);

    BluetoothDeviceInfo moved = std::move(original);
    EXPECT_EQ(moved.name, u"Headset");
    EXPECT_EQ(moved.rssi, -70);
    // The standard promises only a valid state for a string that was moved from; the record is
    // held to more, an empty text.
    EXPECT_TRUE(original.name.empty());  // NOLINT(bugprone-use-after-move): moved-from state
}

TEST(DeviceRecord, SelfAssignmentKeepsEveryField) {
    BluetoothDeviceInfo record = Record(u"11:22:33:44:55:66", u"Keyboard");
    // The alias puts the same object on both sides of the assignment. An assignment that cleared
    // its target before reading the source would lose the texts.
    BluetoothDeviceInfo& alias = record;
    record = alias;
    EXPECT_EQ(record.name, u"Keyboard");
    EXPECT_EQ(record.address, u"11:22:33:44:55:66");
    EXPECT_TRUE(record.paired && record.connected && record.remembered);
    EXPECT_EQ(record.classOfDevice, 0x240404u);
    EXPECT_EQ(record.deviceType, u"Audio");
    EXPECT_EQ(record.rssi, -70);
    EXPECT_EQ(record.manufacturer, u"Unknown");
}

TEST(DeviceMap, StoringUnderAnExistingKeyReplacesEveryField) {
    DeviceMap map;
    // The first name is much longer than the second, so that a leftover tail would be seen.
    map[u"K"] = Record(u"K", u"A much longer name than the next");
    // Only the address and the name are set. The other fields must fall back to their defaults,
    // because storing replaces the record and does not merge it with the old one.
    BluetoothDeviceInfo replacement;
    replacement.address = u"K";
    replacement.name = u"B";
    map[u"K"] = replacement;
    const BluetoothDeviceInfo& stored = map.at(u"K");
    EXPECT_EQ(stored.name, u"B");
    EXPECT_FALSE(stored.paired || stored.connected || stored.remembered);
    EXPECT_EQ(stored.classOfDevice, 0u);
    EXPECT_TRUE(stored.deviceType.empty() && stored.manufacturer.empty());
    EXPECT_EQ(stored.rssi, 0);
}

TEST(DeviceMap, CopiesAreIndependentBothWays) {
    DeviceMap original;
    original[u"A"] = Record(u"A");
    DeviceMap copy;
    // Assignment must drop what the target held before: this key may not survive it.
    copy[u"stale"] = Record(u"stale");
    copy = original;
    EXPECT_EQ(KeysInOrder(copy), std::vector<std::u16string>{u"A"});
    // From here each side is changed once the copy is made, and the other side must keep its old
    // value.
    copy[u"A"].name = u"changed in copy";
    copy[u"B"] = Record(u"B");
    original[u"A"].rssi = -1;
    EXPECT_EQ(original.at(u"A").name, u"Name");
    EXPECT_EQ(original.size(), 1u);
    EXPECT_EQ(copy.at(u"A").rssi, -70);
}

TEST(DeviceList, FollowsKeyOrderWithIndependentCopies) {
    EXPECT_TRUE(ToDeviceList(DeviceMap{}).empty());
    DeviceMap map;
    // Inserted in the reverse of key order, so a list that followed insertion would have "second"
    // first.
    map[u"B0:00:00:00:00:00"] = Record(u"B0:00:00:00:00:00", u"second");
    map[u"0B:00:00:00:00:00"] = Record(u"0B:00:00:00:00:00", u"first");
    DeviceList list = ToDeviceList(map);
    ASSERT_EQ(list.size(), 2u);
    // The list is allocated at its exact size, with no spare room.
    EXPECT_EQ(list.capacity(), 2u);
    EXPECT_EQ(list[0].name, u"first");
    EXPECT_EQ(list[1].name, u"second");
    // The list's texts are its own: they outlive the map, and a copy outlives the list.
    map.clear();
    EXPECT_EQ(list[0].name, u"first");
    DeviceList copy = list;
    // Releases the first list's storage, so that a copy whose texts still viewed it would be
    // caught by the checks below.
    list = DeviceList{};
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy[0].name, u"first");
    EXPECT_EQ(copy[1].address, u"B0:00:00:00:00:00");
    // RecordOf turns a list entry back into a record; the device type shows that more than the
    // name and address comes along.
    EXPECT_EQ(RecordOf(copy[1]).deviceType, u"Audio");
}

TEST(DeviceList, TakenFromAMapHoldsTheSameRecordsAndLeavesTheMapEmpty) {
    DeviceMap empty;
    EXPECT_TRUE(TakeDeviceList(empty).empty());
    DeviceMap map;
    // One name is long enough to need its own heap block and the other is short, so both ways a
    // string can store its text are taken over.
    map[u"B0:00:00:00:00:00"] =
        Record(u"B0:00:00:00:00:00", u"second, a name too long to be short");
    map[u"0B:00:00:00:00:00"] = Record(u"0B:00:00:00:00:00", u"first");
    // Serves as the reference and has to be made first, because TakeDeviceList empties the map.
    const DeviceList copied = ToDeviceList(map);
    const DeviceList taken = TakeDeviceList(map);
    EXPECT_TRUE(map.empty());
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken.capacity(), 2u);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(taken[i].name, copied[i].name);
        EXPECT_EQ(taken[i].address, copied[i].address);
        EXPECT_EQ(taken[i].paired, copied[i].paired);
        EXPECT_EQ(taken[i].connected, copied[i].connected);
        EXPECT_EQ(taken[i].remembered, copied[i].remembered);
        EXPECT_EQ(taken[i].classOfDevice, copied[i].classOfDevice);
        EXPECT_EQ(taken[i].deviceType, copied[i].deviceType);
        EXPECT_EQ(taken[i].rssi, copied[i].rssi);
        EXPECT_EQ(taken[i].manufacturer, copied[i].manufacturer);
    }
}

TEST(DeviceList, TakenFromAMapOfAnySizeKeepsEveryRecordInOrderAtItsExactSize) {
    // The list's buffer grows in steps as the map empties; whatever the count, no record may be
    // lost, repeated or moved out of order, and the list ends with no room to spare.
    for (const std::size_t count : {1u, 2u, 3u, 7u, 8u, 9u, 17u, 100u, 1000u}) {
        DeviceMap map;
        for (std::size_t i = 0; i < count; ++i) {
            std::u16string address = u"00:00:00:00:00:00";
            // Writes the index into the address so that every key is different: 123 gives
            // "00:00:00:00:B0:23". The hundreds letter would repeat only from 2600 on, well above
            // the largest count.
            address[12] = static_cast<char16_t>(u'A' + i / 100 % 26);
            address[15] = static_cast<char16_t>(u'0' + i / 10 % 10);
            address[16] = static_cast<char16_t>(u'0' + i % 10);
            map[address] = Record(address, u"a name long enough to need a heap block " + address);
        }
        const DeviceList copied = ToDeviceList(map);
        const DeviceList taken = TakeDeviceList(map);
        EXPECT_TRUE(map.empty()) << count;
        // Stops the test on a wrong size, since the loop below reads both lists up to count.
        ASSERT_EQ(taken.size(), count);
        EXPECT_EQ(taken.capacity(), count);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(taken[i].address, copied[i].address) << count << " records, at " << i;
            EXPECT_EQ(taken[i].name, copied[i].name) << count << " records, at " << i;
        }
    }
}

// How many times a text of the list does not begin where the one before it ended: the texts lie
// in list order, name, address, manufacturer, device type, record after record.
std::size_t BreaksInTextOrder(const DeviceList& list) {
    std::size_t breaks = 0;
    // Null until the first text has been seen, which has no predecessor and so cannot count as a
    // break.
    const char16_t* end = nullptr;
    for (const DeviceEntry& entry : list) {
        for (const std::u16string_view text :
             {entry.name, entry.address, entry.manufacturer, entry.deviceType}) {
            // An empty text must point into the list as well, or the comparison with the end of
            // the text before it would mean nothing.
            EXPECT_NE(text.data(), nullptr);
            // The texts touch, with no terminator between them: after a name of 4 units at p the
            // address must begin at p + 4. An empty text leaves the end where it was, so the next
            // one begins at the same place.
            if (end != nullptr && text.data() != end) {
                ++breaks;
            }
            end = text.data() + text.size();
        }
    }
    return breaks;
}

TEST(DeviceList, KeepsItsTextsPackedInListOrderHoweverItIsMade) {
    // Inserted out of order, so that the map's own blocks do not lie in list order either; the
    // empty texts and the empty name still view a place in the list's block.
    for (const std::size_t count : {1u, 2u, 10u, 17u, 100u, 1000u, 5000u}) {
        DeviceMap map;
        for (std::size_t n = 0; n < count; ++n) {
            // Visits every index once in a scattered order; for a count of 10 it begins 0, 9, 8,
            // 7. This works because 7919 is prime and larger than each count, so the two share no
            // factor. A count that is a multiple of 7919 would give index 0 every time.
            const std::size_t i = n * 7919 % count;
            std::u16string address = u"00:00:00:00:00:00";
            // The index becomes a distinct address whose sort order is that of the index: 4321
            // gives "00:00:00:0E:D0:21".
            address[10] = static_cast<char16_t>(u'A' + i / 1000 % 26);
            address[12] = static_cast<char16_t>(u'A' + i / 100 % 10);
            address[15] = static_cast<char16_t>(u'0' + i / 10 % 10);
            address[16] = static_cast<char16_t>(u'0' + i % 10);
            // Every third name and every fifth manufacturer is empty, so index 15 has both empty
            // in one record.
            BluetoothDeviceInfo record = Record(address, i % 3 == 0 ? u"" : u"name " + address);
            record.manufacturer = i % 5 == 0 ? u"" : u"Unknown";
            map[address] = record;
        }
        // Confirms that no two indexes produced the same key; otherwise the list would be shorter
        // than the loops below expect.
        ASSERT_EQ(map.size(), count);
        const DeviceList copied = ToDeviceList(map);
        EXPECT_EQ(BreaksInTextOrder(copied), 0u) << count;
        // A copy of a list must be packed just like the list it was made from.
        EXPECT_EQ(BreaksInTextOrder(DeviceList(copied)), 0u) << count;
        // Taken in steps, a text block each; a few steps, however many records.
        const DeviceList taken = TakeDeviceList(map);
        // Each new text block can add one break. The fixed limit holds for every count, so the
        // number of blocks may not grow along with the records; a block for each of 5000 records
        // could give 4999 breaks.
        EXPECT_LE(BreaksInTextOrder(taken), 12u) << count;
        ASSERT_EQ(taken.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(taken[i].name, copied[i].name) << count << " records, at " << i;
            EXPECT_EQ(taken[i].manufacturer, copied[i].manufacturer)
                << count << " records, at " << i;
        }
    }
    // A list can also be made straight from records, without a map; here the very first text is an
    // empty name.
    EXPECT_EQ(BreaksInTextOrder(DeviceList{Record(u"B", u""), Record(u"A", u"second")}), 0u);
}

}  // namespace
}  // namespace vireo
