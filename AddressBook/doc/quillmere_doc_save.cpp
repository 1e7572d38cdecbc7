// Saving, loading and closing the two books. Each command works on a copy
// of the current book and, when the file or the device was written or
// read, takes the result into the history in one step whose sync kind
// folds the older snapshots: Undo never brings back a state of a book
// older than its file or the device.
#include "AddressBook/doc/doc_strings.h"
#include "AddressBook/doc/quillmere_doc.h"
#include "AddressBook/model/adr_strings.h"
#include "AddressBook/model/utf16.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/prompt.h"

namespace {

void ClearPrinterKinds(CAdrData& book) {
    for (AdrKind kind : {adr::kFax, adr::kFaxGroup, adr::kEmail, adr::kEmailGroup, adr::kServer})
        book.ClearKind(kind);
}

void ClearPcFaxKinds(CAdrData& book) {
    book.ClearKind(adr::kPcFax);
    book.ClearKind(adr::kPcFaxGroup);
}

// The dialogs that choose a PC-fax book file.
kv::ui::FileRequest PcFaxFileRequest(bool save, void* owner) {
    kv::ui::FileRequest r;
    r.save = save;
    r.default_extension = Utf16ToUtf8(AdrLoadString(doc_string::kPcFaxExtension));
    r.filter = Utf16ToUtf8(AdrLoadString(doc_string::kPcFaxFilter));
    r.flags =
        kv::ui::OFN_ENABLESIZING |
        (save ? kv::ui::OFN_HIDEREADONLY | kv::ui::OFN_OVERWRITEPROMPT : kv::ui::OFN_FILEMUSTEXIST);
    r.owner = owner;
    return r;
}

} // namespace

uint16_t CQuillmereDoc::WritePrinterBook(CAdrData& book) {
    _CONFIGDATA config;
    if (!m_UserInfo.ReadConfig(config) || config.m_nRetrieveDevice == 0)
        return adr_io::kCancelled;
    if (m_UserInfo.GetDebugFlag() & 1) {
        m_bDeviceDataRead = 1;
        m_bPrinterOnline = 1;
        return 0;
    }
    // Without a baseline there is nothing to update from: the device's book
    // is read instead, and the message says so.
    const bool read = m_InputOutput.GetPrinterBase() == nullptr;
    const uint16_t result = read ? m_InputOutput.ReadDevice(book) : m_InputOutput.WriteDevice(book);
    if (result != 0)
        return result;
    Message(read ? doc_string::kRetrievalSuccessful : doc_string::kSaveSuccessful,
            kv::ui::MB_OK | kv::ui::MB_ICONINFORMATION);
    m_bDeviceDataRead = 1;
    m_bPrinterOnline = 1;
    return 0;
}

void CQuillmereDoc::PrinterWriteMessage(uint16_t result) const {
    if (result == adr_io::kBusy)
        Message(doc_string::kScannerInUse, kv::ui::MB_OK);
    else if (result == adr_io::kInUse)
        Message(doc_string::kBookInUse, kv::ui::MB_OK);
    else if (result != adr_io::kCancelled && m_bPrinterOnline)
        Message(doc_string::kNoConnection, kv::ui::MB_OK);
}

uint16_t CQuillmereDoc::SavePcFaxAs(CAdrData& book) {
    CDocFrame* frame = Frame();
    std::string chosen;
    if (!kv::ui::ChooseFile(PcFaxFileRequest(true, frame ? frame->GetWindow() : nullptr), chosen))
        return adr_io::kCancelled;
    const std::u16string path = Utf8ToUtf16(chosen);
    const uint16_t result = m_InputOutput.SavePcFaxFileAs(&book, path);
    if (result == 0)
        m_strPcFaxFileName = path;
    return result;
}

void CQuillmereDoc::TakeWrittenShares(CAdrData& written, const CAdrData& before) {
    // The device holds no share data: when its server entries are the ones
    // written, they take theirs back; otherwise the share list is linked anew.
    if (written.IsSameServer(&before))
        written.CopyKinds(&before, adr::kServer);
    else
        m_History.AttachShareData(&written);
    SetShareOwner();
    m_Shares.ApplyShareChanges(written);
}

