// The document over the emulated device through libyarnstok.so and
// libkvdevice.so, with the real key store, PC-fax book files and scripted
// prompts: every way the start-up read ends, a session of edits saved to
// the device and the file (read back by kvdevice and by an independent
// reader of the file), and the saves and reads that fail or are cancelled.
#include <gtest/gtest.h>

#include "AddressBook/doc/doc_command_ids.h"
#include "AddressBook/doc/tests/doc_test_support.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"

namespace {

using namespace doc_test;
using kv::test::Json;
using Args = kv::test::DocDialogArgs;

// Goes through text to get an nlohmann::json, whose objects compare without regard to the order of
// their keys.
nlohmann::json Plain(const Json& j) {
    return nlohmann::json::parse(j.dump());
}

// Seeds the emulated device and writes a PC-fax file with Ann, Bob and a group of both, but leaves
// the start of the document to each test, which may first change the device, the settings or the
// library.
class DocDevice : public kv::test::DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        user_ = std::make_unique<DocUser>(env_, dir_.path());
        clock_ = SetAdrTimeService(std::make_shared<FixedClock>(kNow));
        Seed({{"book", kv::test::SmallDeviceBook()}});
        CAdrData pc;
        for (uint16_t id : {1, 2}) {
            CAdrMemberPcFax p = NamedPcFax(id, id == 1 ? u"Ann" : u"Bob");
            pc.SetPcFaxMember(&p);
        }
        CAdrGroupPcFax g = adr_test::PcFaxGroup(1, {1, 2});
        pc.SetPcFaxGroup(&g);
        kvd_ = user_->WriteKvd(pc, "book.kvd");
    }
    void TearDown() override {
        // The document goes first, so that it does not outlive the fixed clock it was run with.
        user_.reset();
        SetAdrTimeService(clock_);
    }
    CQuillmereDoc& Doc() { return *user_->doc; }
    // The device and the file as the start-up reads them.
    static constexpr const char* kStartBook = "F1 F7 E3 S4 P1 P2 G2[1,7] H1[3] Q1[1,2] sub=Scanned";
    // The PC-fax file as the independent reader sees it.
    nlohmann::json FileBook() {
        const kv::test::ToolResult r = kv::test::run_tool(
            {"/usr/bin/python3",
             std::string(KV_SOURCE_DIR) + "/AddressBook/doc/tests/python/read_kvd.py", kvd_,
             std::string(KV_SOURCE_DIR) + "/IFDLL/tests/exports/python"});
        // EXPECT, because an ASSERT cannot stand in a function that returns a value; a failed run
        // then yields a null JSON in place of a parse of broken output.
        EXPECT_TRUE(r.ok()) << r.err;
        return r.ok() ? nlohmann::json::parse(r.out) : nlohmann::json();
    }
    void NewFax(const std::u16string& name, const std::u16string& number) {
        // The answer is queued before the command, since the command opens dialog 135 while it
        // runs.
        user_->ui.Ok(135, [=](Args& a) {
            a.fax->SetName(name);
            a.fax->m_strFaxNumber = number;
        });
        // On failure this ASSERT ends only the helper; the calling test runs on.
        ASSERT_TRUE(user_->Command(doc_cmd::kNewFaxMember));
    }

    std::unique_ptr<DocUser> user_;
    std::shared_ptr<const CAdrTimeService> clock_;
    std::string kvd_;
};

