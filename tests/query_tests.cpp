/*
 * Calls the exported battery, service, manufacturer and cache-clearing functions as a host program
 * would and checks their answers together with the state they leave behind. The battery and
 * service tests share the C runtime's generator: they seed it with a known value, call an export,
 * then draw again to see how many values the export took and whether it reseeded. The manufacturer
 * tests share a cache that outlives a call, so their fixture empties it around each test and they
 * read it back through CachedManufacturer and ManufacturerCacheSize. Two tests run the exports
 * from eight threads at once.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/wide_text.h"
#include "queries/manufacturer.h"
#include "vireo.h"

namespace vireo {
namespace {

using CallerText = std::basic_string<vireo_char>;

// The result owns the text. Where `.c_str()` is taken from it inside a call's arguments, the
// temporary lives until that whole expression ends, so the pointer is good for the call but must
// not be kept.
CallerText Caller(std::u16string_view text) {
    return ToCallerText(text);
}

std::u16string FromCaller(const vireo_char* text) {
    return TextFromCaller(text);
}

// ---- battery level and service check ----
//
// The generator is the C runtime's, so seeding shows in what rand() gives afterwards. The two
// seeding tests rely on being the first to ask their export in the process, as every test case
// is when CTest runs it on its own; they stay first in this file for runs of the whole program.

constexpr unsigned kKnownSeed = 12345;

// Each draw moves the shared generator on, so a test must draw right after the call it examines,
// before anything else can take a value.
std::vector<int> Draw(int count) {
    std::vector<int> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(std::rand());
    }
    return values;
}

// Leaves the generator reseeded and `count` values further on. A test that wants a known state
// must therefore call srand again after using this.
std::vector<int> SequenceAfterSeed(unsigned seed, int count) {
    std::srand(seed);
    return Draw(count);
}

// Whether `first` (as the export turned it into its answer) and then `following` are what the
// generator gives after a seed from a calendar time between `from` and `to`.
template <typename Answer>
bool SeededFromClock(std::time_t from, std::time_t to, Answer answerOf, int first,
                     const std::vector<int>& following) {
    // Both ends are included because the clock may tick between the two readings: with 100 before
    // and 101 after, the export may have seeded with either, so both are tried.
    for (std::time_t t = from; t <= to; ++t) {
        // One value more than `following` is replayed, since the export used up the first. The
        // time is cut to 32 bits before it becomes a seed, so a wider time_t loses its upper bits.
        const std::vector<int> sequence =
            SequenceAfterSeed(static_cast<unsigned>(static_cast<std::uint32_t>(t)),
                              1 + static_cast<int>(following.size()));
        // The first draw can be compared only through its answer: a draw of 1234 shows as level
        // 35. Many seeds share a level, so the raw values that follow must match as well.
        if (answerOf(sequence[0]) == first &&
            std::vector<int>(sequence.begin() + 1, sequence.end()) == following) {
            return true;
        }
    }
    return false;
}

TEST(BatteryLevel, SeedsFromTheClockOnceAndNeverForANullAddress) {
    const CallerText address = Caller(u"00:1A:7D:00:00:01");
    // Worked out before the export is called, because this reseeds the generator itself.
    const std::vector<int> known = SequenceAfterSeed(kKnownSeed, 4);

    std::srand(kKnownSeed);
    // If this call seeded, the four draws below would start from the clock; if it drew, they would
    // be shifted by one. Matching all four rules out both.
    EXPECT_EQ(BLE_GetDeviceBatteryLevel(nullptr), -1);
    EXPECT_EQ(Draw(4), known) << "a null address neither seeds nor draws";

    // Seeding with a known value first makes the clock's seed visible: without a reseed the
    // following draws would go on from 12345 and match no time in the range.
    std::srand(kKnownSeed);
    const std::time_t before = std::time(nullptr);
    const int level = BLE_GetDeviceBatteryLevel(address.c_str());
    // Three draws, because the level alone would match about one seed in a hundred by chance.
    const std::vector<int> following = Draw(3);
    const std::time_t after = std::time(nullptr);
    EXPECT_TRUE(SeededFromClock(
        before, after, [](int value) { return value % 100 + 1; }, level, following))
        << "the first call restarts the generator from the calendar time";

    std::srand(kKnownSeed);
    // The seed set here now survives the call, and exactly one value is taken: if known[0] were
    // 1234 the level would be 35, and the next draw would be known[1].
    EXPECT_EQ(BLE_GetDeviceBatteryLevel(address.c_str()), known[0] % 100 + 1);
    EXPECT_EQ(Draw(3), std::vector<int>(known.begin() + 1, known.end()))
        << "later calls draw on without seeding again";
}

TEST(ServiceCheck, SeedsFromTheClockOnceAtTheFirstBatteryServiceQuestionOnly) {
    const CallerText address = Caller(u"00:1A:7D:00:00:01");
    const std::vector<int> known = SequenceAfterSeed(kKnownSeed, 4);

    // Seeding for the battery level is its own: the service check still seeds afterwards.
    EXPECT_GE(BLE_GetDeviceBatteryLevel(address.c_str()), 1);

    std::srand(kKnownSeed);
    EXPECT_FALSE(BLE_CheckDeviceService(nullptr, Caller(u"180F").c_str()));
    EXPECT_FALSE(BLE_CheckDeviceService(address.c_str(), nullptr));
    // None of these may touch the generator. "180f" is among them because the comparison is
    // case-sensitive, so it does not count as the battery service.
    for (const std::u16string service : {u"1800", u"180A", u"180f", u""}) {
        BLE_CheckDeviceService(address.c_str(), Caller(service).c_str());
    }
    EXPECT_EQ(Draw(4), known) << "only a \"180F\" question with both texts seeds and draws";

    std::srand(kKnownSeed);
    const std::time_t before = std::time(nullptr);
    const bool offered = BLE_CheckDeviceService(address.c_str(), Caller(u"180F").c_str());
    const std::vector<int> following = Draw(3);
    const std::time_t after = std::time(nullptr);
    // The answer gives away just the parity of the first draw, so nearly all the evidence for the
    // seed lies in the three raw draws after it.
    EXPECT_TRUE(SeededFromClock(
        before, after, [](int value) { return value % 2 == 0 ? 1 : 0; }, offered ? 1 : 0,
        following))
        << "the first \"180F\" question restarts the generator from the calendar time";

    std::srand(kKnownSeed);
    // An even draw means the service is offered. The call uses one value, so the next draws start
    // at known[1].
    EXPECT_EQ(BLE_CheckDeviceService(address.c_str(), Caller(u"180F").c_str()), known[0] % 2 == 0);
    EXPECT_EQ(Draw(3), std::vector<int>(known.begin() + 1, known.end()))
        << "later questions draw on without seeding again";
}

TEST(BatteryLevel, GivesEveryLevelFromOneToOneHundredAndNothingElse) {
    const CallerText address = Caller(u"00:1A:7D:00:00:01");
    std::set<int> seen;
    for (int i = 0; i < 20000; ++i) {
        const int level = BLE_GetDeviceBatteryLevel(address.c_str());
        ASSERT_GE(level, 1);
        ASSERT_LE(level, 100);
        seen.insert(level);
    }
    // 20000 draws miss one of 100 equally likely values with a chance of about 1e-85.
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(BLE_GetDeviceBatteryLevel(nullptr), -1);
    EXPECT_GE(BLE_GetDeviceBatteryLevel(Caller(u"").c_str()), 1) << "an empty text is an address";
}

TEST(ServiceCheck, AnswersByTheExactServiceTextWhateverTheAddress) {
    struct Case {
        std::u16string service;
        bool always;  // the answer when it does not vary
    };
    // Just the exact texts "1800" and "180A" are answered with true. Lower case, a "0x" prefix, a
    // trailing space and the long form of the same number all count as other services.
    const std::vector<Case> fixed = {
        {u"1800", true},    {u"180A", true},
        {u"180a", false},   {u"180f", false},
        {u"1801", false},   {u"2A19", false},
        {u"0x180F", false}, {u"180F ", false},
        {u"", false},       {u"0000180F-0000-1000-8000-00805F9B34FB", false}};
    for (const std::u16string address : {u"00:1A:7D:00:00:01", u"", u"not an address"}) {
        const CallerText caller = Caller(address);
        for (const Case& c : fixed) {
            // Asked 50 times so that an answer depending on the generator would show itself; an
            // even chance would give the same answer throughout about once in 2^49 runs.
            for (int i = 0; i < 50; ++i) {
                ASSERT_EQ(BLE_CheckDeviceService(caller.c_str(), Caller(c.service).c_str()),
                          c.always)
                    << "service \"" << std::string(c.service.begin(), c.service.end()) << "\"";
            }
        }
        // A set keeps one copy of each answer, so size 2 means that both true and false came up.
        std::set<bool> batteryAnswers;
        for (int i = 0; i < 200; ++i) {
            batteryAnswers.insert(BLE_CheckDeviceService(caller.c_str(), Caller(u"180F").c_str()));
        }
        EXPECT_EQ(batteryAnswers.size(), 2u) << "\"180F\" gives both answers over many calls";
        EXPECT_FALSE(BLE_CheckDeviceService(caller.c_str(), nullptr));
    }
    EXPECT_FALSE(BLE_CheckDeviceService(nullptr, Caller(u"1800").c_str()));
}

TEST(BatteryAndService, FirstCallsFromManyThreadsAtOnceGiveValidAnswers) {
    const CallerText address = Caller(u"00:1A:7D:00:00:01");
    const CallerText battery = Caller(u"180F");
    std::vector<std::thread> threads;
    // An array of bool gives each thread an object of its own to write. A std::vector<bool> packs
    // its flags into shared words, and writing neighbouring flags from several threads would be a
    // data race.
    std::array<bool, 8> allValid{};
    for (std::size_t t = 0; t < allValid.size(); ++t) {
        // `t` is captured by value because the loop changes it while the thread runs. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            bool valid = true;
            for (int i = 0; i < 500; ++i) {
                const int level = BLE_GetDeviceBatteryLevel(address.c_str());
                valid = valid && level >= 1 && level <= 100;
                // Either answer is valid here, so it is not checked; the call is made to run the
                // service check's first-time seeding alongside the battery level's.
                BLE_CheckDeviceService(address.c_str(), battery.c_str());
            }
            allValid[t] = valid;
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (bool valid : allValid) {
        EXPECT_TRUE(valid);
    }
}

// ---- manufacturer ----

class Manufacturer : public ::testing::Test {
  protected:
    // The cache belongs to the process, not to the fixture, so entries from an earlier test would
    // spoil the size checks. A failed assertion here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(BLE_ClearDeviceCache()); }
    void TearDown() override { BLE_ClearDeviceCache(); }
};

struct Lookup {
    bool result = false;
    std::u16string text;
};

// The default capacity of 21 just holds "Unknown Manufacturer", 20 characters and the terminator,
// the longest answer these tests expect. The buffer has 64 places, so a larger capacity must not
// be passed.
Lookup LookUp(std::u16string_view address, std::int32_t capacity = 21) {
    std::vector<vireo_char> buffer(64, static_cast<vireo_char>('#'));
    Lookup lookup;
    lookup.result = BLE_GetDeviceManufacturer(Caller(address).c_str(), buffer.data(), capacity);
    lookup.text = FromCaller(buffer.data());
    return lookup;
}

TEST_F(Manufacturer, NamesTheMakerFromTheFirstEightCharactersAndCachesEveryAnswer) {
    struct Case {
        std::u16string address;
        std::u16string expected;
    };
    // Eight characters are the least that can name a maker: "00:25:56" gives Sony, "00:25:5" is
    // one short and invalid. Text after the eighth is ignored, while a leading space shifts the
    // prefix and lower case does not match.
    const std::vector<Case> cases = {
        {u"00:1A:7D:DA:71:13", u"Samsung Electronics"},
        {u"00:03:93:12:34:56", u"Apple, Inc."},
        {u"00:1F:20:AB:CD:EF", u"Logitech"},
        {u"00:25:56:00:00:01", u"Sony"},
        {u"00:25:56", u"Sony"},
        {u"00:25:5", u"Invalid Address"},
        {u"", u"Invalid Address"},
        {u"00:1a:7d:da:71:13", u"Unknown Manufacturer"},
        {u"00:11:22:33:44:55", u"Unknown Manufacturer"},
        {u"Headset with a long name", u"Unknown Manufacturer"},
        {u"00:1A:7Dxyz", u"Samsung Electronics"},
        {u" 00:1A:7D:DA:71:13", u"Unknown Manufacturer"},
    };
    for (const Case& c : cases) {
        const std::string address(c.address.begin(), c.address.end());
        const Lookup first = LookUp(c.address);
        EXPECT_TRUE(first.result) << address;
        EXPECT_EQ(first.text, c.expected) << address;
        EXPECT_EQ(CachedManufacturer(c.address), c.expected) << address << " under its full text";
        const Lookup again = LookUp(c.address);
        EXPECT_TRUE(again.result) << address;
        EXPECT_EQ(again.text, c.expected) << address << " from the cache";
    }
    // Invalid and unknown answers count too, and "00:25:56" and "00:25:56:00:00:01" are separate
    // entries although both give Sony.
    EXPECT_EQ(ManufacturerCacheSize(), cases.size()) << "one entry per distinct address text";
}

TEST_F(Manufacturer, EmptyTextIsCachedUnderTheEmptyKey) {
    EXPECT_EQ(LookUp(u"").text, u"Invalid Address");
    EXPECT_EQ(ManufacturerCacheSize(), 1u);
    EXPECT_EQ(CachedManufacturer(u""), u"Invalid Address");
    EXPECT_EQ(LookUp(u"").text, u"Invalid Address");
    EXPECT_EQ(ManufacturerCacheSize(), 1u);
}

TEST_F(Manufacturer, AnswerThatDoesNotFitLeavesAnEmptyTextAndFails) {
    struct Case {
        std::u16string address;
        std::int32_t capacity;
        bool result;
        std::u16string text;
    };
    // The capacity includes the terminator: "Sony" needs 5 and "Logitech" 9, so 5 fails for the
    // latter. A capacity of 1 has room for the terminator alone.
    const std::vector<Case> cases = {
        {u"00:25:56:00:00:01", 5, true, u"Sony"},
        {u"00:1F:20:00:00:01", 5, false, u""},
        {u"00:1F:20:00:00:01", 9, true, u"Logitech"},
        {u"00:11:22:33:44:55", 20, false, u""},
        {u"00:11:22:33:44:55", 21, true, u"Unknown Manufacturer"},
        {u"00:1A:7D:00:00:01", 1, false, u""},
    };
    for (const Case& c : cases) {
        const std::string address(c.address.begin(), c.address.end());
        // Twice: worked out the first time, from the cache the second.
        for (int round = 0; round < 2; ++round) {
            std::vector<vireo_char> buffer(32, static_cast<vireo_char>('#'));
            EXPECT_EQ(
                BLE_GetDeviceManufacturer(Caller(c.address).c_str(), buffer.data(), c.capacity),
                c.result)
                << address << " capacity " << c.capacity << " round " << round;
            EXPECT_EQ(FromCaller(buffer.data()), c.text) << address << " capacity " << c.capacity;
            // Places below the capacity may hold anything after the terminator, so the check for
            // untouched filler starts at the capacity itself.
            for (std::size_t i = static_cast<std::size_t>(c.capacity); i < buffer.size(); ++i) {
                ASSERT_EQ(buffer[i], static_cast<vireo_char>('#')) << "written past the capacity";
            }
        }
        // A caller whose buffer was too small can ask again with a larger one and be answered from
        // the cache.
        EXPECT_TRUE(CachedManufacturer(c.address).has_value()) << address << " is cached anyway";
    }
}

TEST_F(Manufacturer, BadArgumentsFailWithoutTouchingBufferOrCache) {
    const CallerText address = Caller(u"00:25:56:00:00:01");
    // INT32_MIN is included because a negative capacity turned into an unsigned size would look
    // like a huge buffer.
    for (const std::int32_t capacity : {0, -1, INT32_MIN}) {
        std::vector<vireo_char> buffer(32, static_cast<vireo_char>('#'));
        EXPECT_FALSE(BLE_GetDeviceManufacturer(address.c_str(), buffer.data(), capacity));
        // Not even an empty text is written, unlike with a positive capacity that is too small,
        // because here the caller has promised no room at all.
        EXPECT_EQ(buffer, std::vector<vireo_char>(32, static_cast<vireo_char>('#')));
    }
    std::vector<vireo_char> buffer(32, static_cast<vireo_char>('#'));
    EXPECT_FALSE(BLE_GetDeviceManufacturer(nullptr, buffer.data(), 21));
    EXPECT_EQ(buffer, std::vector<vireo_char>(32, static_cast<vireo_char>('#')));
    EXPECT_FALSE(BLE_GetDeviceManufacturer(address.c_str(), nullptr, 21));
    EXPECT_EQ(ManufacturerCacheSize(), 0u);
}

TEST_F(Manufacturer, ClearingEmptiesTheCacheAndTheSameLookupGivesTheSameText) {
    EXPECT_EQ(LookUp(u"00:03:93:00:00:01").text, u"Apple, Inc.");
    EXPECT_EQ(LookUp(u"00:03:93:00:00:02").text, u"Apple, Inc.");
    EXPECT_EQ(ManufacturerCacheSize(), 2u) << "two addresses with one prefix are two entries";
    EXPECT_TRUE(BLE_ClearDeviceCache());
    EXPECT_EQ(ManufacturerCacheSize(), 0u);
    EXPECT_FALSE(CachedManufacturer(u"00:03:93:00:00:01").has_value());
    const Lookup again = LookUp(u"00:03:93:00:00:01");
    EXPECT_TRUE(again.result);
    EXPECT_EQ(again.text, u"Apple, Inc.");
    EXPECT_EQ(ManufacturerCacheSize(), 1u);
    EXPECT_TRUE(BLE_ClearDeviceCache()) << "clearing an empty cache is fine too";
    EXPECT_TRUE(BLE_ClearDeviceCache());
}

TEST_F(Manufacturer, ConcurrentLookupsAndClearsAlwaysGiveTheRightMaker) {
    struct Case {
        std::u16string address;
        std::u16string expected;
    };
    const std::vector<Case> cases = {{u"00:1A:7D:00:00:01", u"Samsung Electronics"},
                                     {u"00:03:93:00:00:02", u"Apple, Inc."},
                                     {u"00:1F:20:00:00:03", u"Logitech"},
                                     {u"00:25:56:00:00:04", u"Sony"},
                                     {u"00:11:22:33:44:55", u"Unknown Manufacturer"},
                                     {u"00:1", u"Invalid Address"}};
    constexpr int kThreads = 8;
    // One counter per thread, read after the joins, so no lock or atomic is needed.
    std::array<int, kThreads> wrong{};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 400; ++i) {
                // One thread clears, on 40 of its 400 rounds, so that lookups in the others meet
                // the cache while it is being emptied.
                if (t == 0 && i % 10 == 0) {
                    BLE_ClearDeviceCache();
                }
                // Adding `t` starts the threads at different cases: thread 0 begins with Samsung
                // and thread 3 with Sony, so different keys are looked up at the same time.
                const Case& c = cases[static_cast<std::size_t>(i + t) % cases.size()];
                const Lookup lookup = LookUp(c.address);
                if (!lookup.result || lookup.text != c.expected) {
                    ++wrong[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int count : wrong) {
        EXPECT_EQ(count, 0);
    }
    // How many entries survive depends on when the last clear ran, so only the upper limit is
    // certain. The pass below fills in whatever is absent, after which the count is exact.
    EXPECT_LE(ManufacturerCacheSize(), cases.size());
    for (const Case& c : cases) {
        EXPECT_EQ(LookUp(c.address).text, c.expected);
    }
    EXPECT_EQ(ManufacturerCacheSize(), cases.size());
}

}  // namespace
}  // namespace vireo
