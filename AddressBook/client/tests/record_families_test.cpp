// The Build and Add families through the library's containers: new ids for
// imported entries, the runs a bad record ends, and whole books there and
// back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "AddressBook/client/abif_container.h"
#include "AddressBook/client/adr_record_families.h"
#include "AddressBook/model/adr_time.h"
#include "IFDLL/abif_records.h"

namespace {

namespace f = yarnstok::fields;
using namespace adr_records;

// Differs from the times 5, 7 and 11 used below, so an entry's time shows whether it was stamped,
// kept or there before.
constexpr int64_t kNow = 1700000000;

// Stops the clock at kNow, which lets the tests compare stamped times exactly.
class FixedClock : public CAdrTimeService {
public:
    FixedClock() : CAdrTimeService("C") {}
    int64_t Now() const override { return kNow; }
};

// Installs the fixed clock for the life of one test and puts the previous service back in the
// destructor; otherwise later tests in the same process would run with the stopped clock.
// GoogleTest builds a new fixture for each test, so the container starts empty and the name
// counter at zero.
class RecordFamilies : public ::testing::Test {
protected:
    RecordFamilies() { previous_ = SetAdrTimeService(std::make_shared<FixedClock>()); }
    ~RecordFamilies() override { SetAdrTimeService(previous_); }
    // Names follow the order of the calls: "Imported A", then "Imported B". This shows which
    // record got which id even when their numbers are equal. The letter is counted up from A, so
    // it stays a letter for 26 calls at most.
    void AddPcFax(uint16_t number, int64_t updated = 5) {
        CAbifMyFaxData r;
        std::memset(&r, 0, sizeof r);
        yarnstok::SetField(&r, f::myfax::number, number);
        yarnstok::SetField(&r, f::myfax::name,
                           u"Imported " + std::u16string(1, char16_t(u'A' + count_++)));
        yarnstok::SetField(&r, f::myfax::update_time, updated);
        ASSERT_EQ(ABIFData_Add_MyFax(data_.get(), 1, &r), 0u);
    }
    // These entries have no name and the time 7, which tells them apart from imported ones.
    void BookPcFax(CAdrData& book, std::initializer_list<uint16_t> ids) {
        for (uint16_t id : ids) {
            CAdrMemberPcFax m;
            m.SetId(id);
            m.m_tUpdated = 7;
            book.SetPcFaxMember(&m);
        }
    }
    std::shared_ptr<const CAdrTimeService> previous_;
    CAbifContainer data_ = MakeAbifContainer();
    int count_ = 0;
};

// The numbers in the records, 1, 1 and 300, play no part with kSmallest. The free ids are given
// out in record order: A gets 3, B gets 5 because 4 is taken, and C gets 6. The entries already
// there keep their empty name and their time.
TEST_F(RecordFamilies, ImportedPcFaxEntriesTakeTheFreeIdsAndTheClocksTime) {
    CAdrData book;
    BookPcFax(book, {1, 2, 4});
    for (uint16_t n : {1, 1, 300})
        AddPcFax(n);
    ASSERT_EQ(AddPcFaxMembers(book, data_.get(), NewIds::kSmallest), adr_io::kOk);
    const struct {
        uint16_t id;
        const char16_t* name;
        int64_t time;
    } want[] = {{1, u"", 7},
                {2, u"", 7},
                {3, u"Imported A", kNow},
                {4, u"", 7},
                {5, u"Imported B", kNow},
                {6, u"Imported C", kNow}};
    ASSERT_EQ(book.m_PcFaxMembers.GetCount(), 6u);
    for (const auto& w : want) {
        SCOPED_TRACE(w.id);
        const CAdrMemberPcFax* m = book.m_PcFaxMembers.Lookup(w.id);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetName(), w.name);
        EXPECT_EQ(m->m_tUpdated, w.time);
    }
}

