// The document's lifecycle: construction with the start-up load, the
// device read, the column layout, Customize View, Environmental Settings,
// and the command table.
#include "AddressBook/doc/quillmere_doc.h"

#include <unistd.h>

#include <algorithm>
#include <new>

#include "AddressBook/doc/doc_command_ids.h"
#include "AddressBook/doc/doc_strings.h"
#include "AddressBook/model/adr_strings.h"
#include "AddressBook/model/utf16.h"
#include "IFDLL/include/yarnstok.h"
#include "platform/ui/prompt.h"
#include "platform/winerror/winerror.h"

namespace {

constexpr int32_t kDefaultWidths[CQuillmereDoc::kColumnCount] = {
    25, 25, 70, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150};
constexpr uint16_t kDefaultOrder[] = {0, 1, 2, 3, 4, 5};

// Results of the device read of the document beside the client's.
constexpr uint16_t kRetrievingOff = 9;
constexpr uint16_t kNoBook = 1;

// The seven record kinds in the order a whole-book load empties them.
constexpr AdrKind kLoadOrder[] = {adr::kPcFax, adr::kPcFaxGroup, adr::kFax,   adr::kFaxGroup,
                                  adr::kEmail, adr::kEmailGroup, adr::kServer};

// A file named on the command line, as a full path: the name is kept as
// the last file for the next start, which may run in another folder.
std::u16string FullPath(const std::u16string& name) {
    if (name.empty() || name[0] == u'/')
        return name;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return name;
    return Utf8ToUtf16(std::string(cwd) + "/") + name;
}

// Why a PC-fax book file could not be read, in the user's words.
std::u16string ReadFailure(AbifResult error) {
    switch (error) {
    case ABIF_ERR_FILE_FORMAT:
        return AdrLoadString(doc_string::kDamagedFile);
    case kv::winerror::ERROR_FILE_NOT_FOUND:
    case kv::winerror::ERROR_PATH_NOT_FOUND:
        return AdrLoadString(doc_string::kNoSuchFile);
    case kv::winerror::ERROR_ACCESS_DENIED:
        return AdrLoadString(doc_string::kAccessDenied);
    case kv::winerror::ERROR_SHARING_VIOLATION:
    case kv::winerror::ERROR_LOCK_VIOLATION:
        return AdrLoadString(doc_string::kFileInUse);
    default:
        return AdrFormat(AdrLoadString(doc_string::kFileError), (long long)error);
    }
}

} // namespace

CQuillmereDoc::CQuillmereDoc(CDocUi& ui, const std::u16string& file_name)
    : m_InputOutput(GetLanguageId()), m_Shares(m_History, ui.GetShareSystem()), m_Ui(ui) {
    m_InputOutput.SetDialogs(&ui.GetDialogs());
    // The library's own dialogs open the same help.
    const std::u16string help = ui.GetHelpFilePath();
    Abif_SetHelpFileName(help.c_str());

    SetDefaultColumns();
    if (!m_UserInfo.ReadColumnData(m_ColumnOrder, m_ColumnData))
        m_UserInfo.WriteColumnData(m_ColumnOrder, m_ColumnData);

    m_strPcFaxFileName = FullPath(file_name);
    if (m_strPcFaxFileName.empty())
        m_UserInfo.ReadLastFileName(m_strPcFaxFileName);

    CAdrData read;
    if (m_strPcFaxFileName.empty()) {
        // The default book, made when it is missing; one that cannot be
        // read is left alone and the book starts new.
        m_InputOutput.OpenPcFaxFile(m_strPcFaxFileName, read, true);
    } else if (m_InputOutput.OpenPcFaxFile(m_strPcFaxFileName, read, false) != adr_io::kOk) {
        // The user's own file is not replaced by another one behind their
        // back: they are told, and the book starts new, so that the first
        // save asks where it goes.
        const std::u16string named = m_strPcFaxFileName;
        m_strPcFaxFileName.clear();
        read.ClearKind(adr::kPcFax);
        read.ClearKind(adr::kPcFaxGroup);
        MessageText(doc_string::kCannotReadNamed,
                    AdrFormat(AdrLoadString(doc_string::kCannotReadNamed),
                              {named, ReadFailure(m_InputOutput.GetLastFileError())}),
                    kv::ui::MB_OK | kv::ui::MB_ICONWARNING);
    }

    const uint16_t device = ReadDevice(&read);
    if (device == 0)
        Message(doc_string::kRetrievalSuccessful, kv::ui::MB_OK | kv::ui::MB_ICONINFORMATION);

    // Without a first step the document has no snapshot: every command
    // then works on an empty book.
    if (!m_History.BeginEdit())
        return;
    if (device == 0) {
        m_Shares.ReadShareData();
        m_History.AttachShareData(&read);
    }
    for (AdrKind kind : kLoadOrder)
        m_History.GetWorkingData()->ClearKind(kind);
    m_History.ReloadKinds(1, 0, &read);
    m_History.EndEdit(nullptr);
    if (device == 0) {
        SetShareOwner();
        m_Shares.CheckSharesAtStart(m_bPrinterOnline != 0);
    }
}

