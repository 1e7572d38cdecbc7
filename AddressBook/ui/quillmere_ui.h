// The editor's windows as the document sees them (CDocUi): the main
// window, the dialogs, the computer's shares and the help book.
#pragma once

#include <wx/modalhook.h>
#include <wx/window.h>

#include <memory>
#include <string>

#include "AddressBook/doc/doc_ui.h"
#include "AddressBook/share/share_system.h"

class CMainFrame;
class CQuillmereUi;

// The dialogs of the editor. Copy and paste availability is the frame's
// (IsCopyEnabled, IsPasteEnabled); the dialogs not built yet answer Cancel.
class CQuillmereDialogs : public CDocDialogs {
public:
    explicit CQuillmereDialogs(CQuillmereUi& ui) : m_Ui(ui) {}

    int KvoFaxMember(const CAdrData&, CAdrMemberKvoFax&, std::vector<uint16_t>&) override;
    int KvoEmailMember(const CAdrData&, CAdrMemberKvoEmail&, std::vector<uint16_t>&) override;
    int PcFaxMember(const CAdrData&, CAdrMemberPcFax&, std::vector<uint16_t>&) override;
    int KvoServerMember(const CAdrData&, CAdrMemberKvoServer&, CAdrShareData&,
                        CQuillmereShares&) override;
    int KvoFaxEditGroup(const CAdrData&, CAdrGroupKvoFax&) override;
    int KvoEmailEditGroup(const CAdrData&, CAdrGroupKvoEmail&) override;
    int PcFaxGroup(const CAdrData&, CAdrGroupPcFax&) override;
    int Configuration(_CONFIGDATA&) override;
    bool ConnectCaution() override;
    int DisplayItemConfig(std::vector<uint16_t>&, const std::vector<_COLUMNDATA>&) override;
    int EmailSubComm(CAdrSubComm&) override;
    bool ChooseExport(bool printer_book, int32_t& choice, std::u16string& path) override;

    // The list's selected rows can be copied: one row, or rows of one kind
    // (groups as their entries' kind, fax and PC fax mixing freely).
    bool IsCopyEnabled() override;
    // The buffer fits category (7: the tree's selected one) while the list
    // or the tree is the active view.
    bool IsPasteEnabled(const _CLIPDATA& clip, bool device_data, int category) override;

protected:
    // The frame as the dialogs' parent, the help book set for them.
    wxWindow* DialogParent();
    CQuillmereUi& m_Ui;
};

// The computer's folder shares and accounts: the editor's own functions over
// the folder-sharing server's back end, and its elevated object.
class CQuillmereShareSystem : public CLocalShareSystem {};

class CQuillmereUi : public CDocUi, private wxModalDialogHook {
public:
    // help_book: the help book's path ("" when none was found).
    explicit CQuillmereUi(std::string help_book);
    ~CQuillmereUi() override;
    CQuillmereUi(const CQuillmereUi&) = delete;
    CQuillmereUi& operator=(const CQuillmereUi&) = delete;

    CDocFrame* GetMainFrame() override;
    CDocDialogs& GetDialogs() override { return m_pDialogs ? *m_pDialogs : m_Dialogs; }
    CShareSystem& GetShareSystem() override { return m_Shares; }
    std::u16string GetHelpFilePath() override;
    int32_t GetColumnFitWidth(uint16_t column_id) override;

    void SetFrame(CMainFrame* frame) { m_pFrame = frame; }
    CMainFrame* Frame() const { return m_pFrame; }
    // Other dialogs in place of the editor's own (null: its own again).
    void SetDialogs(CDocDialogs* dialogs) { m_pDialogs = dialogs; }
    const std::string& HelpBook() const { return m_strHelpBook; }
    // The modal dialogs and message boxes open now.
    int OpenModalDialogs() const { return m_nModal; }

private:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

    std::string m_strHelpBook;
    CMainFrame* m_pFrame = nullptr;
    CQuillmereDialogs m_Dialogs{*this};
    CDocDialogs* m_pDialogs = nullptr;
    CQuillmereShareSystem m_Shares;
    int m_nModal = 0;
};

// The help book of the program at program_path: "quillmere.htb" beside it,
// else in <prefix>/share/kelovekar/help; "" when there is none.
std::string QuillmereHelpBook(const std::string& program_path);