// Each way the start-up read of the device ends.
TEST_F(DocDevice, TheStartUpReadShowsWhatBecameOfTheDevice) {
    const struct {
        const char* what;
        std::function<void()> before;
        std::string script;
        std::vector<uint32_t> messages;
        // Compared with both m_bPrinterOnline and m_bDeviceDataRead, which agree in all of these
        // cases.
        int online;
        bool device_reached;
        bool images; // the tree's images were set
        const char* book;
    } cases[] = {
        {"no Config", [] {}, "", {109}, 1, true, true, kStartBook},
        {"retrieving off",
         [this] {
             user_->SetConfig({0, 1, 1, 0});
         },
         "",
         {},
         0,
         false,
         false,
         "P1 P2 Q1[1,2]"},
        {"the debug switch",
         [this] { user_->SetProfileDword(CUserInfo::kDebugFlag, 1); },
         "",
         {109},
         1,
         false,
         false,
         "P1 P2 Q1[1,2]"},
        {"busy",
         [this] {
             // With this return the start ends in message 135, with the next case's in 136; both
             // leave the printer book empty and the PC-fax book loaded.
             Inject({{"code", 8}, {"return", "0x80070020"}});
         },
         "",
         {135},
         0,
         true,
         true,
         "P1 P2 Q1[1,2]"},
        {"in use",
         [this] {
             Inject({{"code", 8}, {"return", "0x22000083"}});
         },
         "",
         {136},
         0,
         true,
         true,
         "P1 P2 Q1[1,2]"},
        {"passcode cancelled",
         [this] {
             // The cancelled prompt is the only message expected: a cancel adds no error of its
             // own.
             Seed({{"lock", "panel"}, {"passcode", 1234}});
         },
         "text 103 CANCEL\n",
         {103},
         0,
         true,
         false,
         "P1 P2 Q1[1,2]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Device, book and settings file are laid down afresh before c.before() alters them, so
        // that a case does not build on the one ahead of it.
        Kvdevice({"init"});
        Seed({{"book", kv::test::SmallDeviceBook()}});
        kv::test::write_text(dir_.file("user.reg"), "Windows Registry Editor Version 5.00\n");
        c.before();
        // Cleared after the preparation, so that the messages and calls checked below come from
        // the start alone.
        user_->ClearLogs();
        user_->folder.Script(c.script);
        CQuillmereDoc& doc = user_->Start(Utf8ToUtf16(kvd_));
        EXPECT_EQ(user_->folder.Messages(), c.messages);
        EXPECT_EQ(doc.m_bPrinterOnline, c.online);
        EXPECT_EQ(doc.m_bDeviceDataRead, c.online);
        EXPECT_EQ(Calls("1") > 0, c.device_reached);
        EXPECT_EQ(user_->ui.Called("UpdateCategoryImages"), c.images ? 1u : 0u);
        EXPECT_EQ(doc.GetHistory().GetSnapshotCount(), 1u);
        EXPECT_EQ(user_->Describe(true), c.book);
        EXPECT_TRUE(user_->ui.unexpected.empty());
        user_->Stop();
    }
}

// No device: the caution, until the user ticks its box.
TEST_F(DocDevice, TheConnectionCautionComesUntilItIsTicked) {
    SetLibrary(dir_.file("missing/libkvdevice.so"));
    // Accepted without a tick: the settings stay those of a default _CONFIGDATA, and the next
    // start asks again.
    user_->ui.Ok(164);
    user_->Start(Utf8ToUtf16(kvd_));
    EXPECT_EQ(user_->ui.Called("dialog 164"), 1u);
    EXPECT_EQ(Doc().m_bPrinterOnline, 0);
    EXPECT_EQ(user_->Config(), _CONFIGDATA());
    EXPECT_TRUE(user_->folder.Messages().empty());

    user_->ui.Ok(164, [](Args& a) { *a.ticked = true; });
    user_->Start(Utf8ToUtf16(kvd_));
    EXPECT_EQ(user_->Config(), (_CONFIGDATA{1, 1, 1, 1}));

    // No answer is queued for the third start, as the tick has silenced the caution; the printer
    // still counts as offline.
    user_->ui.calls.clear();
    user_->Start(Utf8ToUtf16(kvd_));
    EXPECT_EQ(user_->ui.Called("dialog"), 0u);
    EXPECT_EQ(Doc().m_bPrinterOnline, 0);
    EXPECT_TRUE(user_->folder.Messages().empty());
    EXPECT_TRUE(user_->ui.unexpected.empty());
}

// A session: a new fax entry, a delete, a PC-fax entry pasted into Fax and
// the e-mail texts, then Save All. The device holds the printer book, the
// file the PC-fax book, and a new document reads back the same.
TEST_F(DocDevice, SaveAllPutsTheSessionOnTheDeviceAndInTheFile) {
    user_->Start(Utf8ToUtf16(kvd_));
    ASSERT_EQ(user_->Describe(), kStartBook);
    auto& ui = user_->ui;
    NewFax(u"New", u"0555");
    // Kind 1 in the upper half and id 7 in the lower: fax entry 7.
    ui.Select({0x10007});
    user_->folder.Script("101 OK\n");
    ASSERT_TRUE(user_->Command(doc_cmd::kDelete));
    // Kind 8, id 1: the PC-fax entry Ann, which the paste into the Fax category turns into a fax
    // entry through PastePcFaxAsFax.
    ui.Select({0x80001});
    ASSERT_TRUE(user_->Command(doc_cmd::kCopy));
    ui.category = doc_category::kFax;
    ASSERT_TRUE(user_->Command(doc_cmd::kPaste));
    ui.Ok(133, [](Args& a) {
        a.texts->m_strSubject = u"Scans";
        a.texts->m_strBody = u"Here";
    });
    ASSERT_TRUE(user_->Command(doc_cmd::kEmailMessageSettings));
    // And a PC-fax entry, so that both books have changes.
    ui.Ok(141, [](Args& a) {
        a.pc_fax->SetName(u"Cy");
        a.pc_fax->m_strPhoneNumber = u"0312";
    });
    ASSERT_TRUE(user_->Command(doc_cmd::kNewPcFaxMember));
    // Stars are change marks. With 1 and 7 taken, New got the lowest free id, 2; deleting entry 7
    // left fax group 2 with member 1 only; Ann was pasted as fax entry 3, and Cy became PC-fax
    // entry 3.
    ASSERT_EQ(user_->Describe(true), "F1 F2* F3* E3 S4 P1 P2 P3* G2[1]* H1[3] Q1[1,2] sub=Scans");
    user_->ClearLogs();

    ASSERT_TRUE(user_->Command(doc_cmd::kSaveAll));
    // One message for both books: 127 reports the device write, while a saved PC-fax file is not
    // announced.
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{127});
    Json want = kv::test::SmallDeviceBook();
    want["fax"] = {{{"number", 1}, {"name", "Office"}, {"fax", "0123"}},
                   {{"number", 2}, {"name", "New"}, {"fax", "0555"}},
                   {{"number", 3}, {"name", "Ann"}, {"fax", "555-1"}}};
    want["fax_group"][0]["members"] = {1};
    want["subject"] = "Scans";
    want["body"] = "Here";
    EXPECT_EQ(Plain(Book()), Plain(want));
    const nlohmann::json file = FileBook();
    EXPECT_EQ(file["entries"].size(), 3u);
    EXPECT_EQ(file["entries"][2],
              nlohmann::json::parse(
                  R"({"number": 3, "name": "Cy", "phone": "0312", "company": "", "note": ""})"));
    EXPECT_EQ(file["groups"],
              nlohmann::json::parse(R"([{"number": 1, "name": "PC group", "members": [1, 2]}])"));
    EXPECT_EQ(Doc().GetHistory().GetSnapshotCount(), 1u);
    EXPECT_EQ(Doc().m_bPrinterModified, 0);
    EXPECT_EQ(Doc().m_bPcFaxModified, 0);
    const std::string saved = user_->Describe(true);
    EXPECT_EQ(saved, "F1 F2 F3 E3 S4 P1 P2 P3 G2[1] H1[3] Q1[1,2] sub=Scans");

    user_->ClearLogs();
    user_->Start(Utf8ToUtf16(kvd_));
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{109});
    EXPECT_EQ(user_->Describe(true), saved);
    // Checked apart, because Describe shows only the subject of the e-mail texts.
    EXPECT_EQ(user_->Book().m_SubComm.m_strBody, u"Here");
}