CQuillmereDoc::~CQuillmereDoc() {
    try {
        m_UserInfo.WriteColumnData(m_ColumnOrder, m_ColumnData);
        m_UserInfo.WriteLastFileName(m_strPcFaxFileName);
    } catch (...) {
        // The layout is lost for the next start; closing goes on.
    }
    m_Shares.m_pEasySetting.reset();
}

CDocFrame* CQuillmereDoc::Frame() const {
    return m_Ui.GetMainFrame();
}

CDocListView* CQuillmereDoc::List() const {
    CDocFrame* frame = Frame();
    return frame ? frame->GetListView() : nullptr;
}

CDocTreeView* CQuillmereDoc::Tree() const {
    CDocFrame* frame = Frame();
    return frame ? frame->GetTreeView() : nullptr;
}

CDocDialogs& CQuillmereDoc::Dialogs() const {
    return m_Ui.GetDialogs();
}

int CQuillmereDoc::MessageText(uint32_t id, const std::u16string& text, uint32_t style) const {
    CDocFrame* frame = Frame();
    return kv::ui::MessageBoxById(frame ? frame->GetWindow() : nullptr, id, Utf16ToUtf8(text),
                                  Utf16ToUtf8(AdrLoadString(doc_string::kCaption)), style);
}

int CQuillmereDoc::Message(uint32_t id, uint32_t style) const {
    return MessageText(id, AdrLoadString(id), style);
}

bool CQuillmereDoc::AfterHighest() const {
    _CONFIGDATA config;
    m_UserInfo.ReadConfig(config);
    return config.m_nSpeedDial != 1;
}

void CQuillmereDoc::SetShareOwner() {
    CDocFrame* frame = Frame();
    m_Shares.m_pOwner = frame ? frame->GetWindow() : nullptr;
}

void CQuillmereDoc::SetDefaultColumns() {
    m_ColumnData.clear();
    m_ColumnOrder.clear();
    // A column is at least as wide as the display's fonts need for its
    // titles in every category and its kinds' names: the built-in widths
    // cut "Type", "Speed Dial" and "E-Mail".
    for (uint16_t id = 0; id < kColumnCount; ++id)
        m_ColumnData.push_back(
            {id, std::max(kDefaultWidths[id], m_Ui.GetColumnFitWidth(id)), GetColumnTitle(id)});
    m_ColumnOrder.assign(std::begin(kDefaultOrder), std::end(kDefaultOrder));
}

std::u16string CQuillmereDoc::GetColumnTitle(uint16_t id) {
    return id < kColumnCount ? AdrLoadString(doc_string::kColumnTitleBase + id) : std::u16string();
}

void CQuillmereDoc::UpdateColumnData() {
    CDocListView* list = List();
    if (!list)
        return;
    const std::vector<CHeaderColumn> header = list->GetHeaderColumns();
    m_ColumnOrder.clear();
    for (const CHeaderColumn& c : header) {
        // Only the list's own columns: an id beyond them names no element.
        if (c.m_nId >= kColumnCount)
            continue;
        m_ColumnOrder.push_back(c.m_nId);
        m_ColumnData[c.m_nId].m_nWidth = c.m_nWidth;
    }
}

