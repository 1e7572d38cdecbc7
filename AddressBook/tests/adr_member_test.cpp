// Address entries: id limits, copies, equality and display texts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "AddressBook/model/adr_member.h"
#include "tests/support/adr/adr_book.h"
#include "tests/support/adr_string_source.h"

namespace {

// The factory returns the base class, so one loop can drive all four kinds through the same SetId
// call.
struct IdCase {
    const char* kind;
    std::function<std::unique_ptr<CAdrMember>()> make;
    uint16_t id;
    bool accepted;
};

TEST(AdrMember, SetIdAcceptsOnlyItsKindsRangeAndKeepsTheIdOnAThrow) {
    auto fax = [] { return std::make_unique<CAdrMemberKvoFax>(); };
    auto mail = [] { return std::make_unique<CAdrMemberKvoEmail>(); };
    auto server = [] { return std::make_unique<CAdrMemberKvoServer>(); };
    auto pc = [] { return std::make_unique<CAdrMemberPcFax>(); };
    // Ids start at 1, as 0 stands for an id that was never set. The upper limits are 200 for fax,
    // 100 for e-mail, 32 for servers and 500 for PC-fax, each tried at the limit and one above it.
    // 65535 is the largest value the id type can hold.
    const IdCase cases[] = {
        {"fax", fax, 0, false},       {"fax", fax, 1, true},         {"fax", fax, 200, true},
        {"fax", fax, 201, false},     {"e-mail", mail, 100, true},   {"e-mail", mail, 101, false},
        {"server", server, 32, true}, {"server", server, 33, false}, {"pc-fax", pc, 500, true},
        {"pc-fax", pc, 501, false},   {"pc-fax", pc, 65535, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " id " + std::to_string(c.id));
        auto m = c.make();
        m->SetId(1); // a previous id that a refused one must leave
        if (c.accepted) {
            m->SetId(c.id);
            EXPECT_EQ(m->GetId(), c.id);
        } else {
            // Caught by hand and not with EXPECT_THROW, because the thrown value, the int 2, is
            // checked as well as its type.
            try {
                m->SetId(c.id);
                ADD_FAILURE() << "accepted";
            } catch (int e) {
                EXPECT_EQ(e, 2);
            }
            EXPECT_EQ(m->GetId(), 1);
        }
    }
}

TEST(AdrMember, IdTextHasThreeDigits) {
    const std::pair<uint16_t, std::u16string> cases[] = {{0, u"000"}, {7, u"007"}, {200, u"200"}};
    for (const auto& [id, text] : cases) {
        CAdrMemberKvoFax f;
        // SetId(0) would throw, so the row for 0 relies on a new entry having that id already.
        if (id)
            f.SetId(id);
        EXPECT_EQ(f.GetIdText(), text) << id;
    }
}

TEST(AdrMember, NewEntriesAreEmptyWithTheirKindsDefaults) {
    CAdrMemberKvoServer s;
    EXPECT_EQ(s.GetId(), 0);
    EXPECT_EQ(s.m_nServerType, 1);
    EXPECT_EQ(s.m_nPort, 0);
    EXPECT_EQ(s.m_nChangeMark, 0);
    CAdrMemberPcFax p;
    EXPECT_EQ(p.m_tUpdated, 0);
    EXPECT_EQ(p.m_nCommMode, 0);
    EXPECT_TRUE(p.GetName().empty());
}

TEST(AdrMember, CopyTakesEveryFieldAndTheMark) {
    CAdrMemberPcFax src = adr_test::PcFax(9, 1331720107);
    src.m_strCompany = u"Co";
    src.m_strNote = u"n";
    src.m_nCommMode = 3;
    src.m_nChangeMark = 1;
    CAdrMemberPcFax dst(&src);
    // IsEqual ignores the change mark and the update time, so it would pass even if the copy had
    // lost them. That is why the next two lines check them separately.
    EXPECT_TRUE(dst.IsEqual(&src));
    EXPECT_EQ(dst.m_tUpdated, 1331720107);
    EXPECT_EQ(dst.m_nChangeMark, 1);
    EXPECT_EQ(dst.GetCompany(), u"Co");
}

TEST(AdrMember, CopyOfNullThrowsAndTheCopyingConstructorSwallowsIt) {
    CAdrMemberKvoFax f;
    EXPECT_THROW(f.Copy(nullptr), int);
    // The exception from Copy does not leave the constructor, so a null source gives an ordinary
    // new entry with id 0.
    CAdrMemberKvoFax g(static_cast<const CAdrMemberKvoFax*>(nullptr));
    EXPECT_EQ(g.GetId(), 0);
    // An entry whose id was never set copies nothing.
    CAdrMemberKvoFax empty;
    // The name is set but the id is not, so an empty name in the copy shows that it is the id that
    // decides whether anything is copied.
    empty.SetName(u"x");
    CAdrMemberKvoFax h(&empty);
    EXPECT_TRUE(h.GetName().empty());
}

TEST(AdrMember, ServerOfTypeTwoCopiesIdAndNameThenThrows) {
    CAdrMemberKvoServer bad = adr_test::Server(4);
    bad.m_nServerType = 2;
    bad.m_nPort = 21;
    CAdrMemberKvoServer target;
    // A value set beforehand tells a field that was left alone from one that was cleared. Copy
    // takes the id and name first and then throws on the type, so the server name, type and port
    // keep what the target had: "keep", 1 and 0, not the source's 21.
    target.m_strServerName = u"keep";
    try {
        target.Copy(&bad);
        ADD_FAILURE() << "type 2 copied";
    } catch (int e) {
        EXPECT_EQ(e, 2);
    }
    EXPECT_EQ(target.GetId(), 4);
    EXPECT_EQ(target.GetName(), bad.GetName());
    EXPECT_EQ(target.m_strServerName, u"keep");
    EXPECT_EQ(target.m_nServerType, 1);
    EXPECT_EQ(target.m_nPort, 0);
    // The copying constructor keeps the same partial copy.
    CAdrMemberKvoServer built(&bad);
    EXPECT_EQ(built.GetId(), 4);
    // Here the server name is empty, as a newly built entry has no earlier value to keep.
    EXPECT_TRUE(built.m_strServerName.empty());
}

TEST(AdrMember, ServerTypeAndPortTexts) {
    kv::test::ScopedStringSource strings;
    const std::pair<uint16_t, std::u16string> cases[] = {
        {1, u"Computer (SMB)"}, {0, u"Server (FTP)"}, {2, u"Server (FTP)"}};
    for (const auto& [type, text] : cases) {
        CAdrMemberKvoServer s;
        s.m_nServerType = type;
        EXPECT_EQ(s.GetServerTypeText(), text) << type;
    }
    // Type 1 has its own string and the other types tried share the second one. Three requests for
    // three calls show that the text is loaded anew each time.
    EXPECT_EQ(strings->requested, (std::vector<uint32_t>{61265, 61266, 61266}));
    CAdrMemberKvoServer s;
    s.m_nPort = 445;
    EXPECT_EQ(s.GetPortText(), u"445");
}

TEST(AdrMember, EqualityIgnoresMarksAndUpdateTimesButNotCase) {
    struct Case {
        const char* what;
        std::function<void(CAdrMemberPcFax&)> change;
        bool equal;
    };
    const Case cases[] = {
        {"mark", [](CAdrMemberPcFax& p) { p.m_nChangeMark = 1; }, true},
        {"update time", [](CAdrMemberPcFax& p) { p.m_tUpdated = 99; }, true},
        {"name case", [](CAdrMemberPcFax& p) { p.SetName(u"pc 3"); }, false},
        {"trailing space", [](CAdrMemberPcFax& p) { p.m_strNote = u" "; }, false},
        {"phone", [](CAdrMemberPcFax& p) { p.m_strPhoneNumber = u"556"; }, false},
        {"company", [](CAdrMemberPcFax& p) { p.m_strCompany = u"c"; }, false},
        {"mode", [](CAdrMemberPcFax& p) { p.m_nCommMode = 1; }, false},
        {"id", [](CAdrMemberPcFax& p) { p.SetId(4); }, false},
    };
    for (const auto& c : cases) {
        CAdrMemberPcFax a = adr_test::PcFax(3);
        CAdrMemberPcFax b = adr_test::PcFax(3);
        // Both entries start out equal and only b is changed, so each row tests a single field.
        c.change(b);
        EXPECT_EQ(a.IsEqual(&b), c.equal) << c.what;
    }
    CAdrMemberPcFax a = adr_test::PcFax(3);
    EXPECT_FALSE(a.IsEqual(nullptr));
    EXPECT_TRUE(a.IsEqual(&a));

    CAdrMemberKvoServer s = adr_test::Server(1);
    CAdrMemberKvoServer t = adr_test::Server(1);
    t.m_nChangeMark = 1;
    // The mark stays set on t from here on, so the inequality after the next change comes from the
    // password alone.
    EXPECT_TRUE(s.IsEqual(&t));
    t.m_strPassword = u"PW";
    EXPECT_FALSE(s.IsEqual(&t));
    CAdrMemberKvoFax f = adr_test::Fax(1, u"1"), g = adr_test::Fax(1, u"2");
    EXPECT_FALSE(f.IsEqual(&g));
    CAdrMemberKvoEmail e = adr_test::Email(1, u"A@b"), h = adr_test::Email(1, u"a@b");
    EXPECT_FALSE(e.IsEqual(&h));
}

TEST(AdrMember, UpdatedOnTextIsEmptyWithoutAnUpdateTime) {
    // An update time of 0 means none was recorded, and it must give an empty text and not the date
    // that 0 would stand for.
    CAdrMemberPcFax p = adr_test::PcFax(1, 0);
    EXPECT_EQ(p.GetUpdatedOnText(), u"");
}

} // namespace
