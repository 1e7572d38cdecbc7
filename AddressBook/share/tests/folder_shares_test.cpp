// The share steps over the recording share system: what a printer save
// makes and ends, in process and through the elevated object, and what a
// device read offers to recover.
#include <gtest/gtest.h>

#include <functional>

#include "AddressBook/share/tests/share_test_support.h"

namespace {

using namespace share_test;
using kv::ui::IDNO;
using kv::ui::IDYES;

const std::u16string kScanUser = u"ZT_ab12CD34";
const std::u16string kScanPassword = u"pw-\u5BC6\u7801";

// The server entry a share data belongs to.
CAdrMemberKvoServer Entry(const CAdrShareData& s) {
    CAdrMemberKvoServer e;
    e.SetId(s.m_nServerId);
    e.SetName(u"PC " + s.m_strShareName);
    e.m_strServerName = s.m_strComputerName;
    e.m_strShareName = s.m_strShareName;
    e.m_strPath = s.m_strPath;
    e.m_strLoginName = s.m_strUserName;
    e.m_strPassword = s.m_strPassword;
    return e;
}

// What the wizard leaves in a new entry: managed, not yet shared.
CAdrShareData Wizard(uint16_t id, const std::u16string& share, bool create_user) {
    CAdrShareData s = Share(id, share, false, true);
    s.m_bCreateUser = create_user;
    return s;
}

class FolderShares : public SharesFixture, public ::testing::WithParamInterface<int> {
protected:
    FolderShares() {
        shares_.m_bElevate = GetParam();
        shares_.m_strScanUser = kScanUser;
        shares_.m_strScanPassword = kScanPassword;
    }
    void Edit(const std::function<void()>& change) {
        ASSERT_EQ(history_.BeginEdit(), 1);
        change();
        history_.EndEdit(nullptr);
    }
    void Put(const CAdrShareData& s) {
        const CAdrMemberKvoServer e = Entry(s);
        history_.SetServerMember(&e, &s);
    }
    // Save Printer Address Book after a successful write: the share steps
    // inside the history step, then the share-data file.
    void SavePrinter() {
        CAdrData book;
        history_.GetCurrentData(&book);
        ASSERT_EQ(history_.BeginEdit(), 1);
        shares_.ApplyShareChanges(book);
        history_.ReplaceKinds(3, &book, 2);
        history_.SetSyncKind(CAdrHistory::kSyncPrinter);
        history_.EndEdit(nullptr);
        ASSERT_TRUE(shares_.WriteShareData());
    }
    // The share data of entry id in the current book (server id 0: none).
    CAdrShareData Current(uint16_t id) {
        CAdrMemberKvoServer e;
        CAdrShareData s;
        history_.GetCurrentSnapshot()->GetServerMember(id, &e, &s);
        return s;
    }
    CShareDataContents File() {
        CShareDataContents c;
        EXPECT_EQ(ReadBack(c), ShareDataStatus::kOk);
        return c;
    }
    std::vector<std::string> Calls() {
        std::vector<std::string> out;
        for (const auto& c : system_.calls)
            out.push_back(c.what + (c.share.empty() ? "" : " " + Utf16ToUtf8(c.share)) +
                          (c.elevated ? " (elevated)" : ""));
        return out;
    }
    std::string Elevated() const { return GetParam() ? " (elevated)" : ""; }
    // Two managed entries shared by a first save.
    void SharedTwo() {
        Edit([&] {
            Put(Wizard(1, u"SCAN_A$", true));
            Put(Wizard(2, u"SCAN_B$", true));
        });
        SavePrinter();
        system_.calls.clear();
        prompt_->shown.clear();
    }
};

TEST_P(FolderShares, AWizardShareMakesTheScanUserOnceThenShares) {
    SharedTwo();
    EXPECT_EQ(system_.accounts.count(kScanUser), 1u);
    EXPECT_EQ(shares_.m_nScanUser, 1);
    EXPECT_EQ(system_.shares.size(), 2u);
    const CShareDataContents c = File();
    EXPECT_EQ(c.m_nScanUser, 1);
    ASSERT_EQ(c.m_Records.size(), 2u);
    for (const CAdrShareData& r : c.m_Records) {
        EXPECT_EQ(r.m_bShared, 1);
        EXPECT_EQ(r.m_bAutoShare, 1);
    }
    EXPECT_EQ(Current(1).m_bShared, 1);
    // A fresh run: the user once, then each share for the entry's user and password.
    system_ = kv::test::RecordingShareSystem();
    CAdrHistory history;
    CQuillmereShares shares(history, system_);
    shares.m_bElevate = GetParam();
    shares.m_strScanUser = kScanUser;
    shares.m_strScanPassword = kScanPassword;
    ASSERT_EQ(history.BeginEdit(), 1);
    const CAdrShareData a = Wizard(1, u"SCAN_A$", true), b = Wizard(2, u"SCAN_B$", true);
    const CAdrMemberKvoServer ea = Entry(a), eb = Entry(b);
    history.SetServerMember(&ea, &a);
    history.SetServerMember(&eb, &b);
    history.EndEdit(nullptr);
    CAdrData book;
    history.GetCurrentData(&book);
    ASSERT_EQ(history.BeginEdit(), 1);
    shares.ApplyShareChanges(book);
    history.EndEdit(nullptr);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"create user" + Elevated(), "share SCAN_A$" + Elevated(),
                                        "share SCAN_B$" + Elevated()}));
    const auto made = system_.Calls("create user");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].user, kScanUser);
    EXPECT_EQ(made[0].password, kScanPassword);
    const auto shared = system_.Calls("share");
    EXPECT_EQ(shared[0].user, a.m_strUserName);
    EXPECT_EQ(shared[0].password, a.m_strPassword);
    EXPECT_EQ(shared[0].folder_or_computer, a.m_strLocalFolder);
    if (GetParam()) {
        EXPECT_EQ(made[0].text, u"Account for the scanner to save the scanned images to PC");
        EXPECT_EQ(shared[0].text, u"Sharing for the scanner to save the scanned images to PC");
        EXPECT_EQ(system_.elevated_objects, 1); // one consent for the document
    }
}

