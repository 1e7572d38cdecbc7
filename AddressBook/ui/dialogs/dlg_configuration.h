// CDlgConfiguration (dialog 130 "Environmental Settings"): the four settings
// of "Config", written back by the caller after OK; and CDlgConnectCaution
// (dialog 164): the device could not be read, with "Do not show this
// message again.".
#pragma once

#include "AddressBook/doc/user_info.h"
#include "AddressBook/ui/dialogs/quillmere_dialog.h"

class CDlgConfiguration : public CQuillmereDialog {
public:
    static constexpr uint32_t kTemplate = 130;
    static constexpr uint32_t kHelpContext = 1010;
    static constexpr int kRetrieve = 1003;
    static constexpr int kSmallest = 1006;
    static constexpr int kLargest = 1007;
    static constexpr int kRealTime = 1026;
    static constexpr int kPressEnter = 1027;
    static constexpr int kReset = 1088;

    CDlgConfiguration(wxWindow* parent, const _CONFIGDATA& config);
    // After OK: the settings as chosen.
    const _CONFIGDATA& Config() const { return m_Config; }
    void OnOK() override;
    void OnReset();

protected:
    bool OnInitDialog() override;

private:
    _CONFIGDATA m_Config;
    int m_bReset = 0;
};

class CDlgConnectCaution : public CQuillmereDialog {
public:
    static constexpr uint32_t kTemplate = 164;
    static constexpr int kIcon = 1030;
    static constexpr int kDoNotShow = 1031;

    explicit CDlgConnectCaution(wxWindow* parent);
    // After OK: 1 when "Do not show this message again." was ticked.
    int DoNotShowAgain() const { return m_bDoNotShow; }
    void OnOK() override;

protected:
    bool OnInitDialog() override;

private:
    int m_bDoNotShow = 0;
};
