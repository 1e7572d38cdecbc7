/*
 * Builds the about box from a language template and fills in its texts and logo. DoModal calls
 * Create, which loads the template and then runs OnInitDialog, as the controls can be looked up
 * only once the template has made them. A missing control or text leaves that part as the template
 * has it, while a missing template ends the attempt before anything is shown.
 */
#include "Launcher/about_dlg.h"

#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "Launcher/launcher_icons.h"
#include "Launcher/launcher_ids.h"
#include "Launcher/launcher_resources.h"
#include "base/utf16.h"
#include "platform/ui/lang_template_wx.h"
#include "platform/ui/shell_open.h"

using namespace launcher;

namespace {

wxString Wx(const std::string& s) {
    return wxString::FromUTF8(s.c_str());
}

} // namespace

std::string FormatVersionLine(const std::string& format, const std::string& version) {
    // The version is put in place of the first "%s" only: the line is a
    // resource text, never a format for arbitrary conversions.
    const size_t at = format.find("%s");
    // A translated text without the placeholder is shown unchanged. In "Version %s" the
    // placeholder is at 8, so the first 8 characters, the version and whatever follows index 10
    // are joined.
    if (at == std::string::npos)
        return format;
    return format.substr(0, at) + version + format.substr(at + 2);
}

CAboutDlg::CAboutDlg(wxWindow* parent, const VersionRecord& version)
    : parent_(parent), version_(version) {}

bool CAboutDlg::Create() {
    const CLauncherResources& r = CLauncherResources::Get();
    const kv::ui::CLangResources* module = r.DialogModule(IDD_ABOUT);
    if (module == nullptr)
        return false;
    // Kept in a member, so the template resource lives as long as the dialog built from it.
    template_ = kv::ui::LoadLangTemplate(IDD_ABOUT, r.language(), *module);
    if (!template_ || !template_->LoadDialog(this, parent_, kv::ui::TemplateName(IDD_ABOUT)))
        return false;
    return OnInitDialog();
}

int CAboutDlg::DoModal() {
    // -1 tells the caller that no dialog was shown; a normal end returns IDC_OK.
    if (!Create())
        return -1;
    CentreOnParent();
    return ShowModal();
}

bool CAboutDlg::OnInitDialog() {
    const CLauncherResources& r = CLauncherResources::Get();
    auto* product = kv::ui::Control<wxStaticText>(this, IDC_PRODUCT);
    auto* program = kv::ui::Control<wxStaticText>(this, IDC_PROGRAM);
    if (auto title = r.String(IDS_APP_TITLE); title && product) {
        wxFont bold = product->GetFont();
        bold.SetPointSize(18);
        bold.SetWeight(wxFONTWEIGHT_BOLD);
        if (bold.IsOk()) {
            product->SetFont(bold);
            product->SetLabel(Wx(*title));
            if (program)
                program->SetLabel(Wx(r.Text(IDS_PROGRAM_NAME)));
        }
    } else if (program) {
        program->SetLabel(Wx(r.Text(IDS_PROGRAM_NAME)));
    }
    // The line changes only when the format, the version and the control are all there.
    if (auto format = r.String(IDS_VERSION))
        if (auto version = ProductVersionOf(version_))
            if (auto* line = kv::ui::Control<wxStaticText>(this, IDC_VERSION))
                line->SetLabel(Wx(FormatVersionLine(*format, *version)));
    if (auto* logo = kv::ui::Control<wxStaticBitmap>(this, IDC_LOGO)) {
        wxBitmap picture = LauncherPicture(IDI_LOGO, true);
        if (picture.IsOk()) {
            logo->SetBitmap(picture);
            logo->SetSize(picture.GetSize()); // an icon control takes its icon's size
        }
    }
    // The template uses its own button id instead of wxID_OK, so wxWidgets has to be told which
    // button Enter-style acceptance and Escape stand for.
    SetAffirmativeId(IDC_OK);
    SetEscapeId(IDC_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(IDC_OK); }, IDC_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnWebSite(); }, IDC_WEB_SITE);
    return true;
}

void CAboutDlg::OnWebSite() {
    // The program's own table, not the language library: a translation
    // never sends the user elsewhere.
    const std::u16string address = kv::utf8_to_utf16(CLauncherResources::BuiltinText(IDS_WEB_SITE));
    // The limit of 255 counts UTF-16 units, hence the conversion there and back around the cut. An
    // empty address opens nothing.
    const std::u16string cut = address.substr(0, kv::utf16_whole_prefix(address, 255));
    if (!cut.empty())
        kv::ui::OpenWithDesktop(kv::utf16_to_utf8(cut));
}