TEST_F(RecordFamilies, NoFreeIdEndsTheImportAndKeepsWhatCameBefore) {
    CAdrData book;
    // Leaves 500 as the only free id: the first record takes it and the second finds none.
    for (uint16_t id = 1; id <= 499; ++id)
        BookPcFax(book, {id});
    AddPcFax(1);
    AddPcFax(2);
    EXPECT_EQ(AddPcFaxMembers(book, data_.get(), NewIds::kSmallest), adr_io::kNoFreeId);
    // The call reports kNoFreeId, yet the entry added before that stays in the book.
    ASSERT_EQ(book.m_PcFaxMembers.GetCount(), 500u);
    EXPECT_EQ(book.m_PcFaxMembers.Lookup(500)->GetName(), u"Imported A");
    EXPECT_EQ(book.m_PcFaxMembers.Lookup(500)->m_tUpdated, kNow);
}

TEST_F(RecordFamilies, FaxAndEmailEntriesTakeIdsByTheIdMode) {
    const struct {
        NewIds ids;
        uint16_t first, second;
    } cases[] = {{NewIds::kSmallest, 2, 3}, {NewIds::kAfterHighest, 6, 7}};
    // The book holds ids 1 and 5. The smallest free ids are 2 and then 3, while counting on after
    // the highest gives 6 and 7.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Each case has its own container, as records left from the first would be added again in
        // the second.
        CAbifContainer data = MakeAbifContainer();
        CAbifFaxData r;
        std::memset(&r, 0, sizeof r);
        yarnstok::SetField(&r, f::fax::number, 1);
        ASSERT_EQ(ABIFData_Add_Fax(data.get(), 1, &r), 0u);
        // The same record goes in twice, number 1 both times, and still has to become two entries
        // with different ids.
        ASSERT_EQ(ABIFData_Add_Fax(data.get(), 1, &r), 0u);
        CAdrData book;
        for (uint16_t id : {1, 5}) {
            CAdrMemberKvoFax m;
            m.SetId(id);
            book.SetFaxMember(&m);
        }
        ASSERT_EQ(AddFaxMembers(book, data.get(), c.ids), adr_io::kOk);
        EXPECT_NE(book.m_FaxMembers.Lookup(c.first), nullptr);
        EXPECT_NE(book.m_FaxMembers.Lookup(c.second), nullptr);
        EXPECT_EQ(book.m_FaxMembers.GetCount(), 4u);
    }
}

// A record the model cannot hold ends the run with 3; the records before it stay.
TEST_F(RecordFamilies, ABadRecordEndsTheRunWith3) {
    // Record 3 is stored, 501 is beyond the highest id and ends the run, and record 4 is never
    // reached, so the count is 1.
    AddPcFax(3, 11);
    AddPcFax(501);
    AddPcFax(4);
    CAdrData book;
    EXPECT_EQ(AddPcFaxMembers(book, data_.get(), NewIds::kKeep), adr_io::kBadRecord);
    EXPECT_EQ(book.m_PcFaxMembers.GetCount(), 1u);
    EXPECT_EQ(book.m_PcFaxMembers.Lookup(3)->m_tUpdated, 11); // kept, not stamped

    CAbifServerAddressData s;
    std::memset(&s, 0, sizeof s);
    yarnstok::SetField(&s, f::server::number, 4);
    // Type 2 is one the model refuses, so loading the printer book fails on this server although
    // its number is valid.
    yarnstok::SetField(&s, f::server::type, 2);
    ASSERT_EQ(ABIFData_Add_ServerAddress(data_.get(), 1, &s), 0u);
    EXPECT_EQ(LoadPrinterBook(book, data_.get()), adr_io::kBadRecord);
}

