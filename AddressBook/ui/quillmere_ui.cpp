/*
 * Connects the document's requests to the editor's windows. The dialog methods build a modal
 * dialog over the main frame, run it and reduce its result to OK or Cancel, or to a bool. The copy
 * and paste checks read the frame's list, tree and active view at the moment of the call.
 * CQuillmereUi holds the frame and the help book's path that the dialogs use, and counts the open
 * modal dialogs through a wxWidgets hook.
 */
#include "AddressBook/ui/quillmere_ui.h"

#include <sys/stat.h>

#include "AddressBook/doc/clip_data.h"
#include "AddressBook/model/adr_strings.h"
#include "AddressBook/model/utf16.h"
#include "AddressBook/ui/dialogs/dlg_configuration.h"
#include "AddressBook/ui/dialogs/dlg_display_item_config.h"
#include "AddressBook/ui/dialogs/dlg_email_sub_comm.h"
#include "AddressBook/ui/dialogs/dlg_kvo_edit_group.h"
#include "AddressBook/ui/dialogs/dlg_kvo_member.h"
#include "AddressBook/ui/dialogs/dlg_kvo_server_member.h"
#include "AddressBook/ui/dialogs/dlg_pc_fax.h"
#include "AddressBook/ui/list_view.h"
#include "AddressBook/ui/main_frame.h"
#include "AddressBook/ui/quillmere_app.h"
#include "AddressBook/ui/tree_view.h"
#include "platform/ui/prompt.h"

