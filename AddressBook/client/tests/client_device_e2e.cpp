// The client against the emulated device through libyarnstok.so and
// libkvdevice.so: a panel-locked book read with one passcode prompt, edits
// written back as just those changes, and every way a read or a write can
// end.
#include <gtest/gtest.h>

#include "AddressBook/client/tests/client_test_support.h"
#include "AddressBook/model/adr_history.h"
#include "AddressBook/model/utf16.h"
#include "tests/support/device/device_fixture.h"

namespace {

using namespace client_test;
using kv::test::Json;

// n CJK characters (three UTF-8 bytes each).
std::u16string Cjk(size_t n) {
    std::u16string s;
    for (size_t i = 0; i < n; ++i)
        s.push_back(i % 2 ? u'\u5B57' : u'\u6F22');
    return s;
}

class ClientDevice : public kv::test::DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        folder_ = std::make_unique<ClientFolder>(env_, dir_.path());
        Seed({{"book", kv::test::SmallDeviceBook()}});
        FillPrinter(expected_);
    }
    // The prompt log's lines other than the progress dialog's.
    size_t Dialogs() const {
        const std::string log = folder_->Log();
        size_t n = 0, at = 0;
        while (at < log.size()) {
            const size_t end = log.find('\n', at);
            n += log.compare(at, 4, "101\t") != 0;
            at = end == std::string::npos ? log.size() : end + 1;
        }
        return n;
    }
    std::unique_ptr<ClientFolder> folder_;
    CAdrData expected_;
};

TEST_F(ClientDevice, ReadsWithOnePasscodeAndWritesBackOnlyWhatChanged) {
    Seed({{"lock", "panel"}, {"passcode", 1234}});
    folder_->Script("text 103 =1234\ntext 103 =1234\n");
    CAdrInputOutput io;
    CAdrData book;
    FillPcFax(book);
    ASSERT_EQ(io.ReadDevice(book), adr_io::kOk);
    EXPECT_EQ(folder_->Logged("103\tOK"), 1u);
    EXPECT_EQ(std::u16string(io.GetDeviceName()), u"ZT Pelvorant M5570 QD Scanner");
    EXPECT_TRUE(SamePrinterBook(book, expected_));
    EXPECT_EQ(book.m_PcFaxMembers.GetCount(), 3u); // the PC-fax book is not the device's

    // The edits as the document makes them: one history step.
    CAdrHistory history;
    ASSERT_EQ(history.BeginEdit(), 1);
    history.ReloadKinds(0, 2, &book);
    history.EndEdit(nullptr);
    ASSERT_EQ(history.BeginEdit(), 1);
    ASSERT_EQ(history.DeleteRecord(adr::kFax, 1), 1);
    CAdrMemberKvoFax seven;
    ASSERT_EQ(history.GetWorkingData()->GetFaxMember(7, &seven), 0);
    seven.SetName(Cjk(20));
    history.SetFaxMember(&seven);
    CAdrMemberKvoEmail four;
    four.SetId(4);
    four.SetName(u"Four");
    four.m_strMailAddress = u"four@example.org";
    history.SetEmailMember(&four);
    CAdrSubComm texts;
    history.GetWorkingData()->GetSubComm(&texts);
    texts.m_strSubject = u"Scanned for you";
    history.SetSubComm(&texts);
    history.EndEdit(nullptr);
    CAdrData edited;
    history.GetCurrentData(&edited);

    const size_t dialogs = Dialogs();
    const unsigned server_writes = Writes("server");
    ASSERT_EQ(io.WriteDevice(edited), adr_io::kOk);
    EXPECT_EQ(Dialogs(), dialogs); // the held passcode, nothing asked
    EXPECT_EQ(Writes("server"), server_writes);

    Json want = kv::test::SmallDeviceBook();
    want["fax"] = {{{"number", 7}, {"name", Utf16ToUtf8(Cjk(10))}, {"fax", "0777"}}};
    want["fax_group"][0]["members"] = {7};
    want["email"].push_back({{"number", 4}, {"name", "Four"}, {"address", "four@example.org"}});
    want["subject"] = "Scanned for you";
    // Compared as plain objects: the dump keeps the device's order of lists.
    EXPECT_EQ(nlohmann::json::parse(Book().dump()), nlohmann::json::parse(want.dump()));

    // The book as written is the device's as a fresh client reads it.
    EXPECT_EQ(edited.m_FaxMembers.Lookup(7)->GetName(), Cjk(10));
    CAdrInputOutput fresh;
    CAdrData reread;
    ASSERT_EQ(fresh.ReadDevice(reread), adr_io::kOk);
    EXPECT_TRUE(SamePrinterBook(reread, edited));
    EXPECT_EQ(reread.m_FaxMembers.Lookup(7)->GetName(), Cjk(10));
    EXPECT_EQ(folder_->Logged("103\tOK"), 2u);
}

