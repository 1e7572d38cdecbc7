// Every list of the editor's dialogs, opened with rows in it: its titles,
// with the sort mark on each column in turn where the list sorts, and the
// texts of its columns whose cells come from a fixed set (the ids' three
// digits beside the row icon, the column names of Customize View, the items
// of the sharing wizard's confirmation) show whole in the fonts the list
// draws them in.
#include <gtest/gtest.h>

#include <wx/listctrl.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "AddressBook/doc/quillmere_doc.h"
#include "AddressBook/model/adr_data.h"
#include "AddressBook/model/adr_history.h"
#include "AddressBook/share/quillmere_shares.h"
#include "AddressBook/share/share_system.h"
#include "AddressBook/ui/dialogs/dlg_display_item_config.h"
#include "AddressBook/ui/dialogs/dlg_group_confirm.h"
#include "AddressBook/ui/dialogs/dlg_kvo_edit_group.h"
#include "AddressBook/ui/dialogs/dlg_kvo_member.h"
#include "AddressBook/ui/dialogs/dlg_kvo_pc_edit_member.h"
#include "AddressBook/ui/dialogs/dlg_pc_fax.h"
#include "AddressBook/ui/dialogs/dlg_smb_easy_setting_wizard.h"
#include "AddressBook/ui/dialogs/tests/dialogs_test_support.h"
#include "AddressBook/ui/quillmere_res.h"
#include "platform/netshare/recording_backend.h"
#include "tests/support/adr/adr_book.h"
#include "tests/support/wx/list_columns.h"
#include "tests/support/wx/wx_host.h"

namespace {

using namespace dialogs_test;

// A list of an opened window and its columns of fixed texts.
struct ShownList {
    int number = 0; // the control's number in its template
    std::vector<int> cell_columns;
    bool sorts = true; // a click on a title sorts by its column
};

class ListColumnsGui : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        if (IsSkipped())
            return;
        CAdrMemberKvoFax fax = adr_test::Fax(1);
        book_.SetFaxMember(&fax);
        CAdrGroupKvoFax faxes = adr_test::FaxGroup(2, {1});
        book_.SetFaxGroup(&faxes);
        CAdrMemberKvoEmail mail = adr_test::Email(1);
        book_.SetEmailMember(&mail);
        CAdrGroupKvoEmail mails = adr_test::EmailGroup(3, {1});
        book_.SetEmailGroup(&mails);
        CAdrMemberPcFax pc = adr_test::PcFax(1);
        book_.SetPcFaxMember(&pc);
        CAdrGroupPcFax pcs = adr_test::PcFaxGroup(4, {1});
        book_.SetPcFaxGroup(&pcs);
        rows_ = {{1, u"Office"}, {12, u"Desk"}};
        for (uint16_t id = 0; id < CQuillmereDoc::kColumnCount; ++id)
            columns_.push_back({id, 100, CQuillmereDoc::GetColumnTitle(id)});
        order_ = {0, 1, 2, 3, 4, 5};
        scan_ = dir_.file("scan");
        std::filesystem::create_directories(scan_);
    }
    // The picker over rows_, both lists filled.
    _EDITMEMBERPARAM Picker(bool name_only) {
        _EDITMEMBERPARAM p;
        p.m_pCandidates = &rows_;
        p.m_pChosen = &chosen_;
        p.m_nMode = _EDITMEMBERPARAM::kEntriesIntoGroup;
        p.m_nRowIcon = name_only ? 131 : 133;
        p.m_bNameOnly = name_only ? 1 : 0;
        p.m_nLimit = 10;
        return p;
    }
    // Checks each list of window: its titles as shown, with the sort mark
    // on each column in turn, and its cells of fixed texts.
    void Check(wxWindow& window, const std::vector<ShownList>& lists) {
        for (const ShownList& shown : lists) {
            SCOPED_TRACE("list " + std::to_string(shown.number));
            auto* list = dynamic_cast<wxListCtrl*>(quillmere_res::Control(&window, shown.number));
            ASSERT_NE(list, nullptr);
            ASSERT_GT(list->GetItemCount(), 0);
            EXPECT_EQ(kv::test::DescribeCutTexts(*list, shown.cell_columns, shown.sorts), "");
        }
    }

    CAdrData book_;
    std::vector<_IDMEMBER> rows_, chosen_, result_;
    std::vector<_COLUMNDATA> columns_;
    std::vector<uint16_t> order_;
    std::string scan_;
    kv::netshare::RecordingBackend backend_;
    CLocalShareSystem system_{&backend_};
    CAdrHistory history_;
    CQuillmereShares shares_{history_, system_};
    CAdrShareData share_;
};