namespace {

constexpr int kCancel = 2; // IDCANCEL

// stat follows symbolic links, so a link to a regular file counts. A folder, a missing path or a
// failing stat gives false.
bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// Evaluated as a constructor argument, so the help book is set before the dialog's constructor
// runs.
wxWindow* CQuillmereDialogs::DialogParent() {
    CQuillmereDialog::SetHelpBook(m_Ui.HelpBook());
    return m_Ui.Frame();
}

namespace {

// Any result but IDOK comes back as kCancel, so callers have two values to tell apart. The group
// ids are read while the dialog object still exists, and groups is not touched unless the user
// chose OK.
template <class Dialog, class Record>
int RunEntry(wxWindow* parent, const CAdrData& book, Record& entry, std::vector<uint16_t>& groups) {
    Dialog dlg(parent, book, entry);
    const int result = dlg.DoModal();
    if (result == kv::ui::IDOK)
        dlg.GetGroupIds(groups);
    return result == kv::ui::IDOK ? result : kCancel;
}

// Like RunEntry, but with no separate list of group ids to hand back.
template <class Dialog, class Record>
int RunGroup(wxWindow* parent, const CAdrData& book, Record& group) {
    Dialog dlg(parent, book, group);
    return dlg.DoModal() == kv::ui::IDOK ? kv::ui::IDOK : kCancel;
}

} // namespace

int CQuillmereDialogs::KvoFaxMember(const CAdrData& book, CAdrMemberKvoFax& entry,
                                    std::vector<uint16_t>& groups) {
    return RunEntry<CDlgKvoFaxMember>(DialogParent(), book, entry, groups);
}
int CQuillmereDialogs::KvoEmailMember(const CAdrData& book, CAdrMemberKvoEmail& entry,
                                      std::vector<uint16_t>& groups) {
    return RunEntry<CDlgKvoEmailMember>(DialogParent(), book, entry, groups);
}
int CQuillmereDialogs::PcFaxMember(const CAdrData& book, CAdrMemberPcFax& entry,
                                   std::vector<uint16_t>& groups) {
    return RunEntry<CDlgPcFaxMember>(DialogParent(), book, entry, groups);
}
int CQuillmereDialogs::KvoServerMember(const CAdrData& book, CAdrMemberKvoServer& entry,
                                       CAdrShareData& share, CQuillmereShares& shares) {
    // Does not go through RunEntry, since this dialog takes share data and has no group ids to
    // return.
    CDlgKvoServerMember dlg(DialogParent(), book, entry, share, shares);
    return dlg.DoModal() == kv::ui::IDOK ? kv::ui::IDOK : kCancel;
}
int CQuillmereDialogs::KvoFaxEditGroup(const CAdrData& book, CAdrGroupKvoFax& group) {
    return RunGroup<CDlgKvoFaxEditGroup>(DialogParent(), book, group);
}
int CQuillmereDialogs::KvoEmailEditGroup(const CAdrData& book, CAdrGroupKvoEmail& group) {
    return RunGroup<CDlgKvoEmailEditGroup>(DialogParent(), book, group);
}
int CQuillmereDialogs::PcFaxGroup(const CAdrData& book, CAdrGroupPcFax& group) {
    return RunGroup<CDlgPcFaxGroup>(DialogParent(), book, group);
}
int CQuillmereDialogs::Configuration(_CONFIGDATA& config) {
    CDlgConfiguration dlg(DialogParent(), config);
    if (dlg.DoModal() != kv::ui::IDOK)
        return kCancel;
    // Reached after OK only; the return above skips this assignment.
    config = dlg.Config();
    return kv::ui::IDOK;
}
bool CQuillmereDialogs::ConnectCaution() {
    CDlgConnectCaution dlg(DialogParent());
    // Ticking the box and then cancelling gives false.
    return dlg.DoModal() == kv::ui::IDOK && dlg.DoNotShowAgain() != 0;
}
int CQuillmereDialogs::DisplayItemConfig(std::vector<uint16_t>& order,
                                         const std::vector<_COLUMNDATA>& data) {
    CDlgDisplayItemConfig dlg(DialogParent(), order, data);
    return dlg.DoModal() == kv::ui::IDOK ? kv::ui::IDOK : kCancel;
}
int CQuillmereDialogs::EmailSubComm(CAdrSubComm& texts) {
    CDlgEmailSubComm dlg(DialogParent(), texts);
    return dlg.DoModal() == kv::ui::IDOK ? kv::ui::IDOK : kCancel;
}
bool CQuillmereDialogs::ChooseExport(bool printer_book, int32_t& choice, std::u16string& path) {
    CDlgExportFrom dlg(DialogParent(), printer_book);
    if (dlg.DoModal() != kv::ui::IDOK)
        return false;
    // choice and path are written only after OK, so the caller must not read them when the result
    // is false.
    choice = dlg.Source();
    path = dlg.GetFileName();
    return true;
}

bool CQuillmereDialogs::IsCopyEnabled() {
    CMainFrame* frame = m_Ui.Frame();
    // The frame is null until SetFrame is called, and copying is then simply unavailable.
    CVydListView* list = frame ? frame->ListView() : nullptr;
    return list != nullptr && IsCopyAllowed(list->GetSelectedRowCodes());
}

bool CQuillmereDialogs::IsPasteEnabled(const _CLIPDATA& clip, bool device_data, int category) {
    CMainFrame* frame = m_Ui.Frame();
    if (frame == nullptr || frame->ListView() == nullptr || frame->TreeView() == nullptr)
        return false;
    // The active view is checked before the category, so a clip that would fit is still refused
    // while some other view is active.
    const CDocFrame::View active = frame->GetActiveView();
    if (active != CDocFrame::View::kList && active != CDocFrame::View::kTree)
        return false;
    // Only kNone is replaced by the tree's selection; another category is judged as passed in.
    if (category == doc_category::kNone)
        category = frame->TreeView()->GetSelectedCategory();
    return IsPasteAllowed(clip, device_data, category);
}

CQuillmereUi::CQuillmereUi(std::string help_book) : m_strHelpBook(std::move(help_book)) {
    // Until it is registered, the hook gets no Enter or Exit calls and the count stays 0.
    Register();
}

CQuillmereUi::~CQuillmereUi() {
    // wxWidgets keeps registered hooks by pointer, so this one leaves the list while the object is
    // still whole.
    Unregister();
}

CDocFrame* CQuillmereUi::GetMainFrame() {
    return m_pFrame;
}

std::u16string CQuillmereUi::GetHelpFilePath() {
    return Utf8ToUtf16(m_strHelpBook);
}

int32_t CQuillmereUi::GetColumnFitWidth(uint16_t column_id) {
    return CVydListView::ColumnFitWidth(column_id);
}

// wxID_NONE lets the dialog open as usual; another value would make ShowModal return it at once
// without showing anything. A message box opened over a dialog brings the count to 2, and Exit
// takes it back to 1.
int CQuillmereUi::Enter(wxDialog*) {
    ++m_nModal;
    return wxID_NONE;
}

void CQuillmereUi::Exit(wxDialog*) {
    --m_nModal;
}

// For /opt/x/bin/app this tries /opt/x/bin/quillmere.htb, then
// /opt/x/share/kelovekar/help/quillmere.htb. A program path without a slash names no folder to
// search and gives "".
std::string QuillmereHelpBook(const std::string& program_path) {
    const size_t slash = program_path.rfind('/');
    if (slash == std::string::npos)
        return "";
    const std::string folder = program_path.substr(0, slash);
    const std::string beside = folder + "/quillmere.htb";
    if (IsFile(beside))
        return beside;
    const size_t up = folder.rfind('/');
    // The slash is part of the comparison, so the last folder must be exactly bin: /usr/sbin
    // yields "/sbin" and is not matched.
    if (up != std::string::npos && folder.substr(up) == "/bin") {
        const std::string shared = folder.substr(0, up) + "/share/kelovekar/help/quillmere.htb";
        if (IsFile(shared))
            return shared;
    }
    return "";
}