// Deleting a shared entry asks whether to end the share (question 112).
TEST_P(FolderShares, DeletedEntryAnsweredNoStaysSharedAndNoLongerManaged) {
    SharedTwo();
    prompt_->answers = {IDNO};
    Edit([&] { EXPECT_EQ(history_.DeleteRecord(adr::kServer, 1), 1); });
    EXPECT_EQ(Shown(), std::vector<uint32_t>{112});
    SavePrinter();
    EXPECT_TRUE(system_.calls.empty());
    EXPECT_EQ(system_.shares.count(u"/home/u/scans/SCAN_A$"), 1u);
    const CShareDataContents c = File();
    ASSERT_EQ(c.m_Records.size(), 2u);
    EXPECT_EQ(c.m_Records[0].m_nServerId, 1);
    EXPECT_EQ(c.m_Records[0].m_bAutoShare, 0); // no longer the editor's
    EXPECT_EQ(c.m_Records[0].m_bShared, 1);
}

TEST_P(FolderShares, DeletedEntryAnsweredYesIsUnsharedAndDropped) {
    SharedTwo();
    prompt_->answers = {IDYES};
    Edit([&] { EXPECT_EQ(history_.DeleteRecord(adr::kServer, 1), 1); });
    prompt_->shown.clear();
    SavePrinter();
    EXPECT_EQ(Calls(), std::vector<std::string>{"unshare SCAN_A$" + Elevated()});
    EXPECT_EQ(Shown(), std::vector<uint32_t>{11409});
    EXPECT_EQ(system_.shares.count(u"/home/u/scans/SCAN_A$"), 0u);
    const CShareDataContents c = File();
    ASSERT_EQ(c.m_Records.size(), 1u);
    EXPECT_EQ(c.m_Records[0].m_nServerId, 2);
}

