// The "Address Settings Wizard": a server entry of type SMB set up for the
// user in three steps: where the scans go and under which share name
// (CDlgSMBEasySettingStep1, template 184), the login the device uses
// (CDlgSMBEasySettingStep2, 185) and a confirmation list
// (CDlgSMBEasySettingStep3, 186). It changes nothing on the computer: with
// Auto Share it fills the entry's share data, which the document carries
// out when the printer book is saved.
#pragma once

#include <wx/wizard.h>

#include <cstdint>
#include <memory>
#include <string>

#include "AddressBook/model/adr_member.h"
#include "AddressBook/share/share_functions.h"

class CAdrShareData;
class CDlgSMBEasySettingStep1;
class CDlgSMBEasySettingStep2;
class CDlgSMBEasySettingStep3;
class CQuillmereShares;
class CShareSystem;
class wxXmlResource;

class CDlgSMBEasySettingWizard : public wxWizard {
public:
    static constexpr int kFinished = 12325; // ID_WIZFINISH
    // The wizard buttons: Back, Next, Finish.
    static constexpr int kBack = 1, kNext = 2, kFinish = 4;

    // share: the entry's share data, written on Finish with Auto Share on;
    // shares: the document's share side (its scan user, the computer).
    CDlgSMBEasySettingWizard(wxWindow* parent, CAdrShareData& share, CQuillmereShares& shares);
    ~CDlgSMBEasySettingWizard() override;

    // Builds the pages without running; false when a template is missing.
    bool Create();
    // Modal: kFinished after Finish, else 2 (IDCANCEL); -1 without templates.
    int DoModal();
    // The result entry: server name, share name, path, login name, password.
    const CAdrMemberKvoServer& Result() const { return m_Result; }

    // Which wizard buttons the page offers now (none: 0).
    void SetWizardButtons(int buttons);
    int WizardButtons() const { return m_nButtons; }
    // Moves as the Next and Back buttons do (tests drive the pages with these).
    bool GoNext();
    bool GoBack();
    wxWizardPage* Page() const { return GetCurrentPage(); }

    CDlgSMBEasySettingStep1* Step1() const { return m_pStep1; }
    CDlgSMBEasySettingStep2* Step2() const { return m_pStep2; }
    CDlgSMBEasySettingStep3* Step3() const { return m_pStep3; }
    CShareSystem& System() const;

    CAdrMemberKvoServer m_Result;
    CAdrShareData& m_Share;
    CQuillmereShares& m_Shares;
    bool m_bAutoShare = true;
    bool m_bScanUser = false;
    std::u16string m_strFolderToShare;

private:
    friend class CDlgSMBEasySettingStep1;
    friend class CDlgSMBEasySettingStep2;
    friend class CDlgSMBEasySettingStep3;
    void ApplyButtons();
    void OnFinish();

    wxWindow* m_pParent;
    CDlgSMBEasySettingStep1* m_pStep1 = nullptr;
    CDlgSMBEasySettingStep2* m_pStep2 = nullptr;
    CDlgSMBEasySettingStep3* m_pStep3 = nullptr;
    int m_nButtons = kNext;
    bool m_bCreated = false;
};

// What the three pages share: a template loaded into the page, its header,
// and its help topic.
class CEasySettingPage : public wxWizardPage {
public:
    CEasySettingPage(CDlgSMBEasySettingWizard& wizard, uint32_t template_id, uint32_t title,
                     uint32_t subtitle, uint32_t help_context);
    ~CEasySettingPage() override;
    bool Loaded() const { return m_pBody != nullptr; }
    template <class T> T* Ctl(int number) const { return dynamic_cast<T*>(Control(number)); }
    wxWindow* Control(int number) const;
    uint32_t HelpContext() const { return m_nHelpContext; }
    // Page shown; the wizard's Next (false keeps the page).
    virtual void OnActivate() {}
    virtual bool OnNext() { return true; }

    wxWizardPage* GetPrev() const override { return m_pPrev; }
    wxWizardPage* GetNext() const override { return m_pNext; }

protected:
    void SetText(int number, const std::u16string& text);
    std::u16string Text(int number) const;
    int Box(uint32_t message_id, uint32_t style);
    // The template's placeholder filled with a dropping edit.
    void AttachDragEdit(int number);

    CDlgSMBEasySettingWizard& m_Wizard;
    std::unique_ptr<wxXmlResource> m_pResource;
    wxPanel* m_pBody = nullptr;
    uint32_t m_nHelpContext;
    wxWizardPage* m_pPrev = nullptr;
    mutable wxWizardPage* m_pNext = nullptr;
    friend class CDlgSMBEasySettingWizard;
};

class CDlgSMBEasySettingStep1 : public CEasySettingPage {
public:
    static constexpr int kSaveIn = 1052, kUseSaveIn = 1053, kShared = 1054, kSaveInBrowse = 1055,
                         kSharedBrowse = 1056, kAutoShare = 1057, kShareName = 1058;
    explicit CDlgSMBEasySettingStep1(CDlgSMBEasySettingWizard& wizard);

    void OnActivate() override;
    bool OnNext() override;
    wxWizardPage* GetNext() const override;

    // The field handlers, as typing or a click runs them.
    void OnSaveInChange();
    void OnSharedChange();
    void OnUseSaveIn();
    void OnAutoShareClick();
    void OnBrowse(int field);
    void UpdateNext();
    std::u16string m_strComputer; // the computer name for the entry
    bool m_bNetwork = false;

private:
    void Clean(int field);
    bool Checked(int number) const;
    void Check(int number, bool on);
    void Editable(int number, bool editable);
    void Enable(int number, bool on);
    void SetComputerToThis();
    void SharedFolderSearch(const std::vector<ShareEntry>& shares);
    void TooLong();
    bool m_bInChange = false;
};

class CDlgSMBEasySettingStep2 : public CEasySettingPage {
public:
    static constexpr int kLogin = 1073, kConfirm = 1074, kPassword = 1075, kUseScanUser = 1059;
    explicit CDlgSMBEasySettingStep2(CDlgSMBEasySettingWizard& wizard);
    void OnActivate() override;
    bool OnNext() override;
    void UpdateButtons();
};

class CDlgSMBEasySettingStep3 : public CEasySettingPage {
public:
    static constexpr int kList = 1063;
    explicit CDlgSMBEasySettingStep3(CDlgSMBEasySettingWizard& wizard);
    void OnActivate() override;
    wxWizardPage* GetPrev() const override;
};