// The PC-fax book without a file and Save As cancelled: the device is
// written, the PC-fax book keeps its marks and its Undo.
TEST_F(DocDevice, SaveAllWithSaveAsCancelledStillWritesTheDevice) {
    user_->Start(Utf8ToUtf16(kvd_));
    // Empties the PC-fax book and its file name, so Save All has to go through Save As.
    ASSERT_TRUE(user_->Command(doc_cmd::kNewPcFaxFile));
    ASSERT_EQ(Doc().GetPcFaxFileName(), u"");
    user_->ui.Ok(141, [](Args& a) { a.pc_fax->SetName(u"Dee"); });
    ASSERT_TRUE(user_->Command(doc_cmd::kNewPcFaxMember));
    NewFax(u"New", u"0555");
    user_->ClearLogs();
    user_->folder.Script("file save CANCEL\n");
    ASSERT_TRUE(user_->Command(doc_cmd::kSaveAll));
    // A cancelled Save As does not count as a write error, so kCannotWrite does not come.
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{127});
    EXPECT_EQ(Book()["fax"].size(), 3u);
    EXPECT_EQ(Doc().m_bPrinterModified, 0);
    EXPECT_EQ(Doc().m_bPcFaxModified, 1);
    // Dee, PC-fax entry 1, keeps its mark; New, fax entry 2, lost its own with the device write.
    EXPECT_EQ(Doc().GetChangeMark(3, 1), 1);
    EXPECT_EQ(Doc().GetChangeMark(0, 2), 0);
    ASSERT_TRUE(user_->Command(doc_cmd::kUndo));
    // Undo takes back Dee alone. Fax entry 2 stays although it was added after Dee, since the
    // saved printer book is in the older state too.
    EXPECT_EQ(user_->Describe(), "F1 F2 F7 E3 S4 G2[1,7] H1[3] sub=Scanned");
}