TEST_F(RecordFamilies, ABookTravelsThroughRecordsUnchanged) {
    CAdrData book;
    for (uint16_t id : {1, 200}) {
        CAdrMemberKvoFax fax;
        fax.SetId(id);
        fax.SetName(u"Fax \u6F22\u5B57");
        // The last digit of the id makes the numbers differ: id 1 gives "0123-1" and id 200 gives
        // "0123-0".
        fax.m_strFaxNumber = u"0123-" + std::u16string(1, char16_t(u'0' + id % 10));
        book.SetFaxMember(&fax);
    }
    CAdrGroupKvoFax fg;
    fg.SetId(6);
    fg.SetName(u"All");
    // Added in falling order on purpose for the last check, which expects the members back as 1,
    // 200.
    for (uint16_t m : {200, 1})
        fg.AddMember(m);
    book.SetFaxGroup(&fg);
    CAdrMemberKvoEmail mail;
    mail.SetId(100);
    mail.SetName(u"Mail");
    mail.m_strMailAddress = u"m@example.org";
    book.SetEmailMember(&mail);
    CAdrGroupKvoEmail eg;
    eg.SetId(10);
    eg.AddMember(100);
    book.SetEmailGroup(&eg);
    CAdrMemberKvoServer server;
    server.SetId(3);
    server.m_nServerType = 0;
    server.m_nPort = 2121;
    server.m_strServerName = u"10.0.0.9";
    server.m_strLoginName = u"scan";
    server.m_strPassword = u"pw";
    server.m_strPath = u"\\in";
    server.m_strShareName = u"share";
    book.SetServerMember(&server, nullptr);
    CAdrSubComm texts;
    texts.m_strSubject = u"Subject";
    texts.m_strBody = u"Body\r\nline 2";
    book.SetSubComm(&texts);
    CAdrMemberPcFax pc;
    pc.SetId(12);
    pc.m_strCompany = u"Kelo";
    pc.m_strNote = u"note";
    pc.m_nCommMode = 3;
    pc.m_tUpdated = 1262304000;
    book.SetPcFaxMember(&pc);
    CAdrGroupPcFax pg;
    pg.SetId(499);
    pg.AddMember(12);
    pg.m_tUpdated = 1262304001;
    book.SetPcFaxGroup(&pg);

    // All three calls fill the same container, the printer's records first and then the PC-fax
    // entries and groups.
    ASSERT_EQ(BuildPrinterRecords(data_.get(), book), adr_io::kOk);
    ASSERT_EQ(BuildPcFaxMembers(data_.get(), book), adr_io::kOk);
    ASSERT_EQ(BuildPcFaxGroups(data_.get(), book), adr_io::kOk);
    EXPECT_EQ(ABIFData_GetCount_Fax(data_.get()), 2);
    EXPECT_EQ(ABIFData_GetCount_EMailSubject(data_.get()), 1);
    CAdrData back;
    ASSERT_EQ(LoadPrinterBook(back, data_.get()), adr_io::kOk);
    // kKeep is needed here. With kSmallest entry 12 would become 1 and get the clock's time, and
    // group 499 would still name 12.
    ASSERT_EQ(AddPcFaxMembers(back, data_.get(), NewIds::kKeep), adr_io::kOk);
    ASSERT_EQ(AddPcFaxGroups(back, data_.get()), adr_io::kOk);
    EXPECT_TRUE(back.IsSameFax(&book));
    EXPECT_TRUE(back.IsSameEmail(&book));
    EXPECT_TRUE(back.IsSameServer(&book));
    EXPECT_TRUE(back.IsSameSubComm(&book));
    EXPECT_TRUE(back.IsSamePcFax(&book));
    EXPECT_EQ(back.m_PcFaxMembers.Lookup(12)->m_tUpdated, 1262304000);
    EXPECT_EQ(back.m_PcFaxGroups.Lookup(499)->m_tUpdated, 1262304001);
    EXPECT_EQ(back.m_FaxGroups.Lookup(6)->GetMembers(), (std::vector<uint16_t>{1, 200}));
}

TEST_F(RecordFamilies, AListTheLibraryRefusesGives3) {
    CAdrData book;
    for (uint16_t id : {1, 2}) {
        CAdrMemberKvoFax fax;
        fax.SetId(id);
        book.SetFaxMember(&fax);
    }
    // With room for one fax record the second of the two entries is refused, and the builder turns
    // that into kBadRecord.
    ASSERT_EQ(ABIFData_SetLimit_Fax(data_.get(), 1), 0u);
    EXPECT_EQ(BuildFaxMembers(data_.get(), book), adr_io::kBadRecord);
    // Without subject or body records nothing changes.
    CAdrSubComm texts;
    texts.m_strSubject = u"kept";
    book.SetSubComm(&texts);
    // The container holds no subject or body, which counts as success and must not empty the texts
    // already in the book.
    EXPECT_EQ(AddSubComm(book, data_.get()), adr_io::kOk);
    CAdrSubComm now;
    book.GetSubComm(&now);
    EXPECT_EQ(now.m_strSubject, u"kept");
}

} // namespace
