// Share data and the e-mail texts.
#include <gtest/gtest.h>

#include <functional>

#include "AddressBook/model/adr_share_data.h"
#include "tests/support/adr/adr_book.h"

namespace {

// Mode 0 compares everything the rows change. Mode 2 leaves out the share number and server id, so
// the "numbers" row alone differs between the two modes.
TEST(AdrShareData, EqualityModes) {
    struct Case {
        const char* what;
        std::function<void(CAdrShareData&)> change;
        bool equal_mode0;
        bool equal_mode2;
    };
    const Case cases[] = {
        {"nothing", [](CAdrShareData&) {}, true, true},
        {"numbers",
         [](CAdrShareData& d) {
             d.m_nShareNumber = 4;
             d.m_nServerId = 9;
         },
         false, true},
        {"shared flag", [](CAdrShareData& d) { d.m_bShared = 1; }, false, false},
        {"auto share", [](CAdrShareData& d) { d.m_bAutoShare = 0; }, false, false},
        {"create user", [](CAdrShareData& d) { d.m_bCreateUser = 1; }, false, false},
        {"folder case", [](CAdrShareData& d) { d.m_strLocalFolder = u"/home/U/scans"; }, false,
         false},
        {"computer", [](CAdrShareData& d) { d.m_strComputerName = u"pc2"; }, false, false},
    };
    for (const auto& c : cases) {
        // Both sides are built anew for each row and only b is changed, so a row tests its own
        // change and nothing left over from the row before.
        CAdrShareData a = adr_test::Share(3);
        CAdrShareData b = adr_test::Share(3);
        c.change(b);
        EXPECT_EQ(a.IsEqual(&b, 0), c.equal_mode0) << c.what;
        EXPECT_EQ(a.IsEqual(&b, 2), c.equal_mode2) << c.what;
    }
    CAdrShareData a;
    // A null partner is simply unequal here, whereas CAdrSubComm::IsEqual throws on null.
    EXPECT_FALSE(a.IsEqual(nullptr, 0));
}

// A match needs the server id, share name, path, user name and password to agree. A server id of 0
// is no wildcard and fails like any other wrong id.
TEST(AdrShareData, MatchesServerIgnoresComputerAndFolderButNotCase) {
    struct Case {
        const char* what;
        std::function<void(CAdrShareData&)> change;
        bool matches;
    };
    const Case cases[] = {
        {"same", [](CAdrShareData&) {}, true},
        {"computer", [](CAdrShareData& d) { d.m_strComputerName = u"other"; }, true},
        {"folder", [](CAdrShareData& d) { d.m_strLocalFolder = u"/tmp"; }, true},
        {"share name case", [](CAdrShareData& d) { d.m_strShareName = u"Scans"; }, false},
        {"path", [](CAdrShareData& d) { d.m_strPath = u"\\out"; }, false},
        {"user", [](CAdrShareData& d) { d.m_strUserName = u"x"; }, false},
        {"password", [](CAdrShareData& d) { d.m_strPassword = u"PW"; }, false},
        {"other server", [](CAdrShareData& d) { d.m_nServerId = 4; }, false},
        {"no server", [](CAdrShareData& d) { d.m_nServerId = 0; }, false},
    };
    // The entry and the share data are both made from 3, so the unchanged "same" row must match
    // before the other rows can prove anything.
    const CAdrMemberKvoServer entry = adr_test::Server(3);
    for (const auto& c : cases) {
        CAdrShareData d = adr_test::Share(3);
        c.change(d);
        EXPECT_EQ(d.MatchesServer(entry), c.matches) << c.what;
    }
}

TEST(AdrShareData, CopyOfNullChangesNothing) {
    CAdrShareData d = adr_test::Share(3);
    d.m_nShareNumber = 2;
    // Copying from null must return without resetting the target, so the server id 3 from the
    // setup survives.
    d.Copy(nullptr);
    EXPECT_EQ(d.m_nServerId, 3);
    CAdrShareData e;
    e.Copy(&d);
    EXPECT_TRUE(e.IsEqual(&d, 0));
    // The cast gives the null a pointer type, so the constructor taking a pointer is chosen. The
    // result must look like a default object, with server id 0 and an empty share name.
    CAdrShareData empty(static_cast<const CAdrShareData*>(nullptr));
    EXPECT_EQ(empty.m_nServerId, 0);
    EXPECT_TRUE(empty.GetShareName().empty());
}

TEST(AdrSubComm, CopyCarriesTheTextsOnly) {
    CAdrSubComm a;
    a.m_strSubject = u"Scan";
    a.m_strBody = u"Body";
    a.m_nChangeMark = 1;
    CAdrSubComm b;
    b.Copy(&a);
    EXPECT_EQ(b.GetSubject(), u"Scan");
    EXPECT_EQ(b.GetBody(), u"Body");
    // The mark stays at b's own 0 although a has 1. The next check shows that IsEqual does not
    // look at the mark either.
    EXPECT_EQ(b.m_nChangeMark, 0);
    EXPECT_TRUE(a.IsEqual(&b));
    b.m_strBody = u"body";
    EXPECT_FALSE(a.IsEqual(&b));
    // Callers must not pass null to Copy or IsEqual of this class: both throw an int instead of
    // ignoring it.
    EXPECT_THROW(a.Copy(nullptr), int);
    EXPECT_THROW(a.IsEqual(nullptr), int);
}

} // namespace