uint16_t CQuillmereDoc::ReadDevice(CAdrData* book) {
    _CONFIGDATA config;
    if (!m_UserInfo.ReadConfig(config) || config.m_nRetrieveDevice != 1)
        return kRetrievingOff;
    if (m_UserInfo.GetDebugFlag() & 1) {
        m_bDeviceDataRead = 1;
        m_bPrinterOnline = 1;
        return 0;
    }
    const uint16_t result = book ? m_InputOutput.ReadDevice(*book) : kNoBook;
    if (result == adr_io::kCancelled)
        return result;
    if (result == 0) {
        m_bDeviceDataRead = 1;
        m_bPrinterOnline = 1;
    } else {
        if (result == adr_io::kNoDevice) {
            if (!(config.m_nFlags & _CONFIGDATA::kNoConnectCaution) && Dialogs().ConnectCaution()) {
                config.m_nFlags |= _CONFIGDATA::kNoConnectCaution;
                m_UserInfo.WriteConfig(config);
            }
        } else if (result == adr_io::kBusy) {
            Message(doc_string::kScannerInUse, kv::ui::MB_OK);
        } else if (result == adr_io::kInUse) {
            Message(doc_string::kBookInUse, kv::ui::MB_OK);
        }
        m_bPrinterOnline = 0;
    }
    if (CDocTreeView* tree = Tree())
        tree->UpdateCategoryImages();
    return result;
}

void CQuillmereDoc::OnCustomizeView() {
    CDocListView* list = List();
    if (!list)
        return;
    const int sorted = list->GetSortColumnId();
    UpdateColumnData();
    if (Dialogs().DisplayItemConfig(m_ColumnOrder, m_ColumnData) != kv::ui::IDOK)
        return;
    list->SetupColumns();
    const bool shown =
        std::find(m_ColumnOrder.begin(), m_ColumnOrder.end(), sorted) != m_ColumnOrder.end();
    if (m_ColumnOrder.empty() || (sorted >= 0 && !shown))
        list->ClearSortColumn();
}

void CQuillmereDoc::OnEnvironmentalSettings() {
    _CONFIGDATA config;
    m_UserInfo.ReadConfig(config);
    const bool retrieving = config.m_nRetrieveDevice != 0;
    if (Dialogs().Configuration(config) != kv::ui::IDOK)
        return;
    m_UserInfo.WriteConfig(config);
    if (retrieving && config.m_nRetrieveDevice == 0) {
        m_bPrinterOnline = 0;
        if (CDocTreeView* tree = Tree())
            tree->UpdateCategoryImages();
        if (CDocListView* list = List()) {
            list->RefreshList();
            list->UpdateStatusText();
        }
    }
}

uint16_t CQuillmereDoc::SortCommandToColumn(uint32_t command) {
    static constexpr uint16_t kColumns[] = {1, 2, 3, 4, 14, 15, 8, 10, 5, 6, 7, 9, 11, 12, 13};
    if (command < doc_cmd::kSortFirst + 1 || command > doc_cmd::kSortLast - 1)
        return 0; // "T&ype" and anything outside the columns' commands
    return kColumns[command - (doc_cmd::kSortFirst + 1)];
}