TEST_F(ListColumnsGui, EveryDialogsListShowsItsTitlesAndFixedTextsWhole) {
    CAdrMemberKvoFax fax = *book_.m_FaxMembers.Lookup(1);
    CAdrMemberKvoEmail mail = *book_.m_EmailMembers.Lookup(1);
    CAdrMemberPcFax pc = *book_.m_PcFaxMembers.Lookup(1);
    CAdrGroupKvoFax faxes = *book_.m_FaxGroups.Lookup(2);
    CAdrGroupKvoEmail mails = *book_.m_EmailGroups.Lookup(3);
    CAdrGroupPcFax pcs = *book_.m_PcFaxGroups.Lookup(4);
    using Make = std::function<std::unique_ptr<CQuillmereDialog>()>;
    const struct {
        const char* dialog;
        Make make;
        std::vector<ShownList> lists;
    } cases[] = {
        {"fax entry",
         [&] { return std::make_unique<CDlgKvoFaxMember>(nullptr, book_, fax); },
         {{CDlgKvoMember::kGroupList, {0}}}},
        {"e-mail entry",
         [&] { return std::make_unique<CDlgKvoEmailMember>(nullptr, book_, mail); },
         {{CDlgKvoMember::kGroupList, {0}}}},
        {"PC-fax entry",
         [&] { return std::make_unique<CDlgPcFaxMember>(nullptr, book_, pc); },
         {{CDlgPcFaxMember::kGroupList, {}}}},
        {"fax group",
         [&] { return std::make_unique<CDlgKvoFaxEditGroup>(nullptr, book_, faxes); },
         {{CDlgKvoEditGroup::kMemberList, {0}}}},
        {"e-mail group",
         [&] { return std::make_unique<CDlgKvoEmailEditGroup>(nullptr, book_, mails); },
         {{CDlgKvoEditGroup::kMemberList, {0}}}},
        {"PC-fax group",
         [&] { return std::make_unique<CDlgPcFaxGroup>(nullptr, book_, pcs); },
         {{CDlgPcFaxGroup::kMemberList, {}}}},
        {"confirmation of a printer group",
         [&] { return std::make_unique<CDlgGroupConfirm>(u"Sales", rows_, 1, 133, nullptr); },
         {{CDlgGroupConfirm::kList, {0}}}},
        {"confirmation of a PC-fax group",
         [&] { return std::make_unique<CDlgGroupConfirm>(u"Home", rows_, 0, 131, nullptr); },
         {{CDlgGroupConfirm::kList, {}}}},
        {"picker with ids",
         [&] {
             chosen_ = {rows_[0]};
             return std::make_unique<CDlgKvoPcEditMember>(nullptr, Picker(false), result_, &book_);
         },
         {{CDlgKvoPcEditMember::kLeftList, {0}}, {CDlgKvoPcEditMember::kRightList, {0}}}},
        {"picker of names",
         [&] {
             chosen_ = {rows_[0]};
             return std::make_unique<CDlgKvoPcEditMember>(nullptr, Picker(true), result_, &book_);
         },
         {{CDlgKvoPcEditMember::kLeftList, {}}, {CDlgKvoPcEditMember::kRightList, {}}}},
        {"Customize View",
         [&] { return std::make_unique<CDlgDisplayItemConfig>(nullptr, order_, columns_); },
         {{CDlgDisplayItemConfig::kHidden, {0}, false},
          {CDlgDisplayItemConfig::kShown, {0}, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        const std::unique_ptr<CQuillmereDialog> dialog = c.make();
        ASSERT_TRUE(Open(*dialog));
        Check(*dialog, c.lists);
    }
}

TEST_F(ListColumnsGui, TheSharingWizardsConfirmationShowsItsItemsWhole) {
    CDlgSMBEasySettingWizard wizard(nullptr, share_, shares_);
    ASSERT_TRUE(wizard.Create());
    wizard.ShowPage(wizard.Step1());
    wizard.Show();
    kv::test::PumpWx(30);
    wizard.Step1()
        ->Ctl<wxTextCtrl>(CDlgSMBEasySettingStep1::kSaveIn)
        ->SetValue(wxString::FromUTF8(scan_));
    ASSERT_TRUE(wizard.GoNext());
    ASSERT_EQ(wizard.Page(), wizard.Step3());
    kv::test::PumpWx(30);
    // The settings' column shows this run's folder, share and user names
    // whole too: the page knows them when it shows them.
    Check(*wizard.Step3(), {{CDlgSMBEasySettingStep3::kList, {0, 1}, false}});
}

} // namespace
