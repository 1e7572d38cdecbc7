// CDlgKvoServerMember (dialog 140): one server entry of the printer book, a
// scan destination the device reaches as a computer share (SMB) or as an
// FTP server. Its wizard button runs the folder-sharing wizard and takes
// the wizard's result into the fields; the entry's share data stays the
// entry's only while those fields are as the wizard left them.
#pragma once

#include <functional>
#include <string>

#include "AddressBook/ui/dialogs/quillmere_dialog.h"

class CAdrData;
class CAdrMemberKvoServer;
class CAdrShareData;
class CQuillmereShares;

class CDlgKvoServerMember : public CQuillmereDialog {
public:
    static constexpr int kIdEdit = 1031;
    static constexpr int kSpecifyId = 1032;
    static constexpr int kNameEdit = 1034;
    static constexpr int kSmb = 1060;
    static constexpr int kFtp = 1061;
    static constexpr int kWizard = 1062;
    static constexpr int kServerEdit = 1070;
    static constexpr int kShareEdit = 1071;
    static constexpr int kPathEdit = 1072;
    static constexpr int kLoginEdit = 1073;
    static constexpr int kConfirmEdit = 1074;
    static constexpr int kPasswordEdit = 1075;
    static constexpr int kPortEdit = 1076;
    static constexpr int kDefaultPort = 1077;

    // What the wizard produced: server, share, path, login, password.
    struct WizardResult {
        std::u16string server, share, path, login, password;
    };
    // Runs the wizard over the share data; true on Finish with its result.
    using WizardRunner = std::function<bool(wxWindow* owner, CAdrShareData&, WizardResult&)>;

    // book: the server entries for look-ups; entry written on OK; share
    // the entry's share data (its server id set on OK); shares the
    // document's share side (elevation flag and object, scan user).
    CDlgKvoServerMember(wxWindow* parent, const CAdrData& book, CAdrMemberKvoServer& entry,
                        CAdrShareData& share, CQuillmereShares& shares);

    void OnOK() override;
    // The wizard button.
    void OnWizard();
    // Another wizard in place of the folder-sharing one (tests).
    void SetWizardRunner(WizardRunner runner) { m_RunWizard = std::move(runner); }
    // Whether the wizard button shows the lock mark of an elevated step.
    bool WizardShowsLock() const { return m_bLockShown; }

protected:
    bool OnInitDialog() override;

private:
    void UpdateCaption();
    void OnType(bool smb);
    void OnDefaultPort();
    void OnSpecifyId();
    bool IsSmb() const;
    void TakeSnapshot(const WizardResult& r);

    const CAdrData& m_Book;
    CAdrMemberKvoServer& m_Entry;
    CAdrShareData& m_Share;
    CQuillmereShares& m_Shares;
    uint16_t m_nStartId = 0;
    std::u16string m_strInitialIdText;
    bool m_bSnapshot = false;
    WizardResult m_Snapshot;
    WizardRunner m_RunWizard;
    bool m_bLockShown = false;
    bool m_bCanShare = false;
};
