// The editor's document: its two books (the printer book on the device and
// the PC-fax book in its file) as an undo history of whole-book snapshots,
// the client of the interface library, the folder shares of server
// entries, the list's column layout and the copy buffer. The views only
// show the books and send command ids (OnCommand, OnUpdateCommand); every
// command that changes records is one undo step, and two modified marks
// tell which book has changes not yet saved.
//
// The application makes the one document with its windows' seam and the
// file the command line names; the constructor reads the PC-fax file and
// then the device's book. The destructor writes the column layout and the
// last file name to the profile and never throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AddressBook/client/adr_input_output.h"
#include "AddressBook/doc/clip_data.h"
#include "AddressBook/doc/doc_ui.h"
#include "AddressBook/doc/user_info.h"
#include "AddressBook/model/adr_history.h"
#include "AddressBook/share/quillmere_shares.h"

class CCopyNamer;

// What a menu item or toolbar button shows.
struct CCmdUiState {
    bool m_bEnabled = false;
    bool m_bChecked = false;
    bool operator==(const CCmdUiState&) const = default;
};

class CQuillmereDoc {
public:
    // Number of list columns.
    static constexpr uint16_t kColumnCount = 16;

    CQuillmereDoc(CDocUi& ui, const std::u16string& file_name);
    virtual ~CQuillmereDoc();
    CQuillmereDoc(const CQuillmereDoc&) = delete;
    CQuillmereDoc& operator=(const CQuillmereDoc&) = delete;

    // The command table: true when the document handles the id.
    bool OnCommand(uint32_t id);
    CCmdUiState OnUpdateCommand(uint32_t id);

    // The framework's steps: the start-up load is the constructor's, and
    // opening a document reads nothing.
    bool OnNewDocument() { return true; }
    bool OnOpenDocument(const std::u16string&) { return true; }

    // Lifecycle and columns.
    void SetDefaultColumns();
    static std::u16string GetColumnTitle(uint16_t id);
    // Takes the list header's order and widths into the document.
    void UpdateColumnData();
    // Reads the device's book into book (may be null), records the printer
    // state: 0, 9 retrieving off, 10 cancelled, or the client's failure.
    uint16_t ReadDevice(CAdrData* book);
    void OnCustomizeView();
    void OnEnvironmentalSettings();

    // Records.
    void OnNewFaxMember();
    void OnNewFaxGroup();
    void OnNewEmailMember();
    void OnNewEmailGroup();
    void OnNewServerMember();
    void OnNewPcFaxMember();
    void OnNewPcFaxGroup();
    void OnEdit();
    CCmdUiState OnUpdateEdit();
    void OnDelete();
    CCmdUiState OnUpdateDelete();
    // Each runs its dialog over a copy of the current book and the record,
    // and stores what changed as one step: 1 when the dialog ran, 0 without
    // a frame.
    int EditFaxMember(CAdrMemberKvoFax& entry);
    int EditEmailMember(CAdrMemberKvoEmail& entry);
    int EditServerMember(CAdrMemberKvoServer& entry);
    int EditPcFaxMember(CAdrMemberPcFax& entry);
    int EditFaxGroup(CAdrGroupKvoFax& group);
    int EditEmailGroup(CAdrGroupKvoEmail& group);
    int EditPcFaxGroup(CAdrGroupPcFax& group);

    // Copy and paste, and the drops of the list.
    void OnCopy();
    CCmdUiState OnUpdateCopy();
    void OnPaste();
    CCmdUiState OnUpdatePaste();
    int CopySelection(_CLIPDATA& clip);
    // clip null: the document's own buffer. category 1-7 (7: none).
    int Paste(_CLIPDATA* clip, int category);
    int AddSelectionToGroup(_CLIPDATA* clip, uint32_t row_code);
    int PasteFax(const CAdrData& before, const _CLIPDATA& clip);
    int PasteEmail(const CAdrData& before, const _CLIPDATA& clip);
    int PasteServer(const CAdrData& before, const _CLIPDATA& clip);
    int PastePcFax(const CAdrData& before, const _CLIPDATA& clip);
    int PastePcFaxAsFax(const CAdrData& before, const _CLIPDATA& clip);
    int PasteFaxAsPcFax(const CAdrData& before, const _CLIPDATA& clip);
    // Names a pasted PC-fax entry or group as a copy of its name, among the
    // names of the working copy that names holds.
    void MakeCopyName(CAdrMemberPcFax& entry, CCopyNamer& names);
    void MakeGroupCopyName(CAdrGroupPcFax& group, CCopyNamer& names);

    // Undo and Redo.
    void OnUndo();
    void OnRedo();

