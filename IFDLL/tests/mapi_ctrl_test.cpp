/*
 * Reads persons and distribution lists from address books into the record lists of a CAbifData.
 * Most tests fill a MemoryAddrBook and pass it through MemoryCtrl, so that only the shared reader
 * is under test. The later ones go through CWabCtrl and CMapiXCtrl, which find their provider by
 * way of registry and ini files written to a temporary directory. Environment variables stand in
 * for the user's pick, so they must be set before Read is called.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "IFDLL/abif_records.h"
#include "IFDLL/mapi_x_ctrl.h"
#include "IFDLL/utf16.h"
#include "IFDLL/wab_ctrl.h"
#include "platform/addrbook/memory_addrbook.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace yarnstok;
using namespace kv::addrbook;

// The reader over an in-memory book handed to it on Open.
class MemoryCtrl : public CMapiCtrl {
public:
    // Takes ownership of the book and keeps it back until Open, as a real provider delivers its
    // book only then.
    explicit MemoryCtrl(std::unique_ptr<MemoryAddrBook> book) : next_(std::move(book)) {}
    void FreeBuffer(std::vector<Row>& rows) override { rows.clear(); }
    uint32_t Open(const std::u16string&) override {
        // The move empties next_, so a second Open finds no book and fails; one controller serves
        // one read.
        book_ = std::move(next_);
        return book_ ? 0 : ABIF_ERR_FAILED;
    }
    uint32_t Close() override {
        // Destroys the book, so nothing may refer to its rows after Close.
        book_.reset();
        return 0;
    }

private:
    std::unique_ptr<MemoryAddrBook> next_;
};

class AddrBookRead : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry files, the default address book and the test's own files share one
        // temporary directory, so no setting of the host takes part.
        env_.set("KV_REGISTRY_DIR", dir_.path());
        env_.set("KV_ADDRBOOK_PICK", "all");
        env_.set("XDG_DATA_HOME", dir_.path());
    }
    // Consumes the book and drops the controller before returning, so the tests look at the
    // records in out after the reader and its book are gone. The three counters land in the
    // fixture.
    uint32_t Read(std::unique_ptr<MemoryAddrBook> book, int32_t kind, CAbifData& out) {
        MemoryCtrl ctrl(std::move(book));
        const uint32_t r = ctrl.Read(nullptr, u"", kind, out, &examined, &skipped, &added);
        return r;
    }
    std::vector<std::u16string> Fax(const CAbifData& d) {
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < d.List<CAbifFaxData>().GetCount(); ++i) {
            const CAbifFaxData& r = d.List<CAbifFaxData>().GetAt(i);
            // Joins name and number, as in "Ann:0311", so one vector comparison checks the
            // content, order and count of the records.
            out.push_back(GetField(&r, fields::fax::name) + u":" + GetField(&r, fields::fax::fax));
        }
        return out;
    }
    std::vector<std::u16string> Mail(const CAbifData& d) {
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < d.List<CAbifEMailData>().GetCount(); ++i)
            out.push_back(GetField(&d.List<CAbifEMailData>().GetAt(i), fields::email::address));
        return out;
    }
    kv::test::TempDir dir_;
    kv::test::ScopedEnv env_;
    // They start at -1, so a counter that Read leaves untouched differs from a genuine 0.
    int32_t examined = -1, skipped = -1, added = -1;
};

Row Person(const std::string& name) {
    // The display name is the first property of the row; one test relies on finding it at index 0.
    return {Prop::Text(PR_DISPLAY_NAME, name)};
}

TEST_F(AddrBookRead, BusinessAndHomeFaxGiveTwoRecords) {
    auto book = std::make_unique<MemoryAddrBook>();
    Row p = Person("Ann");
    p.push_back(Prop::Text(PR_BUSINESS_FAX_NUMBER, "0311"));
    p.push_back(Prop::Text(PR_HOME_FAX_NUMBER, "0322"));
    book->AddPerson("a", p);
    CAbifData out;
    ASSERT_EQ(Read(std::move(book), 4, out), 0u);
    EXPECT_EQ(Fax(out), (std::vector<std::u16string>{u"Ann:0311", u"Ann:0322"}));
    // Records are numbered from 1 in the order they are added, so the home fax gets 2.
    EXPECT_EQ(GetField(&out.Fax().GetAt(1), fields::fax::number), 2);
    // Counts records rather than persons: one entry with two fax numbers adds 2.
    EXPECT_EQ(added, 2);
    EXPECT_EQ(skipped, 0);
}

TEST_F(AddrBookRead, FaxAddressPicksTheNumberItEndsWith) {
    auto book = std::make_unique<MemoryAddrBook>();
    Row p = Person("Bob");
    p.push_back(Prop::Text(PR_BUSINESS_FAX_NUMBER, "0311"));
    p.push_back(Prop::Text(PR_HOME_FAX_NUMBER, "0322"));
    // "Bob@0322" ends with the home number, so only that one is taken. Without a fax address, as
    // in the test before, both numbers would give records.
    p.push_back(Prop::Text(PR_EMAIL_ADDRESS, "Bob@0322"));
    p.push_back(Prop::Text(PR_ADDRTYPE, "FAX"));
    book->AddPerson("b", p);
    CAbifData out;
    ASSERT_EQ(Read(std::move(book), 1, out), 0u);
    EXPECT_EQ(Fax(out), std::vector<std::u16string>{u"Bob:0322"});
}

TEST_F(AddrBookRead, BadNumbersAndNamesAreSkippedAndCounted) {
    auto book = std::make_unique<MemoryAddrBook>();
    // "03 11" fails through its space alone and "(03)11" through its parentheses alone; "+49 30"
    // has a space as well as the plus sign.
    for (const char* n : {"+49 30", "03 11", "(03)11"}) {
        Row p = Person(std::string("P") + n);
        p.push_back(Prop::Text(PR_PRIMARY_FAX_NUMBER, n));
        book->AddPerson(n, p);
    }
    Row good = Person("Good");
    // Stars, hashes, colons, equals signs and hyphens pass beside digits, and the number is stored
    // unchanged.
    good.push_back(Prop::Text(PR_PRIMARY_FAX_NUMBER, "*#:=-1"));
    book->AddPerson("g", good);
    Row unnamed = {Prop::Text(PR_PRIMARY_FAX_NUMBER, "1")};
    book->AddPerson("u", unnamed);
    // The name property is present but holds an error instead of a text, and counts as no name.
    Row error_name = {Prop::Error(PR_DISPLAY_NAME), Prop::Text(PR_PRIMARY_FAX_NUMBER, "1")};
    book->AddPerson("e", error_name);
    CAbifData out;
    ASSERT_EQ(Read(std::move(book), 4, out), 0u);
    EXPECT_EQ(Fax(out), std::vector<std::u16string>{u"Good:*#:=-1"});
    EXPECT_EQ(examined, 6);
    // Three bad numbers, one missing name and one name in error make 5 of the 6 entries examined.
    EXPECT_EQ(skipped, 5);
    EXPECT_EQ(added, 1);
}

TEST_F(AddrBookRead, ListOfThreeGivesThreeMailRecordsAndNoGroup) {
    auto book = std::make_unique<MemoryAddrBook>();
    for (const char* n : {"x", "y", "z"}) {
        Row p = Person(n);
        p.push_back(Prop::Text(PR_EMAIL_ADDRESS, std::string(n) + "@example.com"));
        p.push_back(Prop::Text(PR_ADDRTYPE, "SMTP"));
        book->AddPerson(n, p);
    }
    // Members are given by key, while the pick below goes by the display name "Team", not by the
    // key "L".
    book->AddList("L", "Team", {"x", "y", "z"});
    env_.set("KV_ADDRBOOK_PICK", "Team");
    CAbifData out;
    ASSERT_EQ(Read(std::move(book), 8, out), 0u);
    EXPECT_EQ(Mail(out),
              (std::vector<std::u16string>{u"x@example.com", u"y@example.com", u"z@example.com"}));
    // The list is replaced by its members; the three persons arrive as plain mail records and no
    // group is created for them.
    EXPECT_EQ(out.EMailGroup().GetCount(), 0);
}

TEST_F(AddrBookRead, DefaultEqualToPrimaryComesOnce) {
    auto book = std::make_unique<MemoryAddrBook>();
    Row p = Person("Cy");
    p.push_back(Prop::Text(PR_EMAIL_ADDRESS, "cy@a.example"));
    p.push_back(Prop::Text(PR_ADDRTYPE, "SMTP"));
    // This list and the types below belong together by position, so "x@y" has type X400 and is
    // left out.
    p.push_back(Prop::List(PR_CONTACT_EMAIL_ADDRESSES, {"cy@b.example", "cy@a.example", "x@y"}));
    p.push_back(Prop::List(PR_CONTACT_ADDRTYPES, {"SMTP", "SMTP", "X400"}));
    p.push_back(Prop::Long(PR_CONTACT_DEFAULT_ADDRESS_INDEX, 1));
    book->AddPerson("c", p);
    CAbifData out;
    ASSERT_EQ(Read(std::move(book), 8, out), 0u);
    EXPECT_EQ(Mail(out), (std::vector<std::u16string>{u"cy@b.example", u"cy@a.example"}));
}

// A list containing itself, directly or through another list: the walk ends
// and every member comes once.
TEST_F(AddrBookRead, ListCyclesEnd) {
    for (bool direct : {true, false}) {
        auto book = std::make_unique<MemoryAddrBook>();
        for (const char* n : {"m1", "m2"}) {
            Row p = Person(n);
            p.push_back(Prop::Text(PR_PRIMARY_FAX_NUMBER, "1"));
            book->AddPerson(n, p);
        }
        if (direct) {
            // The walk takes m1, meets A again while already inside it, and still has to go on to
            // m2.
            book->AddList("A", "A", {"m1", "A", "m2"});
        } else {
            // Here the way back to A leads through B; m2 comes after the repeated A and must not
            // be lost.
            book->AddList("A", "A", {"m1", "B"});
            book->AddList("B", "B", {"A", "m2"});
        }
        env_.set("KV_ADDRBOOK_PICK", "A");
        CAbifData out;
        ASSERT_EQ(Read(std::move(book), 4, out), 0u);
        EXPECT_EQ(Fax(out), (std::vector<std::u16string>{u"m1:1", u"m2:1"})) << direct;
    }
}

TEST_F(AddrBookRead, PickCancelledOrEmptyAndFullList) {
    // Every Read consumes its book, so each call needs a fresh one.
    auto make = [] {
        auto book = std::make_unique<MemoryAddrBook>();
        for (const char* n : {"a", "b", "c"}) {
            Row p = Person(n);
            p.push_back(Prop::Text(PR_PRIMARY_FAX_NUMBER, "1"));
            book->AddPerson(n, p);
        }
        return book;
    };
    CAbifData out;
    // Cancelling is an error code of its own, while picking nobody is a success without records.
    // The count below covers both calls, since they share out.
    env_.set("KV_ADDRBOOK_PICK", "cancel");
    EXPECT_EQ(Read(make(), 4, out), ABIF_ERR_CANCELLED);
    env_.set("KV_ADDRBOOK_PICK", "none");
    EXPECT_EQ(Read(make(), 4, out), 0u);
    EXPECT_EQ(out.Fax().GetCount(), 0);
    env_.set("KV_ADDRBOOK_PICK", "all");
    // Three persons with one number each meet a limit of 2: the third is refused and the first two
    // remain.
    out.Fax().SetLimit(2);
    EXPECT_EQ(Read(make(), 4, out), ABIF_ERR_LIMIT);
    EXPECT_EQ(out.Fax().GetCount(), 2); // what fitted stays
}

TEST_F(AddrBookRead, PcFaxRecordsCarryCompanyAndNote) {
    auto book = std::make_unique<MemoryAddrBook>();
    Row p = Person("D\u00FCrer"); // PC-fax names are not limited to ASCII
    // Writes the name again as explicit UTF-8 bytes, so the test does not depend on the character
    // set the compiler uses for narrow literals.
    p[0].text = "D\xC3\xBCrer";
    p.push_back(Prop::Text(PR_COMPANY_NAME, "Co"));
    p.push_back(Prop::Text(PR_COMMENT, "note"));
    p.push_back(Prop::Text(PR_PRIMARY_FAX_NUMBER, "12"));
    book->AddPerson("d", p);
    CAbifData out;
    // Kind 2 fills the MyFax list, whose records also have room for a company and a note.
    ASSERT_EQ(Read(std::move(book), 2, out), 0u);
    ASSERT_EQ(out.MyFax().GetCount(), 1);
    EXPECT_EQ(GetField(&out.MyFax().GetAt(0), fields::myfax::name), u"D\u00FCrer");
    EXPECT_EQ(GetField(&out.MyFax().GetAt(0), fields::myfax::company), u"Co");
    EXPECT_EQ(GetField(&out.MyFax().GetAt(0), fields::myfax::note), u"note");
}

// One person with a mail address and two fax numbers, and a group holding that person and itself.
// Reading everything therefore reaches the person twice, which gives four fax records or two mail
// records.
const char kCards[] = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:urn:uuid:p1\r\nFN:Eve\r\nORG:Corp;Dept\r\n"
                      "EMAIL;TYPE=INTERNET:eve@corp.example\r\nTEL;TYPE=WORK,FAX:0311\r\n"
                      "TEL;TYPE=HOME,FAX:0322\r\nEND:VCARD\r\n"
                      "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:g1\r\nKIND:group\r\nFN:Group\r\n"
                      "MEMBER:urn:uuid:p1\r\nMEMBER:urn:uuid:g1\r\nEND:VCARD\r\n";

// Writes the whole machine.reg anew. An empty path leaves its key out, so a later call with empty
// paths also takes away a provider configured earlier.
void WriteRegistry(const kv::test::TempDir& dir, const std::string& wab_path,
                   const std::string& mapi_path) {
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    if (!wab_path.empty())
        text += "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\WAB\\DLLPath]\r\n@=\"" + wab_path +
                "\"\r\n\r\n";
    if (!mapi_path.empty())
        text += "[HKEY_LOCAL_MACHINE\\Software\\Kelo Vekar\\MAPI]\r\n\"DLLPath\"=\"" + mapi_path +
                "\"\r\n";
    kv::test::write_text(dir.file("machine.reg"), text);
}

TEST_F(AddrBookRead, WabPluginReadsVCards) {
    // Only the WAB path is set; the plugin path must be absolute, as the test on absolute paths
    // shows.
    WriteRegistry(dir_, KV_VCARD_PLUGIN, "");
    kv::test::write_text(dir_.file("book.vcf"), kCards);
    CWabCtrl wab;
    CAbifData out;
    ASSERT_EQ(
        wab.Read(nullptr, Utf8ToUtf16(dir_.file("book.vcf")), 4, out, &examined, &skipped, &added),
        0u);
    // Eve picked directly and again through the group, whose self-reference ends.
    EXPECT_EQ(Fax(out),
              (std::vector<std::u16string>{u"Eve:0311", u"Eve:0322", u"Eve:0311", u"Eve:0322"}));
    // With no file named the provider opens the default book.
    std::filesystem::create_directories(dir_.path() + "/kelovekar");
    // The default book lies below XDG_DATA_HOME, which the fixture points at the temporary
    // directory.
    kv::test::write_text(dir_.path() + "/kelovekar/contacts.vcf", kCards);
    CWabCtrl again;
    CAbifData defaults;
    // The counters are optional: null pointers are accepted here.
    ASSERT_EQ(again.Read(nullptr, u"", 4, defaults, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(defaults.Fax().GetCount(), 4);
    CWabCtrl missing;
    // A default book exists by now, yet a named file that is missing must fail rather than fall
    // back to it.
    EXPECT_EQ(missing.Read(nullptr, Utf8ToUtf16(dir_.file("none.vcf")), 4, defaults, nullptr,
                           nullptr, nullptr),
              ABIF_ERR_FAILED);
}

TEST_F(AddrBookRead, PluginsLoadFromAbsolutePathsOnly) {
    // Bare file names would leave the choice of library to the loader's search path, so both kinds
    // of provider refuse them.
    WriteRegistry(dir_, "kv_addrbook_vcard.so", "kv_addrbook_vcard.so");
    // With MAPIX switched on, the relative path is the only reason left for MAPI to be
    // unavailable.
    kv::test::write_text(dir_.file("win.ini"), "[Mail]\r\nMAPIX=1\r\n");
    CWabCtrl wab;
    CAbifData out;
    EXPECT_EQ(wab.Read(nullptr, u"", 4, out, nullptr, nullptr, nullptr), ABIF_ERR_FAILED);
    EXPECT_FALSE(MapiAvailable());
}

TEST_F(AddrBookRead, MapiNeedsTheSettingAndAProvider) {
    WriteRegistry(dir_, "", KV_VCARD_PLUGIN);
    EXPECT_FALSE(MapiAvailable()); // no win.ini
    kv::test::write_text(dir_.file("win.ini"), "[Mail]\r\nMAPIX=0\r\n");
    EXPECT_FALSE(MapiAvailable());
    // The setting is also checked by Read itself, so a caller that skips MapiAvailable gets an
    // error and no records.
    CMapiXCtrl off;
    CAbifData out;
    EXPECT_EQ(off.Read(nullptr, u"", 4, out, nullptr, nullptr, nullptr), ABIF_ERR_FAILED);
    kv::test::write_text(dir_.file("win.ini"), "[Mail]\r\nMAPIX=1\r\n");
    EXPECT_TRUE(MapiAvailable());
    // Logged on, MAPI reads the default book.
    std::filesystem::create_directories(dir_.path() + "/kelovekar");
    kv::test::write_text(dir_.path() + "/kelovekar/contacts.vcf", kCards);
    CMapiXCtrl mapi;
    ASSERT_EQ(mapi.Read(nullptr, u"", 8, out, nullptr, nullptr, nullptr), 0u);
    // The same address comes twice: once from the person and once through the group.
    EXPECT_EQ(Mail(out), (std::vector<std::u16string>{u"eve@corp.example", u"eve@corp.example"}));
    // The answer changes as soon as the file does, so the settings must not be cached between
    // calls.
    WriteRegistry(dir_, "", "");
    EXPECT_FALSE(MapiAvailable()); // no provider configured
}

} // namespace
