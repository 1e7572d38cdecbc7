/*
 * Both dialogs fill their controls in OnInitDialog and read them back in OnOK, which ends the
 * dialog. CDlgConfiguration works on its own copy of the settings, so the caller's stay as they
 * are until it takes Config(). A press of Reset is only noted in m_bReset and reaches the copy on
 * OK.
 */
#include "AddressBook/ui/dialogs/dlg_configuration.h"

#include <wx/artprov.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>

#include "platform/ui/prompt.h"

CDlgConfiguration::CDlgConfiguration(wxWindow* parent, const _CONFIGDATA& config)
    : CQuillmereDialog(parent, kTemplate, kHelpContext), m_Config(config) {}

// Fails when one of the five controls is missing, because OnOK reads three of them without a test.
bool CDlgConfiguration::OnInitDialog() {
    auto* retrieve = Ctl<wxCheckBox>(kRetrieve);
    auto* smallest = Ctl<wxRadioButton>(kSmallest);
    auto* largest = Ctl<wxRadioButton>(kLargest);
    auto* real_time = Ctl<wxRadioButton>(kRealTime);
    auto* press_enter = Ctl<wxRadioButton>(kPressEnter);
    if (!retrieve || !smallest || !largest || !real_time || !press_enter)
        return false;
    (m_Config.m_nSpeedDial == 1 ? smallest : largest)->SetValue(true);
    (m_Config.m_nSearchMode != 0 ? real_time : press_enter)->SetValue(true);
    retrieve->SetValue(m_Config.m_nRetrieveDevice != 0);
    if (wxWindow* reset = Control(kReset)) {
        reset->Enable(m_Config.m_nFlags != 0);
        reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReset(); });
    }
    return true;
}

void CDlgConfiguration::OnReset() {
    m_bReset = 1;
    if (wxWindow* reset = Control(kReset))
        reset->Disable();
}

void CDlgConfiguration::OnOK() {
    // Any value but 1 was shown as the largest, so a stored 0 comes back from OK as 2.
    m_Config.m_nSpeedDial = Ctl<wxRadioButton>(kSmallest)->GetValue() ? 1 : 2;
    m_Config.m_nSearchMode = Ctl<wxRadioButton>(kRealTime)->GetValue() ? 1 : 0;
    m_Config.m_nRetrieveDevice = Ctl<wxCheckBox>(kRetrieve)->GetValue() ? 1 : 0;
    if (m_bReset)
        m_Config.m_nFlags = 0;
    EndDialog(kv::ui::IDOK);
}

CDlgConnectCaution::CDlgConnectCaution(wxWindow* parent) : CQuillmereDialog(parent, kTemplate, 0) {}

bool CDlgConnectCaution::OnInitDialog() {
    if (auto* icon = Ctl<wxStaticBitmap>(kIcon))
        icon->SetBitmap(wxArtProvider::GetBitmap(wxART_WARNING, wxART_MESSAGE_BOX));
    // The check box has to exist, as OnOK reads it without a test.
    return Ctl<wxCheckBox>(kDoNotShow) != nullptr;
}

void CDlgConnectCaution::OnOK() {
    m_bDoNotShow = Ctl<wxCheckBox>(kDoNotShow)->GetValue() ? 1 : 0;
    EndDialog(kv::ui::IDOK);
}