bool CQuillmereDoc::OnCommand(uint32_t id) {
    // The commands come from the main window's menus and bars: without it
    // nothing may change.
    if (!Frame())
        return false;
    try {
        switch (id) {
        case doc_cmd::kCheckForUpdate:
            OnCheckForUpdate();
            return true;
        case doc_cmd::kNewPcFaxFile:
            OnNewPcFaxFile();
            return true;
        case doc_cmd::kOpenPcFaxFile:
            OnOpenPcFaxFile();
            return true;
        case doc_cmd::kImport:
        case doc_cmd::kImport2:
        case doc_cmd::kImport3:
        case doc_cmd::kImport4:
            OnImport();
            return true;
        case doc_cmd::kExport:
            OnExport();
            return true;
        case doc_cmd::kBackup:
            OnBackup();
            return true;
        case doc_cmd::kRestore:
            OnRestore();
            return true;
        case doc_cmd::kSaveAll:
            OnSaveAll();
            return true;
        case doc_cmd::kSavePrinter:
            OnSavePrinter();
            return true;
        case doc_cmd::kSavePcFax:
            OnSavePcFax();
            return true;
        case doc_cmd::kSavePcFaxAs:
            OnSavePcFaxAs();
            return true;
        case doc_cmd::kEnvironmentalSettings:
            OnEnvironmentalSettings();
            return true;
        case doc_cmd::kUndo:
            OnUndo();
            return true;
        case doc_cmd::kRedo:
            OnRedo();
            return true;
        case doc_cmd::kCopy:
            OnCopy();
            return true;
        case doc_cmd::kPaste:
            OnPaste();
            return true;
        case doc_cmd::kDelete:
            OnDelete();
            return true;
        case doc_cmd::kSearch:
            OnSearch();
            return true;
        case doc_cmd::kCustomizeView:
            OnCustomizeView();
            return true;
        case doc_cmd::kNewFaxMember:
            OnNewFaxMember();
            return true;
        case doc_cmd::kNewFaxGroup:
            OnNewFaxGroup();
            return true;
        case doc_cmd::kNewEmailMember:
            OnNewEmailMember();
            return true;
        case doc_cmd::kNewEmailGroup:
            OnNewEmailGroup();
            return true;
        case doc_cmd::kNewServerMember:
            OnNewServerMember();
            return true;
        case doc_cmd::kNewPcFaxMember:
            OnNewPcFaxMember();
            return true;
        case doc_cmd::kNewPcFaxGroup:
            OnNewPcFaxGroup();
            return true;
        case doc_cmd::kEdit:
            OnEdit();
            return true;
        case doc_cmd::kEmailMessageSettings:
            OnEmailMessageSettings();
            return true;
        default:
            if (id >= doc_cmd::kSortFirst && id <= doc_cmd::kSortLast) {
                OnSort(id);
                return true;
            }
            return false;
        }
    } catch (const std::bad_alloc&) {
        // A command that runs out of memory ends; a step it opened commits
        // or drops what it recorded, so the history stays whole.
        if (m_History.IsEditing())
            m_History.EndEdit(nullptr);
        return true;
    }
}

CCmdUiState CQuillmereDoc::OnUpdateCommand(uint32_t id) {
    const bool online = m_bPrinterOnline != 0;
    switch (id) {
    case doc_cmd::kCheckForUpdate: {
        _CONFIGDATA config;
        return {m_UserInfo.ReadConfig(config) != 0 && config.m_nRetrieveDevice != 0, false};
    }
    case doc_cmd::kNewPcFaxFile:
    case doc_cmd::kOpenPcFaxFile:
    case doc_cmd::kImport:
    case doc_cmd::kImport2:
    case doc_cmd::kImport3:
    case doc_cmd::kImport4:
    case doc_cmd::kExport:
    case doc_cmd::kSaveAll:
    case doc_cmd::kSavePcFax:
    case doc_cmd::kSavePcFaxAs:
    case doc_cmd::kEnvironmentalSettings:
    case doc_cmd::kSearch:
    case doc_cmd::kCustomizeView:
    case doc_cmd::kNewPcFaxMember:
    case doc_cmd::kNewPcFaxGroup:
    case doc_cmd::kNewPcFaxButton:
        return {true, false};
    case doc_cmd::kBackup:
    case doc_cmd::kRestore:
    case doc_cmd::kSavePrinter:
    case doc_cmd::kEmailMessageSettings:
    case doc_cmd::kNewServerMember:
    case doc_cmd::kNewFaxMember:
    case doc_cmd::kNewFaxGroup:
    case doc_cmd::kNewEmailMember:
    case doc_cmd::kNewEmailGroup:
    case doc_cmd::kNewPrinterButton:
        return {online, false};
    case doc_cmd::kUndo:
        return {m_History.CanUndo(), false};
    case doc_cmd::kRedo:
        return {m_History.CanRedo(), false};
    case doc_cmd::kCopy:
        return OnUpdateCopy();
    case doc_cmd::kPaste:
        return OnUpdatePaste();
    case doc_cmd::kDelete:
        return OnUpdateDelete();
    case doc_cmd::kEdit:
        return OnUpdateEdit();
    default:
        if (id >= doc_cmd::kSortFirst && id <= doc_cmd::kSortLast)
            return OnUpdateSort(id);
        return {};
    }
}
