/*
 * Table-driven checks of the validators for user names, share names, remarks, comments and
 * passwords. The name tests pair each input with the verdict it must get and print a narrowed copy
 * of the name on failure, while the last test calls the other validators directly. Boundaries come
 * in pairs, such as a user name of 32 characters accepted and one of 33 refused.
 */
#include "sharing/share_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace brantholm {
namespace {

struct NameCase {
    std::u16string name;
    bool valid;
};

TEST(ShareRules, UserNames) {
    const NameCase cases[] = {
        {u"ZT_ab12CD34", true},
        {u"_scan", true},
        {u"a.b-c_d", true},
        {u"a", true},
        {std::u16string(32, u'a'), true},
        {std::u16string(33, u'a'), false},
        {u"", false},
        {u"9lives", false},
        {u"-x", false},
        {u".hidden", false},
        {u"a b", false},
        {u"a:b", false},
        {u"a\nb", false},
        {u"a/b", false},
        {u"ä", false},
        {u"a$", false},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(IsValidUserName(c.name), c.valid) << std::string(c.name.begin(), c.name.end());
}

TEST(ShareRules, ShareNames) {
    // 80 units pass and 81 fail. The entry with an embedded NUL gives its length, 3, since the
    // string would otherwise end at "a" and the NUL would go untested.
    const NameCase cases[] = {
        {u"SCAN_AB12CD34$", true},
        {u"Scans of the office", true},
        {u"Überall", true},
        {std::u16string(80, u'A'), true},
        {std::u16string(81, u'A'), false},
        {u"", false},
        {u" lead", false},
        {u"trail ", false},
        {u"...", false},
        {u"-x", false},
        {u"a%b", false},
        {u"a\nb", false},
        {u"a\tb", false},
        {std::u16string(u"a\0b", 3), false},
        {u"a\x7f", false},
        {u"a\xd800", false},
        // Samba's own sections, in any case; names that only contain them pass.
        {u"IPC$", false},
        {u"ipc$", false},
        {u"homes", false},
        {u"HOMES", false},
        {u"printers", false},
        {u"Print$", false},
        {u"global", false},
        {u"GLOBAL", false},
        {u"homes2", true},
        {u"IPC", true},
        {u"my global", true},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(IsValidShareName(c.name), c.valid) << std::string(c.name.begin(), c.name.end());
    // The reserved character stands between two letters, so a refusal cannot come from the rules
    // about how a name begins or ends.
    for (char16_t reserved : std::u16string_view(u"\"/:|<>;,*?\\[]+="))
        EXPECT_FALSE(IsValidShareName(std::u16string(u"a") + reserved + u"b")) << char(reserved);
}

TEST(ShareRules, RemarksCommentsAndPasswords) {
    EXPECT_TRUE(IsValidRemark(u"Sharing for the scanner to save the scanned images to PC"));
    EXPECT_TRUE(IsValidRemark(u""));
    EXPECT_FALSE(IsValidRemark(u"two\nlines"));
    EXPECT_TRUE(IsValidComment(u"Account for the scanner to save the scanned images to PC"));
    EXPECT_FALSE(IsValidComment(u"a:b"));
    EXPECT_FALSE(IsValidComment(u"a\rb"));
    EXPECT_TRUE(IsValidPassword(u"Pw4scanner0AbC"));
    EXPECT_TRUE(IsValidPassword(u"with space and ü"));
    EXPECT_FALSE(IsValidPassword(u"pw\nroot"));
    EXPECT_FALSE(IsValidPassword(u"pw\r"));
    // The count of 4 keeps the NUL and the x behind it; without it the password tested would be
    // just "pw".
    EXPECT_FALSE(IsValidPassword(std::u16string(u"pw\0x", 4)));
}

} // namespace
} // namespace brantholm