TEST_P(FolderShares, ANewShareNameEndsTheOldShareThenMakesTheNew) {
    SharedTwo();
    Edit([&] {
        CAdrShareData s = Current(1);
        s.m_strShareName = u"SCAN_N$";
        s.m_bShared = 0; // as the wizard leaves it
        Put(s);
    });
    SavePrinter();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"unshare SCAN_A$" + Elevated(),
                                                 "share SCAN_N$" + Elevated()}));
    EXPECT_EQ(system_.shares.at(u"/home/u/scans/SCAN_A$"), u"SCAN_N$");
    EXPECT_EQ(Current(1).m_strShareName, u"SCAN_N$");
    EXPECT_EQ(Current(1).m_bShared, 1);
    EXPECT_EQ(File().m_Records.size(), 2u);
}

TEST_P(FolderShares, AShareTheEditorDoesNotManageIsNeverEnded) {
    Edit([&] { Put(Share(4, u"OWN", true, false)); });
    SavePrinter();
    EXPECT_TRUE(system_.calls.empty());
    // Changed, then deleted with Yes: still nothing ended.
    Edit([&] {
        CAdrShareData s = Current(4);
        s.m_strShareName = u"OWN2";
        Put(s);
    });
    SavePrinter();
    prompt_->answers = {IDYES};
    Edit([&] { history_.DeleteRecord(adr::kServer, 4); });
    SavePrinter();
    EXPECT_TRUE(system_.Calls("unshare").empty());
    EXPECT_TRUE(system_.Calls("share").empty());
}

// A share that cannot be made is shown once and stays recorded, unshared,
// in the entry and the file; the next save makes it.
TEST_P(FolderShares, AFailedShareIsShownOnceAndTriedAgainAtTheNextSave) {
    system_.fail_share = true;
    system_.set_kyoyu_code = 3;
    system_.accounts = {kScanUser};
    shares_.m_nScanUser = 1;
    Edit([&] { Put(Wizard(1, u"SCAN_A$", false)); });
    SavePrinter();
    EXPECT_EQ(Shown(), std::vector<uint32_t>{11319});
    EXPECT_EQ(Current(1).m_nServerId, 1);
    EXPECT_EQ(Current(1).m_bShared, 0);
    CShareDataContents c = File();
    ASSERT_EQ(c.m_Records.size(), 1u);
    EXPECT_EQ(c.m_Records[0].m_bShared, 0);
    EXPECT_EQ(c.m_Records[0].m_bAutoShare, 1);

    system_.fail_share = false;
    system_.set_kyoyu_code = 0;
    prompt_->shown.clear();
    system_.calls.clear();
    SavePrinter();
    EXPECT_EQ(Calls(), std::vector<std::string>{"share SCAN_A$" + Elevated()});
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(Current(1).m_bShared, 1);
    c = File();
    ASSERT_EQ(c.m_Records.size(), 1u);
    EXPECT_EQ(c.m_Records[0].m_bShared, 1);
    // Shared now: a third save changes nothing.
    system_.calls.clear();
    SavePrinter();
    EXPECT_TRUE(system_.calls.empty());
}

// At start, only the editor's own shares are offered again, each for its
// own user and password; No changes nothing.
TEST_P(FolderShares, CheckAtStartRecoversManagedSharesForTheirOwnUser) {
    CAdrShareData managed = Share(1, u"SCAN_A$", true, true);
    managed.m_strUserName = u"other";
    managed.m_strPassword = u"other-pw";
    Edit([&] {
        Put(managed);
        Put(Share(2, u"OWN", true, false));
    });
    shares_.CheckSharesAtStart(false);
    EXPECT_TRUE(Shown().empty());
    prompt_->answers = {IDNO};
    shares_.CheckSharesAtStart(true);
    EXPECT_EQ(Shown(), std::vector<uint32_t>{104});
    EXPECT_NE(prompt_->shown[0].text.find("SCAN_A$ was automatically shared"), std::string::npos);
    EXPECT_TRUE(system_.calls.empty());
    prompt_->answers = {IDYES};
    shares_.CheckSharesAtStart(true);
    const auto shared = system_.Calls("share");
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].share, u"SCAN_A$");
    EXPECT_EQ(shared[0].user, u"other");
    EXPECT_EQ(shared[0].password, u"other-pw");
    EXPECT_TRUE(system_.Calls("create user").empty());
    // Shared now: no question.
    prompt_->shown.clear();
    shares_.CheckSharesAtStart(true);
    EXPECT_TRUE(Shown().empty());
}