// One unsaved fax entry serves all the cases: each failure must leave its mark set, and with it
// the state the next case starts from.
TEST_F(DocDevice, AFailedPrinterSaveKeepsTheMarkAndTheWindowOpen) {
    user_->Start(Utf8ToUtf16(kvd_));
    NewFax(u"New", u"0555");
    const nlohmann::json device = Plain(Book());
    const struct {
        const char* what;
        std::function<void()> fault;
        uint32_t command; // 0: closing, answering Yes
        std::vector<uint32_t> messages;
    } cases[] = {
        {"in use",
         [this] {
             Inject({{"code", 8}, {"return", "0x22000083"}});
         },
         doc_cmd::kSavePrinter,
         {136}},
        {"busy",
         [this] {
             Inject({{"code", 8}, {"return", "0x80070020"}});
         },
         doc_cmd::kSavePrinter,
         {135}},
        {"closing without the device library",
         [this] { SetLibrary(dir_.file("missing/libkvdevice.so")); },
         0,
         {61243, 61349}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Kvdevice({"inject", "--clear"});
        c.fault();
        user_->ClearLogs();
        // Only closing asks 61243; the save commands leave this answer unused.
        user_->folder.Script("61243 YES\n");
        if (c.command)
            ASSERT_TRUE(user_->Command(c.command));
        else
            EXPECT_EQ(Doc().ConfirmSaveOnClose(), 0);
        // The closing case expects 61349 because m_bPrinterOnline is still set from the good
        // start; without it PrinterWriteMessage would say nothing about a lost connection.
        EXPECT_EQ(user_->folder.Messages(), c.messages);
        EXPECT_EQ(Doc().m_bPrinterModified, 1);
        EXPECT_EQ(Doc().GetChangeMark(0, 2), 1);
        EXPECT_EQ(Plain(Book()), device);
    }
    // Closing with Save As cancelled stays open too, though the device is written.
    SetLibrary(EmulatorLibrary());
    Kvdevice({"inject", "--clear"});
    ASSERT_TRUE(user_->Command(doc_cmd::kNewPcFaxFile));
    user_->ui.Ok(141, [](Args& a) { a.pc_fax->SetName(u"Dee"); });
    ASSERT_TRUE(user_->Command(doc_cmd::kNewPcFaxMember));
    user_->ClearLogs();
    user_->folder.Script("61243 YES\nfile save CANCEL\n");
    // The answer is 0 because ConfirmSaveOnClose looks at both marks: the printer's is cleared,
    // the PC-fax book's is not.
    EXPECT_EQ(Doc().ConfirmSaveOnClose(), 0);
    EXPECT_EQ(user_->folder.Messages(), (std::vector<uint32_t>{61243, 127}));
    EXPECT_EQ(Doc().m_bPrinterModified, 0);
    EXPECT_EQ(Book()["fax"].size(), 3u);
}

TEST_F(DocDevice, AnUnreadableFileKeepsTheBookAndItsName) {
    user_->Start(Utf8ToUtf16(kvd_));
    const std::string broken = user_->File("broken.kvd");
    // The file exists and can be chosen but does not hold a book, so the failure comes from
    // reading it.
    kv::test::write_text(broken, "KELO");
    user_->ClearLogs();
    user_->folder.Script("file open " + broken + "\n");
    ASSERT_TRUE(user_->Command(doc_cmd::kOpenPcFaxFile));
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{61314});
    // The name is taken over only after a good read, so the next save still goes to the file that
    // was open.
    EXPECT_EQ(Doc().GetPcFaxFileName(), Utf8ToUtf16(kvd_));
    EXPECT_EQ(user_->Describe(), kStartBook);
}