    // Saving, loading and closing.
    void OnSaveAll();
    void OnSavePrinter();
    void OnSavePcFax();
    void OnSavePcFaxAs();
    void OnNewPcFaxFile();
    void OnOpenPcFaxFile();
    void OnCheckForUpdate();
    uint16_t WritePrinterBook(CAdrData& book);
    uint16_t SavePcFaxAs(CAdrData& book);
    void FinishPcFaxSave(uint16_t result, CAdrData& book);
    // 1 when the main window may close, 0 when it must stay.
    int ConfirmSaveOnClose();
    std::u16string GetPcFaxFileName() const { return m_strPcFaxFileName; }

    // Import, export, backup and restore.
    void OnImport();
    void OnExport();
    void OnBackup();
    void OnRestore();

    // Further commands.
    void OnEmailMessageSettings();
    int AddToFaxGroup(const std::vector<uint16_t>& ids, uint16_t group_id);
    int AddToEmailGroup(const std::vector<uint16_t>& ids, uint16_t group_id);
    int AddToPcFaxGroup(const std::vector<uint16_t>& ids, uint16_t group_id);
    void OnSort(uint32_t id);
    CCmdUiState OnUpdateSort(uint32_t id);
    void OnSearch();
    // Kind index: 0 fax, 1 e-mail, 2 server, 3 PC-fax entry, 4 fax, 5 e-mail,
    // 6 PC-fax group. 0 when there is no such record.
    int32_t GetChangeMark(int kind_index, uint16_t id) const;

    // What the views read.
    const CAdrHistory& GetHistory() const { return m_History; }
    CQuillmereShares& GetShares() { return m_Shares; }

    // The column id of a View > Sort command (32789-32805).
    static uint16_t SortCommandToColumn(uint32_t command);

    std::vector<uint16_t> m_ColumnOrder;   // column ids in display order
    std::vector<_COLUMNDATA> m_ColumnData; // indexed by column id 0-15
    _CLIPDATA m_ClipData;                  // the copy buffer
    CAdrInputOutput m_InputOutput;         // the interface library
    CAdrHistory m_History;                 // its current snapshot is the current book
    CUserInfo m_UserInfo;
    int m_bPcFaxModified = 0;
    int m_bPrinterModified = 0;
    int m_bPrinterOnline = 0;  // the printer book is there and retrieving is on
    int m_bDeviceDataRead = 0; // a device read worked once in this run
    std::u16string m_strPcFaxFileName;
    // The share-data file and the folder shares, with the scan-service user
    // and the elevated folder-sharing object.
    CQuillmereShares m_Shares;

private:
    // The frame and views, null while they are missing.
    CDocFrame* Frame() const;
    CDocListView* List() const;
    CDocTreeView* Tree() const;
    CDocDialogs& Dialogs() const;
    int Message(uint32_t id, uint32_t style) const;
    int MessageText(uint32_t id, const std::u16string& text, uint32_t style) const;
    // The new-id mode of the printer kinds: one past the highest id.
    bool AfterHighest() const;
    // After a committed step of kind: the tree shows that kind, the list
    // re-fills what changed.
    void ShowStep(AdrKind kind, const CAdrData& before);
    void ShowChanges(const CAdrData& before);
    void ShowImported(int32_t kind, const CAdrData& before);
    void PrinterWriteMessage(uint16_t result) const;
    // Share data back onto the book just written, the folder shares
    // brought into line: part of the step of a printer write.
    void TakeWrittenShares(CAdrData& written, const CAdrData& before);
    void SetShareOwner();
    // The edit routine of each record kind, by the record's type.
    int EditRecord(CAdrMemberKvoFax& r) { return EditFaxMember(r); }
    int EditRecord(CAdrMemberKvoEmail& r) { return EditEmailMember(r); }
    int EditRecord(CAdrMemberKvoServer& r) { return EditServerMember(r); }
    int EditRecord(CAdrMemberPcFax& r) { return EditPcFaxMember(r); }
    int EditRecord(CAdrGroupKvoFax& r) { return EditFaxGroup(r); }
    int EditRecord(CAdrGroupKvoEmail& r) { return EditEmailGroup(r); }
    int EditRecord(CAdrGroupPcFax& r) { return EditPcFaxGroup(r); }
    // The edit routines of the three entry kinds with groups.
    template <class Kind> int EditEntryWithGroups(typename Kind::Entry& entry);
    template <class Kind> int EditGroup(typename Kind::Group& group);
    template <class Kind> int PasteEntriesAndGroups(const CAdrData& before, const _CLIPDATA& clip);
    template <class Kind> int AddToGroup(const std::vector<uint16_t>& ids, uint16_t group_id);
    template <class Kind> void NewEntry(bool smallest);
    template <class Kind> void NewGroup(bool smallest);

    CDocUi& m_Ui;
};
