/*
 * Checks how address bytes become text, which texts count as no address, and how a class of device
 * becomes a type name.
 */
#include <gtest/gtest.h>

#include "classic/address_text.h"
#include "classic/device_type.h"
#include "sim_session.h"

namespace vireo {
namespace {

TEST(AddressText, WritesMostSignificantByteFirstInUpperCase) {
    struct Case {
        std::uint8_t bytes[6];  // platform order: index 0 least significant
        const char16_t* text;
    };
    // Read from index 5 down to 0, the first row gives 00, 1A, 7D, 0A, 0B, 0C. Only the all-zero
    // row would still pass with the bytes in the opposite order.
    const Case cases[] = {
        {{0x0C, 0x0B, 0x0A, 0x7D, 0x1A, 0x00}, u"00:1A:7D:0A:0B:0C"},
        {{0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA}, u"AA:BB:CC:DD:EE:FF"},
        {{0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, u"00:00:00:00:00:01"},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, u"00:00:00:00:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::Utf8(FormatAddressText(c.bytes)), test::Utf8(c.text));
    }
}

TEST(AddressText, OnlyEmptyAndAllZeroTextsMeanNoAddress) {
    EXPECT_TRUE(IsNoAddress(u""));
    EXPECT_TRUE(IsNoAddress(u"00:00:00:00:00:00"));
    EXPECT_FALSE(IsNoAddress(u"00:00:00:00:00:01"));
    // One group too many or one digit too few is not the zero address, so a prefix match would
    // fail here.
    EXPECT_FALSE(IsNoAddress(u"00:00:00:00:00:00:00"));
    EXPECT_FALSE(IsNoAddress(u"00:00:00:00:00:0"));
}

TEST(DeviceType, NamesTheMajorClassAndIgnoresOtherBits) {
    struct Case {
        std::uint32_t classOfDevice;
        const char16_t* type;
    };
    // Bits 8 to 12 alone decide: 0x240404 gives 4, Audio, and 0xFFE2FF gives 2, Phone, with every
    // other bit set. The last row works out to 0xE100, which gives 1, Computer.
    const Case cases[] = {
        {0x000000, u"Unknown"}, {0x000100, u"Computer"}, {0x00020C, u"Phone"},
        {0x000300, u"Network"}, {0x240404, u"Audio"},    {0x002540, u"Peripheral"},
        {0x000600, u"Imaging"}, {0x000704, u"Wearable"}, {0x000800, u"Toy"},
        {0x000900, u"Health"},  {0x000A00, u"Unknown"},  {0x001F00, u"Unknown"},
        {0xFFE0FF, u"Unknown"}, {0xFFE2FF, u"Phone"},    {0x00FF00 & ~0x1E00u, u"Computer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::Utf8(DeviceTypeFromClass(c.classOfDevice)), test::Utf8(c.type))
            << std::hex << "class of device 0x" << c.classOfDevice;
    }
}

}  // namespace
}  // namespace vireo
