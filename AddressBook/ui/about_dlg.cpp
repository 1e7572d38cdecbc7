/*
 * Shows the About box from a dialog template whose texts, icon and button handler are put in at
 * run time. DoModal calls Create, which loads the template and fills the controls it finds, then
 * centres and runs the dialog. Only a template that fails to load stops it; a control that is not
 * found as the expected type is passed over.
 */
#include "AddressBook/ui/about_dlg.h"

#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "AddressBook/model/adr_strings.h"
#include "AddressBook/model/utf16.h"
#include "AddressBook/share/share_functions.h"
#include "AddressBook/ui/quillmere_ids.h"
#include "AddressBook/ui/quillmere_res.h"
#include "platform/ui/lang_template_wx.h"
#include "platform/ui/shell_open.h"
#include "platform/ui/wx_text.h"

#ifndef QUILLMERE_VERSION
// Used only when the build does not define the version itself.
#define QUILLMERE_VERSION "0.0.0"
#endif

using kv::ui::ToWx;

// The base is default-constructed, so no window exists until Create loads the template into this
// object; the parent is kept for that moment.
CAboutDlg::CAboutDlg(wxWindow* parent) : m_pParent(parent) {}

CAboutDlg::~CAboutDlg() = default;

std::string CAboutDlg::Version() {
    return QUILLMERE_VERSION;
}

bool CAboutDlg::Create() {
    // The resource is held in a member, so it stays alive as long as the dialog does.
    m_pResource = quillmere_res::Template(ui_res::kAboutDialog);
    if (!m_pResource ||
        !m_pResource->LoadDialog(this, m_pParent, kv::ui::TemplateName(ui_res::kAboutDialog)))
        return false;
    // The product name in the dialog's font at 18 points, bold; left as the
    // template has it when the string is missing.
    if (auto* product =
            dynamic_cast<wxStaticText*>(quillmere_res::Control(this, ui_ctl::kAboutProduct))) {
        const std::u16string name = AdrLoadString(ui_string::kProductName);
        if (!name.empty()) {
            wxFont font = GetFont();
            font.SetPointSize(18);
            font.SetWeight(wxFONTWEIGHT_BOLD);
            product->SetFont(font);
            product->SetLabel(ToWx(name));
        }
    }
    if (auto* program =
            dynamic_cast<wxStaticText*>(quillmere_res::Control(this, ui_ctl::kAboutProgram))) {
        // Only the part before the first line break is the title. Without a break find returns
        // npos, and substr then keeps the whole string.
        const std::u16string title = AdrLoadString(ui_string::kDocTemplate);
        program->SetLabel(ToWx(title.substr(0, title.find(u'\n'))));
    }
    if (auto* version =
            dynamic_cast<wxStaticText*>(quillmere_res::Control(this, ui_ctl::kAboutVersion)))
        version->SetLabel(
            ToWx(AdrFormat(AdrLoadString(ui_string::kVersion), {Utf8ToUtf16(Version())})));
    if (auto* icon =
            dynamic_cast<wxStaticBitmap*>(quillmere_res::Control(this, ui_ctl::kAboutIcon)))
        icon->SetBitmap(quillmere_res::Icon(ui_res::kAboutIcon, 32));
    if (auto* web = dynamic_cast<wxButton*>(quillmere_res::Control(this, ui_ctl::kAboutWeb)))
        web->Bind(wxEVT_BUTTON, &CAboutDlg::OnWeb, this);
    // Fitting comes last because the 18 point name and the other new texts change the sizes the
    // template was laid out with.
    Fit();
    return true;
}

int CAboutDlg::DoModal() {
    // Returning here keeps ShowModal from running on a dialog that has no window.
    if (!Create())
        return -1;
    CentreOnParent();
    return ShowModal();
}

void CAboutDlg::OnWeb(wxCommandEvent&) {
    OpenMakerWebPage();
}
