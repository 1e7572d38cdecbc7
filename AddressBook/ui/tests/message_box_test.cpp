// The editor's message boxes: the text by number, the program's title as
// caption in the language of the moment, through the prompt layer; and the
// editor's own folder-sharing steps failing with their messages.
#include <gtest/gtest.h>

#include "AddressBook/ui/quillmere_app.h"
#include "AddressBook/ui/quillmere_lang.h"
#include "AddressBook/ui/quillmere_ui.h"
#include "AddressBook/ui/tests/ui_test_support.h"
#include "platform/ui/prompt.h"

namespace {

class MessageBoxTest : public ::testing::Test {
protected:
    void TearDown() override { CQuillmereLanguage::Install(nullptr, 1033); }
    kv::test::TempDir dir_{"quillmerebox"};
    kv::test::ScopedEnv env_;
    ui_test::EditorUser user_{env_, dir_.path()};
};

TEST_F(MessageBoxTest, TheCaptionIsTheProgramsTitleOfTheMoment) {
    user_.folder.Script("109 CANCEL\n* OK\n");
    EXPECT_EQ(
        CQuillmereApp::DoMessageBox(nullptr, 109, u"Retrieval Successful", kv::ui::MB_OKCANCEL),
        kv::ui::IDCANCEL);
    CQuillmereLanguage::Install(kv::ui::CLangLibrary::Load(KV_QUILLMERE_KOR), 1042);
    EXPECT_EQ(CQuillmereApp::DoMessageBox(nullptr, 127, u"x", kv::ui::MB_OK), kv::ui::IDOK);
    const std::string log = user_.folder.Log();
    EXPECT_NE(log.find("109\tCANCEL\t"), std::string::npos) << log;
    EXPECT_NE(log.find("\tBrindlecote\tRetrieval Successful"), std::string::npos) << log;
    EXPECT_NE(log.find("\t[KO] Brindlecote\tx"), std::string::npos) << log;
}

// Nothing here may change the computer: a folder that does not exist, a
// computer that is not this one, a name no account may have.
TEST_F(MessageBoxTest, SharingStepsFailWithTheirMessages) {
    CQuillmereShareSystem shares;
    EXPECT_EQ(shares.ShareFolder(u"/srv/no-such-scans", u"SCANS", u"scan", u"pw"), -1);
    EXPECT_EQ(shares.UnshareFolder(u"PC.example.invalid", u"SCANS", u"scan", 1), -1);
    EXPECT_EQ(shares.UnshareFolder(u"PC.example.invalid", u"SCANS", u"scan", 0), -1);
    EXPECT_EQ(shares.CreateScanServiceUser(u"-scan", u"pw"), -1);
    // The class is not registered in this key store.
    EXPECT_EQ(shares.CreateElevated(nullptr), nullptr);
    EXPECT_EQ(user_.folder.Messages(), (std::vector<uint32_t>{11319, 11332, 11332, 11318}));
    EXPECT_EQ(user_.folder.Log().find("pw"), std::string::npos) << "no password in a message";
}

} // namespace
