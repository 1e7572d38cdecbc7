/*
 * Checks the parsers that turn the text output of Samba's tools into shares, using fixed strings
 * in place of running the tools. Both listing parsers are expected to drop sections without a
 * usable path, and the testparm one also leaves out [global]. The last test gathers malformed and
 * borderline input, plus the parser for a single parameter's value.
 */
#include "platform/netshare/listing.h"

#include <gtest/gtest.h>

namespace kv::netshare {
namespace {

TEST(Listing, UsershareInfo) {
    // The first comment contains a second "=", so a line must be split at its first one. Three
    // sections give two shares, because [nopath] has no path.
    const char* text = "[scan_ab12cd34$]\n"
                       "path=/home/alice/scans\n"
                       "comment=Sharing for the scanner = scans\n"
                       "usershare_acl=S-1-22-1-1001:F,\n"
                       "guest_ok=n\n"
                       "\n"
                       "[nopath]\n"
                       "comment=x\n"
                       "[second]\n"
                       "path=/srv/a b\n";
    const auto shares = parse_usershare_info(text);
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_EQ(shares[0].name, "scan_ab12cd34$");
    EXPECT_EQ(shares[0].path, "/home/alice/scans");
    EXPECT_EQ(shares[0].remark, "Sharing for the scanner = scans");
    EXPECT_EQ(shares[1].name, "second");
    EXPECT_EQ(shares[1].path, "/srv/a b");
}

TEST(Listing, TestparmSections) {
    // [global] has a path but must not be listed, and [homes] has none. The header "[broken" lacks
    // its bracket, so the path below it must neither form a share nor replace the one of print$.
    const char* text = "# Global parameters\n"
                       "[global]\n"
                       "\tpath = /not/a/share\n"
                       "\tworkgroup = WORKGROUP\n"
                       "\n"
                       "\n"
                       "[homes]\n"
                       "\tbrowseable = No\n"
                       "\tcomment = Home Directories\n"
                       "\n"
                       "[print$]\n"
                       "\tcomment = Printer Drivers\n"
                       "\tpath = /var/lib/samba/printers\n"
                       "[broken\n"
                       "\tpath = /ignored\n";
    const auto shares = parse_testparm_shares(text);
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0].name, "print$");
    EXPECT_EQ(shares[0].path, "/var/lib/samba/printers");
    EXPECT_EQ(shares[0].remark, "Printer Drivers");
}

TEST(Listing, EdgeCases) {
    // Each row gives the number of shares expected; "[a]\n[b]\npath=/y\n" gives 1, since the path
    // belongs to [b] alone.
    struct Case {
        const char* text;
        size_t count;
    } cases[] = {
        {"", 0},
        {"path=/x\n", 0},     // outside a section
        {"[]\npath=/x\n", 0}, // no name
        {"[a]\npath=\n", 0},  // empty path
        {"[a]\r\npath=/x\r\n", 1},
        {"[a]\npath=/x", 1}, // no final newline
        {"[a]\n[b]\npath=/y\n", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_usershare_info(c.text).size(), c.count) << c.text;
    // The value comes back without its line end, and empty output gives an empty value.
    EXPECT_EQ(parse_testparm_parameter("KVHOST\n"), "KVHOST");
    EXPECT_EQ(parse_testparm_parameter(""), "");
}

} // namespace
} // namespace kv::netshare
