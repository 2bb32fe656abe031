#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/address_text_parse.h"
#include "platform/utf8_to_utf16.h"

namespace {

// The decoder serves the scenario's texts (which must be well-formed), BlueZ's names and the
// host program's arguments (where each bad byte stands as U+FFFD): one table for both answers.
TEST(Utf8ToUtf16, DecodesWellFormedTextAndReplacesEachBadByte) {
    struct Case {
        const char* what;
        std::string input;
        std::u16string expected;
        bool wellFormed;
    };
    const std::vector<Case> cases = {
        {"empty", "", u"", true},
        {"ASCII", "Pixel 7", u"Pixel 7", true},
        {"two-byte", "Caf\xC3\xA9", u"Caf\u00E9", true},
        {"three-byte", "\xE8\x93\x9D\xE7\x89\x99", u"\u84DD\u7259", true},
        {"four-byte becomes a surrogate pair", "\xF0\x9F\x8E\xA7", u"\U0001F3A7", true},
        {"largest character", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
        {"stray continuation byte", "a\x80z", u"a\uFFFDz", false},
        {"cut-off sequence at the end", "a\xE2\x82", u"a\uFFFD\uFFFD", false},
        {"lead byte before ASCII",
         "\xC3"
         "A",
         u"\uFFFDA", false},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD", false},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"byte that starts nothing",
         "\xFF"
         "b",
         u"\uFFFDb", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vireo::Utf8ToUtf16(c.input), c.expected) << c.what;
        const auto strict = vireo::Utf8ToUtf16IfValid(c.input);
        ASSERT_EQ(strict.has_value(), c.wellFormed) << c.what;
        if (strict) {
            EXPECT_EQ(*strict, c.expected) << c.what;
        }
    }
}

// Scenario files and BlueZ both write addresses so; a text off by one character must not read
// as some other device's address.
TEST(ParseColonAddress, ReadsOnlyTheExactForm) {
    struct Case {
        const char* what;
        const char* input;
        std::optional<std::uint64_t> expected;
    };
    const std::vector<Case> cases = {
        {"upper case", "00:1A:7D:0A:0B:0C", 0x001A7D0A0B0Cull},
        {"lower case, first byte most significant", "aa:bb:cc:dd:ee:ff", 0xAABBCCDDEEFFull},
        {"all zero", "00:00:00:00:00:00", 0ull},
        {"dashes", "00-1A-7D-0A-0B-0C", std::nullopt},
        {"one group short", "00:1A:7D:0A:0B", std::nullopt},
        {"a character too many", "00:1A:7D:0A:0B:0C:", std::nullopt},
        {"not a hexadecimal digit", "00:1A:7D:0A:0B:0G", std::nullopt},
        {"separator moved", "001:A:7D:0A:0B:0C", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vireo::ParseColonAddress(c.input), c.expected) << c.what;
    }
}

}  // namespace