// Started without the device, Save All reads the device's book in place
// of the write the missing baseline cannot make, and says so.
TEST_F(DocDevice, SaveAllAfterAnOfflineStartRetrievesTheBook) {
    SetLibrary(dir_.file("missing/libkvdevice.so"));
    user_->ui.Ok(164);
    user_->Start(Utf8ToUtf16(kvd_));
    ASSERT_EQ(Doc().m_bPrinterOnline, 0);
    SetLibrary(EmulatorLibrary());
    user_->ClearLogs();
    // Counted before the command, so that the equality below shows that Save All wrote no fax
    // records.
    const unsigned writes = Writes("fax");
    ASSERT_TRUE(user_->Command(doc_cmd::kSaveAll));
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{109});
    EXPECT_EQ(Doc().m_bPrinterOnline, 1);
    EXPECT_EQ(Doc().m_bDeviceDataRead, 1);
    EXPECT_EQ(Writes("fax"), writes);
    EXPECT_EQ(user_->Describe(true), kStartBook);
    EXPECT_EQ(Doc().GetHistory().GetSnapshotCount(), 1u);
}

// An entry changed on the device: Check for Updated Information asks
// before it drops the edits, then shows the device's book.
TEST_F(DocDevice, CheckForUpdatedInformationShowsTheDevicesChange) {
    user_->Start(Utf8ToUtf16(kvd_));
    NewFax(u"New", u"0555");
    Json theirs = kv::test::SmallDeviceBook();
    theirs["fax"][0]["name"] = "Changed on the panel";
    Seed({{"book", theirs}});
    user_->ClearLogs();
    user_->folder.Script("61286 NO\n");
    ASSERT_TRUE(user_->Command(doc_cmd::kCheckForUpdate));
    // NO returns before the device is read, so the question is the only message and entry 1 keeps
    // its old name.
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{61286});
    EXPECT_EQ(user_->Book().m_FaxMembers.Lookup(1)->GetName(), u"Office");

    user_->ClearLogs();
    user_->folder.Script("61286 YES\n");
    ASSERT_TRUE(user_->Command(doc_cmd::kCheckForUpdate));
    EXPECT_EQ(user_->folder.Messages(), (std::vector<uint32_t>{61286, 109}));
    EXPECT_EQ(user_->Book().m_FaxMembers.Lookup(1)->GetName(), u"Changed on the panel");
    EXPECT_EQ(user_->Describe(true), kStartBook);
    EXPECT_EQ(Doc().m_bPrinterModified, 0);
    // The sync step folds away the state that held New, so Undo cannot bring back what the read
    // replaced.
    EXPECT_FALSE(user_->Update(doc_cmd::kUndo).m_bEnabled);
    EXPECT_EQ(user_->ui.Called("RefreshList"), 1u);
}

// A restore changes the book, not the device, until the book is saved.
TEST_F(DocDevice, ARestoreReachesTheDeviceOnlyWhenSaved) {
    user_->Start(Utf8ToUtf16(kvd_));
    CAdrData backup;
    CAdrMemberKvoFax f = NamedFax(9, u"Nine", u"0999");
    backup.SetFaxMember(&f);
    const std::string kvb = user_->WriteBackup(backup, "b.kvb");
    const nlohmann::json device = Plain(Book());
    user_->folder.Script("file open " + kvb + "\n");
    ASSERT_TRUE(user_->Command(doc_cmd::kRestore));
    // The restore replaces the whole printer book: the backup's one entry stands alone, marked,
    // and the e-mail subject is gone too. The PC-fax book is untouched.
    EXPECT_EQ(user_->Describe(true), "F9* P1 P2 Q1[1,2]");
    EXPECT_EQ(Plain(Book()), device);
    ASSERT_TRUE(user_->Command(doc_cmd::kSavePrinter));
    const Json now = Book();
    EXPECT_EQ(Plain(now["fax"]),
              nlohmann::json::parse(R"([{"number": 9, "name": "Nine", "fax": "0999"}])"));
    // value() accepts a list that is missing as well as an empty one; both mean that the device
    // holds none.
    for (const char* list : {"fax_group", "email", "email_group", "server"})
        EXPECT_TRUE(now.value(list, Json::array()).empty()) << list;
    EXPECT_EQ(now.value("subject", ""), "");
}

} // namespace
