// The ASCII classes and folding under a caller's Turkish LC_CTYPE, where
// <cctype> and strcasecmp no longer fold 'I' and 'i' into each other.
#include <gtest/gtest.h>

#include "base/ascii.h"
#include "tests/support/scoped_locale.h"

namespace {

TEST(AsciiLocale, ATurkishLcCtypeChangesNothing) {
    kv::test::TurkishLetters turkish;
    REQUIRE_LOCALE(turkish);
    EXPECT_EQ(kv::ascii_lower("BEGIN:VCARD;TYPE=INTERNET"), "begin:vcard;type=internet");
    EXPECT_EQ(kv::ascii_upper("serialNumber, title, email"), "SERIALNUMBER, TITLE, EMAIL");
    EXPECT_TRUE(kv::ascii_equal_nocase("FILE", "file"));
    EXPECT_TRUE(kv::ascii_starts_with_nocase("/STIEVENT:{x}", "/StiEvent:"));
    EXPECT_EQ(kv::ascii_to_lower('I'), 'i');
    EXPECT_EQ(kv::ascii_to_upper('i'), 'I');
}

} // namespace