TEST_P(FolderShares, TheScanUserIsRemadeAtStartOnlyForItsOwnShares) {
    shares_.m_nScanUser = 1;
    Edit([&] { Put(Share(1, u"SCAN_A$", true, true)); }); // the scan user's share
    prompt_->answers = {IDYES};
    shares_.CheckSharesAtStart(true);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"create user" + Elevated(), "share SCAN_A$" + Elevated()}));
}

// Only this computer's shares can be ended from here: a share of another
// computer stays open to the scan user, so the entry keeps its mark and the
// user learns that it was not disabled. A share already gone is removed.
TEST_P(FolderShares, AnotherComputersShareIsNotTakenForRemoved) {
    CAdrShareData s = Share(1, u"SCAN_A$", true, true);
    s.m_strComputerName = u"FILESERVER";
    system_.remote_computers = {u"FILESERVER"};
    system_.shares[s.m_strLocalFolder] = s.m_strShareName;
    EXPECT_EQ(shares_.RemoveShare(s), 0);
    EXPECT_EQ(s.m_bShared, 1);
    EXPECT_EQ(Shown(), std::vector<uint32_t>{11332});
    EXPECT_EQ(system_.shares.count(s.m_strLocalFolder), 1u);

    prompt_->shown.clear();
    CAdrShareData gone = Share(2, u"SCAN_G$", true, true);
    EXPECT_EQ(shares_.RemoveShare(gone), 1);
    EXPECT_EQ(gone.m_bShared, 0);
    EXPECT_EQ(Shown(), std::vector<uint32_t>{11409});
}

INSTANTIATE_TEST_SUITE_P(Modes, FolderShares, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Elevated" : "InProcess"; });

// The elevated object's answers as the user sees them.
class ElevatedCalls : public SharesFixture {
protected:
    ElevatedCalls() { shares_.m_bElevate = 1; }
};

TEST_F(ElevatedCalls, UnshareCodesZeroAndSevenAreSuccess) {
    const struct {
        uint16_t code;
        int32_t result;
        uint32_t message;
    } cases[] = {{0, 0, 11409}, {7, 0, 11409}, {6, -1, 11332}, {2, -1, 11332}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        prompt_->shown.clear();
        system_.clear_kyoyu_code = c.code;
        EXPECT_EQ(shares_.UnshareFolder(u"PC", u"S", u"u"), c.result);
        EXPECT_EQ(Shown(), std::vector<uint32_t>{c.message});
        EXPECT_EQ(prompt_->shown[0].icon,
                  c.result == 0 ? kv::ui::Icon::information : kv::ui::Icon::none);
    }
    EXPECT_EQ(system_.elevated_objects, 1);
}

// Refused consent fails each call as the call; a call broken below the
// interface too, and the next call makes a new object.
TEST_F(ElevatedCalls, FailuresBelowTheInterfaceFailTheCallAndTheObjectIsRemade) {
    const struct {
        const char* what;
        std::function<int32_t()> call;
        uint32_t message;
    } cases[] = {
        {"create user", [&] { return shares_.CreateScanUser(u"u", u"p"); }, 11318},
        {"share", [&] { return shares_.ShareFolder(u"/f", u"S", u"u", u"p"); }, 11319},
        {"unshare", [&] { return shares_.UnshareFolder(u"PC", u"S", u"u"); }, 11332},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        system_ = kv::test::RecordingShareSystem();
        shares_.m_pEasySetting.reset();
        system_.refuse_elevation = true;
        prompt_->shown.clear();
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(shares_.m_pEasySetting, nullptr);
        system_.refuse_elevation = false;
        system_.break_channel = true;
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(shares_.m_pEasySetting, nullptr); // dropped with its broken channel
        system_.break_channel = false;
        EXPECT_EQ(c.call(), 0);
        std::vector<uint32_t> shown = {c.message, c.message};
        if (c.message == 11332)
            shown.push_back(11409);
        EXPECT_EQ(Shown(), shown);
        EXPECT_EQ(system_.elevated_objects, 2);
    }
}

} // namespace
