// vireo_utf8.h is what C users print vireo's texts with: a wrong byte here shows as mojibake in
// every program built on it, and an overrun past `size` corrupts the caller's stack.
#include <gtest/gtest.h>
#include <vireo_utf8.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Case {
    std::vector<vireo_char> text;  // without the NUL
    std::size_t size;
    std::string utf8;
    const char* what;
};

std::string Converted(std::vector<vireo_char> text, std::size_t size) {
    text.push_back(0);
    std::vector<char> out(size + 8, '#');  // the bytes past `size` must stay untouched
    const char* result = vireo_utf8(text.data(), out.data(), size);
    EXPECT_EQ(result, out.data());
    for (std::size_t i = size; i < out.size(); ++i) {
        EXPECT_EQ(out[i], '#') << "written past the end, at " << i;
    }
    return size == 0 ? std::string("(untouched)") : std::string(out.data());
}

TEST(Utf8Header, ConvertsWholeCharactersAndCutsOnlyBetweenThem) {
    const Case cases[] = {
        {{u'A', u'b'}, 16, "Ab", "ASCII"},
        {{0x00E9, 0x00DF}, 16, "\xC3\xA9\xC3\x9F", "two-byte characters"},
        {{0x5F20, 0x4F1F}, 16, "\xE5\xBC\xA0\xE4\xBC\x9F", "Chinese, three bytes each"},
        {{0xD83D, 0xDE00}, 16, "\xF0\x9F\x98\x80", "a surrogate pair, four bytes"},
        {{0xD83D, u'x'}, 16, "\xEF\xBF\xBDx", "a lone high surrogate"},
        {{0xDE00}, 16, "\xEF\xBF\xBD", "a lone low surrogate"},
        {{0xDE00, 0xD83D}, 16, "\xEF\xBF\xBD\xEF\xBF\xBD", "a pair in the wrong order"},
        {{0xFFFF}, 16, "\xEF\xBF\xBF", "the last unit that is a character of its own"},
        {{u'a', 0x5F20}, 4, "a", "a three-byte character that does not fit is left out"},
        {{u'a', 0x5F20}, 5, "a\xE5\xBC\xA0", "exactly room enough"},
        {{0xD83D, 0xDE00}, 4, "", "a pair is never cut in half"},
        {{u'a', u'b'}, 1, "", "room for the NUL alone"},
        {{u'a'}, 0, "(untouched)", "no room at all"},
        {{}, 4, "", "the empty text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Converted(c.text, c.size), c.utf8) << c.what;
    }
}

TEST(Utf8Header, SizeMacroHoldsTheWorstCaseOfAFullBuffer) {
    // 255 units of the widest kind (three bytes each) and the NUL fill VIREO_UTF8_SIZE(256).
    std::vector<vireo_char> widest(255, static_cast<vireo_char>(0x5F20));
    const std::string utf8 = Converted(widest, VIREO_UTF8_SIZE(256));
    EXPECT_EQ(utf8.size(), 3u * 255);
    EXPECT_EQ(VIREO_UTF8_SIZE(18), 55u);
}

TEST(Utf8Header, NullTextAndNullBufferAreSafe) {
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_STREQ(vireo_utf8(nullptr, out, sizeof out), "");
    EXPECT_EQ(vireo_utf8(VIREO_TEXT("a"), nullptr, 4), nullptr);
}

}  // namespace
