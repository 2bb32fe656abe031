/*
 * Runs AddressFromHardwareId over a table of identifiers and compares the text it returns with the
 * expected address. The rows pin two rules tried in order: the twelve units after the first
 * underscore, taken unexamined, and, where fewer follow it, the twelve after the first ampersand,
 * which must all be hexadecimal digits. Either take is split into pairs that are joined in reverse
 * order, and an empty result means that neither rule gave an address.
 */
#include <gtest/gtest.h>

#include <string>

#include "interfaces/hardware_id_address.h"
#include "sim_session.h"

namespace vireo {
namespace {

using test::Utf8;

struct AddressCase {
    std::u16string identifier;
    std::u16string address;
    const char* why;
};

TEST(AddressFromHardwareId, TakesTheAddressByPositionAfterTheFirstSeparator) {
    // Traced for P_QQ&A1B2C3D4E5F6: the take is QQ&A1B2C3D4E, its pairs are QQ, &A, 1B, 2C, 3D and
    // 4E, and reversed they give 4E:3D:2C:1B:&A:QQ.
    const AddressCase cases[] = {
        {u"XYZ_A1B2C3D4E5F6", u"F6:E5:D4:C3:B2:A1", "underscore rule, groups reversed"},
        {u"_A1B2C3D4E5F6", u"F6:E5:D4:C3:B2:A1", "underscore at 0, exactly 12 units after it"},
        {u"XYZ_A1B2C3D4E5F", u"", "11 units after the underscore, no ampersand"},
        {u"XYZ_A1B2C3D4E5F6_77", u"F6:E5:D4:C3:B2:A1", "first underscore only, rest ignored"},
        {u"Q_ghijklmnopqr", u"qr:op:mn:kl:ij:gh", "underscore take is not examined"},
        {u"P_QQ&A1B2C3D4E5F6", u"4E:3D:2C:1B:&A:QQ", "underscore rule wins over the ampersand"},
        {u"K&A1B2C3D4E5F6_X", u"F6:E5:D4:C3:B2:A1", "short underscore take, ampersand rule"},
        {u"K&a1b2c3d4e5f6", u"f6:e5:d4:c3:b2:a1", "ampersand rule keeps lower case"},
        {u"K&A1B2C3D4E5FG", u"", "G is no hexadecimal digit"},
        {u"K&ZZ&A1B2C3D4E5F6", u"", "a later ampersand is never tried"},
        {u"X&A1B2C3D4E5F", u"", "11 units after the ampersand"},
        {u"XYZ_000000000000", u"00:00:00:00:00:00", "all-zero address is an address"},
        {u"", u"", "empty identifier"},
        {u"&A1B2C3D4E5F6", u"F6:E5:D4:C3:B2:A1", "ampersand at 0"},
        {u"X&A1B2C3D4E5F6_ZZZZZZZZZZZZ", u"ZZ:ZZ:ZZ:ZZ:ZZ:ZZ",
         "underscore rule wins even over a valid ampersand take before it"},
        {u"K&A1B2C3:4E5F6", u"", "one non-hex unit in the middle of the ampersand take"},
        {u"K&A1b2C3d4E5f6", u"f6:E5:d4:C3:b2:A1", "mixed case kept unit by unit"},
        {u"_a: b&c:d e:f", u":f: e::d:&c: b:a:", "colons, spaces and ampersands pass unchanged"},
        {u"BTHENUM\\Dev_332211562500", u"00:25:56:11:22:33", "a typical identifier"},
        {u"K&A1B2C3D4E5F6\u00e9\u4e2d", u"F6:E5:D4:C3:B2:A1", "units after the take ignored"},
        {u"K&A1B2C3D4E5F\u0666", u"", "an Arabic-Indic digit is no hexadecimal digit"},
    };
    for (const auto& c : cases) {
        // The row's reason is printed on a failure, and EXPECT lets the remaining rows run.
        EXPECT_EQ(Utf8(AddressFromHardwareId(c.identifier)), Utf8(c.address))
            << Utf8(c.identifier) << ": " << c.why;
    }
}

}  // namespace
}  // namespace vireo