void CQuillmereDoc::OnSaveAll() {
    CAdrData book;
    m_History.GetCurrentData(&book);
    CAdrData before;
    m_History.GetCurrentData(&before);

    const uint16_t pc_fax = m_strPcFaxFileName.empty()
                                ? SavePcFaxAs(book)
                                : m_InputOutput.SavePcFaxFile(m_strPcFaxFileName, book);
    if (pc_fax == 0)
        m_bPcFaxModified = 0;
    else if (pc_fax != adr_io::kCancelled)
        Message(doc_string::kCannotWrite, kv::ui::MB_OK);

    const uint16_t printer = WritePrinterBook(book);
    if (printer == 0)
        m_bPrinterModified = 0;
    else
        PrinterWriteMessage(printer);

    if (pc_fax != 0 && printer != 0)
        return;
    if (m_History.BeginEdit()) {
        if (printer == 0) {
            TakeWrittenShares(book, before);
            if (pc_fax == 0) {
                if (m_History.ReplaceKinds(1, &book, 2))
                    m_History.SetSyncKind(CAdrHistory::kSyncBoth);
            } else {
                // Only the printer book reached its place: the PC-fax book
                // keeps its marks and its steps to undo.
                ClearPrinterKinds(*m_History.GetWorkingData());
                if (m_History.ReloadKinds(3, 2, &book))
                    m_History.SetSyncKind(CAdrHistory::kSyncPrinter);
            }
        } else {
            ClearPcFaxKinds(*m_History.GetWorkingData());
            if (m_History.ReloadKinds(2, 2, &book))
                m_History.SetSyncKind(CAdrHistory::kSyncPcFax);
        }
        m_History.EndEdit(nullptr);
        m_Shares.WriteShareData();
    }
    if (CDocTreeView* tree = Tree())
        tree->UpdateCategoryImages();
    if (CDocListView* list = List()) {
        list->RefreshList();
        list->UpdateStatusText();
    }
}

void CQuillmereDoc::OnSavePrinter() {
    CAdrData book;
    m_History.GetCurrentData(&book);
    CAdrData before;
    m_History.GetCurrentData(&before);
    const uint16_t printer = WritePrinterBook(book);
    if (printer != 0) {
        PrinterWriteMessage(printer);
    } else if (m_History.BeginEdit()) {
        m_bPrinterModified = 0;
        TakeWrittenShares(book, before);
        ClearPrinterKinds(*m_History.GetWorkingData());
        if (m_History.ReloadKinds(3, 2, &book))
            m_History.SetSyncKind(CAdrHistory::kSyncPrinter);
        m_History.EndEdit(nullptr);
        m_Shares.WriteShareData();
    }
    if (CDocTreeView* tree = Tree())
        tree->UpdateCategoryImages();
    if (CDocListView* list = List()) {
        list->RefreshList();
        list->UpdateStatusText();
    }
}

// After a save of the PC-fax book: a failure is said; a saved book is no
// longer marked, and its records fold into one synchronised state.
void CQuillmereDoc::FinishPcFaxSave(uint16_t result, CAdrData& book) {
    if (result == adr_io::kCancelled)
        return;
    if (result != 0) {
        Message(doc_string::kCannotWrite, kv::ui::MB_OK);
        return;
    }
    m_bPcFaxModified = 0;
    if (m_History.BeginEdit()) {
        ClearPcFaxKinds(*m_History.GetWorkingData());
        if (m_History.ReloadKinds(2, 2, &book))
            m_History.SetSyncKind(CAdrHistory::kSyncPcFax);
        m_History.EndEdit(nullptr);
    }
    if (CDocListView* list = List()) {
        list->RefreshList();
        list->UpdateStatusText();
    }
}

void CQuillmereDoc::OnSavePcFax() {
    CAdrData book;
    m_History.GetCurrentData(&book);
    const uint16_t result = m_strPcFaxFileName.empty()
                                ? SavePcFaxAs(book)
                                : m_InputOutput.SavePcFaxFile(m_strPcFaxFileName, book);
    FinishPcFaxSave(result, book);
}