// Each way a read ends: its code, and the baseline and the book as they were.
TEST_F(ClientDevice, AFailedReadKeepsTheBaselineAndTheBook) {
    const struct {
        const char* what;
        Json seed;
        Json fault;
        std::string script;
        AdrIoResult result;
    } cases[] = {
        {"no device library", nullptr, nullptr, "", adr_io::kNoDevice},
        {"busy", nullptr, {{"code", 8}, {"return", "0x80070020"}}, "", adr_io::kBusy},
        {"in use", nullptr, {{"code", 8}, {"return", "0x22000083"}}, "", adr_io::kInUse},
        {"Cancel",
         {{"lock", "panel"}, {"passcode", 1234}},
         nullptr,
         "text 103 CANCEL\n",
         adr_io::kCancelled},
        {"Cancel in the progress dialog", nullptr, nullptr, "cancel 101 step 2\n",
         adr_io::kCancelled},
        {"0000 thrice",
         {{"lock", "panel"}, {"passcode", 1234}},
         nullptr,
         "text 103 =0000\ntext 103 =0000\ntext 103 =0000\n",
         adr_io::kPasscode},
        {"a truncated answer",
         nullptr,
         {{"code", 6}, {"kind", "read_fax"}, {"malformed", "truncated_item"}},
         "",
         adr_io::kReadFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetLibrary(EmulatorLibrary());
        Kvdevice({"init"});
        Seed({{"book", kv::test::SmallDeviceBook()}});
        folder_->Script("");
        CAdrInputOutput io;
        CAdrData book;
        ASSERT_EQ(io.ReadDevice(book), adr_io::kOk);
        AbifData* const baseline = io.GetPrinterBase();
        if (!c.seed.is_null())
            Seed(c.seed);
        if (!c.fault.is_null())
            Inject(c.fault);
        if (std::string(c.what) == "no device library")
            SetLibrary(dir_.file("missing/libkvdevice.so"));
        folder_->Script(c.script);
        EXPECT_EQ(io.ReadDevice(book), c.result);
        EXPECT_EQ(io.GetPrinterBase(), baseline);
        EXPECT_EQ(ABIFData_GetCount_Fax(baseline), 2);
        EXPECT_TRUE(SamePrinterBook(book, expected_));
        if (c.result == adr_io::kPasscode) {
            EXPECT_EQ(folder_->Logged("3\tOK"), 3u); // each wrong passcode told
        }
    }
}

// The device accepts the passcode but still refuses the reads: one repeat,
// then 8, where the read would otherwise be asked forever.
TEST_F(ClientDevice, RefusalsAfterAGoodCheckEndAfterOneRepeat) {
    CAdrInputOutput io;
    CAdrData book;
    ASSERT_EQ(io.ReadDevice(book), adr_io::kOk);
    AbifData* const baseline = io.GetPrinterBase();
    Inject({{"code", 6}, {"kind", "read_email"}, {"status", 0x81}});
    EXPECT_EQ(io.ReadDevice(book), adr_io::kPasscode);
    EXPECT_EQ(State()["faults"][0]["fired"], 2); // the read and its one repeat
    EXPECT_EQ(io.GetPrinterBase(), baseline);

    Kvdevice({"inject", "--clear"});
    Inject({{"code", 6}, {"kind", "write_email"}, {"status", 0x81}});
    CAdrMemberKvoEmail five;
    five.SetId(5);
    five.SetName(u"Five");
    book.SetEmailMember(&five);
    EXPECT_EQ(io.WriteDevice(book), adr_io::kPasscode);
    EXPECT_EQ(State()["faults"][0]["fired"], 2);
    EXPECT_EQ(io.GetPrinterBase(), baseline);
}

// The device changed since the book was read: the library asks its string
// 4; Cancel gives 10 and the device keeps what it has.
TEST_F(ClientDevice, ADeviceChangedMeanwhileIsNotOverwrittenOnCancel) {
    CAdrInputOutput io;
    CAdrData book;
    ASSERT_EQ(io.ReadDevice(book), adr_io::kOk);
    AbifData* const baseline = io.GetPrinterBase();
    Json theirs = kv::test::SmallDeviceBook();
    theirs["fax"][0]["name"] = "Changed on the panel";
    Seed({{"book", theirs}});
    const Json before = Book();
    CAdrMemberKvoFax seven;
    ASSERT_EQ(book.GetFaxMember(7, &seven), 0);
    seven.m_strFaxNumber = u"0778";
    book.SetFaxMember(&seven);
    folder_->Script("4 CANCEL\n");
    EXPECT_EQ(io.WriteDevice(book), adr_io::kCancelled);
    EXPECT_EQ(folder_->Logged("4\tCANCEL"), 1u);
    EXPECT_EQ(Book(), before);
    EXPECT_EQ(io.GetPrinterBase(), baseline);
    EXPECT_EQ(Writes("fax") + Deletes("fax"), 0u);

    folder_->Script("4 OK\n");
    EXPECT_EQ(io.WriteDevice(book), adr_io::kOk);
    EXPECT_EQ(Book()["fax"][1]["fax"], "0778");
    EXPECT_NE(io.GetPrinterBase(), baseline);
}

} // namespace
