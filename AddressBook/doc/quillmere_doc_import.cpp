// Import, export, backup and restore. Import and restore change the book
// in one step that marks what changed; export and backup only read it.
// None of them writes the device: a restored or imported printer book
// reaches it when the user saves it.
#include "AddressBook/doc/doc_strings.h"
#include "AddressBook/doc/quillmere_doc.h"
#include "platform/ui/prompt.h"

namespace {

// Kinds the client reports as imported.
constexpr int32_t kImportedPcFax = 0;
constexpr int32_t kImportedFax = 1;
constexpr int32_t kImportedEmail = 2;
constexpr int32_t kImportedNothing = -1;

} // namespace

void CQuillmereDoc::ShowImported(int32_t kind, const CAdrData& before) {
    CDocTreeView* tree = Tree();
    const int selected = tree ? tree->GetSelectedCategory() : doc_category::kNone;
    bool shown = false;
    int category = doc_category::kPcFax;
    if (kind == kImportedFax) {
        shown = selected == 1 || selected == 2 || selected == 3;
        category = doc_category::kFax;
    } else if (kind == kImportedEmail) {
        shown = selected == 1 || selected == 2 || selected == 4;
        category = doc_category::kEmail;
    } else {
        shown = selected == 1 || selected == 6;
    }
    if (shown)
        ShowChanges(before);
    else if (tree)
        tree->SelectCategory(category);
}

void CQuillmereDoc::OnImport() {
    CAdrData book;
    m_History.GetCurrentData(&book);
    _CONFIGDATA config;
    m_UserInfo.ReadConfig(config);
    const bool after_highest = config.m_nSpeedDial != 1;
    const bool online = m_bPrinterOnline != 0;
    // PC-fax entries always take the smallest free ids, so their room is
    // every free id whatever the speed-dial setting.
    const int32_t pc_fax_limit = book.GetFreeCount(adr::kPcFax, false);
    const int32_t fax_limit = online ? book.GetFreeCount(adr::kFax, after_highest) : 0;
    const int32_t email_limit = online ? book.GetFreeCount(adr::kEmail, after_highest) : 0;
    int32_t kind = kImportedNothing;
    const uint16_t result = m_InputOutput.Import(book, online, after_highest ? 2 : 1, pc_fax_limit,
                                                 fax_limit, email_limit, kind);
    if (result == adr_io::kCancelled)
        return;
    if (result != 0) {
        Message(doc_string::kCannotRead, kv::ui::MB_OK);
        return;
    }
    // Nothing was added: no step, and no book is marked.
    if (kind == kImportedNothing) {
        Message(doc_string::kImportCompleted, kv::ui::MB_OK | kv::ui::MB_ICONINFORMATION);
        return;
    }
    if (!m_History.BeginEdit()) {
        // The imported entries are lost: saying the import was completed
        // would be untrue.
        Message(doc_string::kCannotRead, kv::ui::MB_OK);
        return;
    }
    for (AdrKind k : {adr::kPcFax, adr::kPcFaxGroup, adr::kFax, adr::kFaxGroup, adr::kEmail,
                      adr::kEmailGroup, adr::kServer})
        m_History.GetWorkingData()->ClearKind(k);
    m_History.ReloadKinds(1, 1, &book);
    if (kind == kImportedFax || kind == kImportedEmail)
        m_bPrinterModified = 1;
    else
        m_bPcFaxModified = 1;
    CAdrData before;
    if (m_History.EndEdit(&before))
        ShowImported(kind, before);
    Message(doc_string::kImportCompleted, kv::ui::MB_OK | kv::ui::MB_ICONINFORMATION);
}

void CQuillmereDoc::OnExport() {
    CAdrData book;
    m_History.GetCurrentData(&book);
    const uint16_t result = m_InputOutput.Export(book, m_bPrinterOnline != 0);
    if (result == adr_io::kCancelled)
        return;
    if (result != 0)
        Message(doc_string::kCannotWrite, kv::ui::MB_OK);
    else
        Message(doc_string::kExportCompleted, kv::ui::MB_OK | kv::ui::MB_ICONINFORMATION);
}

void CQuillmereDoc::OnBackup() {
    // Yes saves first, so the backup holds the book as read back from the
    // device; No backs up the edited book as it stands.
    if (m_bPrinterModified &&
        Message(doc_string::kBackupQuestion, kv::ui::MB_YESNO) == kv::ui::IDYES)
        OnSaveAll();
    CAdrData book;
    m_History.GetCurrentData(&book);
    const uint16_t result = m_InputOutput.Backup(book);
    if (result == adr_io::kCancelled)
        return;
    if (result != 0)
        Message(doc_string::kCannotWrite, kv::ui::MB_OK);
    else
        Message(doc_string::kBackupCompleted, kv::ui::MB_OK | kv::ui::MB_ICONINFORMATION);
}

void CQuillmereDoc::OnRestore() {
    CAdrData book;
    m_History.GetCurrentData(&book);
    const uint16_t result = m_InputOutput.Restore(book);
    if (result == adr_io::kCancelled)
        return;
    if (result != 0 || !m_History.BeginEdit()) {
        // A restore whose step cannot begin is dropped: that is no completion.
        Message(doc_string::kCannotRead, kv::ui::MB_OK);
        return;
    }
    m_History.AttachShareData(&book);
    for (AdrKind k : {adr::kFax, adr::kFaxGroup, adr::kEmail, adr::kEmailGroup, adr::kServer})
        m_History.GetWorkingData()->ClearKind(k);
    m_History.ReloadKinds(3, 1, &book);
    m_bPrinterModified = 1;
    CAdrData before;
    if (m_History.EndEdit(&before)) {
        CDocTreeView* tree = Tree();
        const int selected = tree ? tree->GetSelectedCategory() : doc_category::kNone;
        if (selected == doc_category::kAddressBooks || selected == doc_category::kPrinter)
            ShowChanges(before);
        else if (tree)
            tree->SelectCategory(doc_category::kPrinter);
    }
    Message(doc_string::kRestoreCompleted, kv::ui::MB_OK | kv::ui::MB_ICONINFORMATION);
}