void CQuillmereDoc::OnSavePcFaxAs() {
    CAdrData book;
    m_History.GetCurrentData(&book);
    const uint16_t result = SavePcFaxAs(book);
    FinishPcFaxSave(result, book);
}

void CQuillmereDoc::OnNewPcFaxFile() {
    if (m_bPcFaxModified &&
        Message(doc_string::kNewFileQuestion, kv::ui::MB_YESNO) != kv::ui::IDYES)
        return;
    // No file is written: the book is new until Save As names it.
    m_strPcFaxFileName.clear();
    CAdrData book;
    m_History.GetCurrentData(&book);
    ClearPcFaxKinds(book);
    if (m_History.BeginEdit()) {
        ClearPcFaxKinds(*m_History.GetWorkingData());
        if (m_History.ReloadKinds(2, 2, &book))
            m_History.SetSyncKind(CAdrHistory::kSyncPcFax);
        m_bPcFaxModified = 0;
        m_History.EndEdit(nullptr);
    }
    if (CDocListView* list = List()) {
        list->RefreshList();
        list->UpdateStatusText();
    }
}

void CQuillmereDoc::OnOpenPcFaxFile() {
    if (m_bPcFaxModified &&
        Message(doc_string::kOpenFileQuestion, kv::ui::MB_YESNO) != kv::ui::IDYES)
        return;
    CAdrData book;
    m_History.GetCurrentData(&book);
    CDocFrame* frame = Frame();
    std::string chosen;
    if (!kv::ui::ChooseFile(PcFaxFileRequest(false, frame ? frame->GetWindow() : nullptr), chosen))
        return;
    std::u16string path = Utf8ToUtf16(chosen);
    const uint16_t result = m_InputOutput.OpenPcFaxFile(path, book, false);
    if (result == adr_io::kCancelled)
        return;
    if (result != 0) {
        Message(doc_string::kCannotRead, kv::ui::MB_OK);
        return;
    }
    m_strPcFaxFileName = path;
    if (m_History.BeginEdit()) {
        ClearPcFaxKinds(*m_History.GetWorkingData());
        if (m_History.ReloadKinds(2, 2, &book))
            m_History.SetSyncKind(CAdrHistory::kSyncPcFax);
        m_bPcFaxModified = 0;
        m_History.EndEdit(nullptr);
    }
    if (CDocListView* list = List()) {
        list->RefreshList();
        list->UpdateStatusText();
    }
}

void CQuillmereDoc::OnCheckForUpdate() {
    if (m_bPrinterModified &&
        Message(doc_string::kRetrieveQuestion, kv::ui::MB_YESNO) != kv::ui::IDYES)
        return;
    CAdrData book;
    m_History.GetCurrentData(&book);
    if (ReadDevice(&book) != 0)
        return;
    Message(doc_string::kRetrievalSuccessful, kv::ui::MB_OK | kv::ui::MB_ICONINFORMATION);
    if (m_History.BeginEdit()) {
        m_Shares.ReadShareData();
        m_History.AttachShareData(&book);
        ClearPrinterKinds(*m_History.GetWorkingData());
        if (m_History.ReloadKinds(3, 2, &book))
            m_History.SetSyncKind(CAdrHistory::kSyncPrinter);
        m_bPrinterModified = 0;
        m_History.EndEdit(nullptr);
        SetShareOwner();
        m_Shares.CheckSharesAtStart(m_bPrinterOnline != 0);
    }
    if (CDocListView* list = List())
        list->RefreshList();
}

int CQuillmereDoc::ConfirmSaveOnClose() {
    if (!m_bPcFaxModified && !m_bPrinterModified)
        return 1;
    const int answer =
        Message(doc_string::kSaveQuestion, kv::ui::MB_YESNOCANCEL | kv::ui::MB_ICONINFORMATION);
    if (answer == kv::ui::IDCANCEL)
        return 0;
    if (answer != kv::ui::IDYES)
        return 1;
    // Both books, the PC-fax book through Save As when it has no file yet;
    // the window closes only when nothing is left unsaved.
    OnSaveAll();
    return !m_bPcFaxModified && !m_bPrinterModified;
}
