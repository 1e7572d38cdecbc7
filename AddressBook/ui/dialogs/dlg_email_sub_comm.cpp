/*
 * Runs two dialogs that end with OK only after their input has been checked. CDlgEmailSubComm
 * loads subject and body from the caller's CAdrSubComm and writes both back together, once
 * characters and lengths have passed. CDlgExportFrom couples its OK button to the file name field
 * and turns the chosen radio button into a source number; the export itself is left to the caller.
 */
#include "AddressBook/ui/dialogs/dlg_email_sub_comm.h"

#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "AddressBook/model/adr_strings.h"
#include "AddressBook/model/utf16.h"
#include "AddressBook/ui/dialogs/dlg_input_check.h"
#include "AddressBook/ui/quillmere_res.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/prompt.h"
#include "platform/ui/wx_text.h"

namespace {

constexpr uint32_t kMailIcon = 173;
constexpr size_t kSubjectLimit = 50;
constexpr size_t kBodyLimit = 200;
constexpr uint32_t kCsvFilter = 61274;
constexpr uint32_t kCsvExtension = 61276;

} // namespace

CDlgEmailSubComm::CDlgEmailSubComm(wxWindow* parent, CAdrSubComm& texts)
    : CQuillmereDialog(parent, kTemplate, kHelpContext), m_Texts(texts) {}

bool CDlgEmailSubComm::OnInitDialog() {
    // Both edits are attached first, as the test below and SetField need them.
    AttachEdit(kSubject);
    AttachEdit(kBody, wxTE_MULTILINE | wxTE_PROCESS_ENTER);
    if (Ctl<wxTextCtrl>(kSubject) == nullptr || Ctl<wxTextCtrl>(kBody) == nullptr)
        return false;
    SetField(kSubject, m_Texts.GetSubject(), kSubjectLimit);
    // The body's lines break with line feeds in the book and in GTK's edit;
    // each still counts two towards the limit, as the device's edit held them.
    SetField(kBody, m_Texts.GetBody(), kBodyLimit, Breaks::kLfCountsTwo);
    if (auto* icon = Ctl<wxStaticBitmap>(kIcon)) {
        const wxBitmap picture = quillmere_res::Icon(kMailIcon, 32);
        if (picture.IsOk())
            icon->SetBitmap(picture);
    }
    return true;
}

void CDlgEmailSubComm::OnOK() {
    // Every failed check returns with the dialog still open and m_Texts unchanged.
    const std::u16string subject = FieldText(kSubject);
    if (!CharsAllowed(subject, dlg_string::kSubjectLine, kSubject))
        return;
    std::u16string body = FieldText(kBody);
    // The check below admits printable characters and line feeds, so a carriage return would be
    // refused. A pair of carriage return and line feed is left as one line feed.
    std::erase(body, u'\r');
    if (!CharsAllowed(body, dlg_string::kMessageBody, kBody,
                      {input_kind::kPrintableOrLf, u"", dlg_string::kHintPrintable}))
        return;
    // The length checks come last, as the framework's exchange ran them.
    std::u16string checked;
    // ReadField is called for its verdict; checked is thrown away, and the texts taken above are
    // the ones stored.
    if (!ReadField(kSubject, checked) || !ReadField(kBody, checked))
        return;
    m_Texts.m_strSubject = subject;
    m_Texts.m_strBody = body;
    EndDialog(kv::ui::IDOK);
}

CDlgExportFrom::CDlgExportFrom(wxWindow* parent, bool printer_book)
    : CQuillmereDialog(parent, kTemplate, kHelpContext), m_bPrinterBook(printer_book) {}

bool CDlgExportFrom::OnInitDialog() {
    auto* fax = Ctl<wxRadioButton>(kFax);
    auto* email = Ctl<wxRadioButton>(kEmail);
    auto* pcfax = Ctl<wxRadioButton>(kPcFax);
    auto* name = Ctl<wxTextCtrl>(kFileName);
    if (!fax || !email || !pcfax || !name)
        return false;
    if (auto* title = Ctl<wxStaticText>(kTitle)) {
        wxFont bold = GetFont();
        bold.SetWeight(wxFONTWEIGHT_BOLD);
        title->SetFont(bold);
    }
    if (m_bPrinterBook) {
        fax->SetValue(true);
    } else {
        // Without a printer book the PC-fax book is the only source, so the other two cannot be
        // picked.
        pcfax->SetValue(true);
        fax->Disable();
        email->Disable();
    }
    Control(kv::ui::IDOK)->Disable();
    // From here on each text event sets the OK button anew, so clearing the name disables it
    // again.
    name->Bind(wxEVT_TEXT, [this, name](wxCommandEvent& e) {
        e.Skip();
        Control(kv::ui::IDOK)->Enable(!name->GetValue().empty());
    });
    if (wxWindow* browse = Control(kBrowse))
        browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
    return true;
}

void CDlgExportFrom::OnBrowse() {
    kv::ui::FileRequest request;
    request.save = true;
    request.default_extension = Utf16ToUtf8(AdrLoadString(kCsvExtension));
    // The filter without the framework's closing "||".
    std::string filter = Utf16ToUtf8(AdrLoadString(kCsvFilter));
    // Takes off all closing bars, however many: "a|b||" becomes "a|b". The test for empty must
    // come first, since back() needs a character.
    while (!filter.empty() && filter.back() == '|')
        filter.pop_back();
    request.filter = filter;
    request.initial_name = Ctl<wxTextCtrl>(kFileName)->GetValue().utf8_string();
    request.flags =
        kv::ui::OFN_HIDEREADONLY | kv::ui::OFN_OVERWRITEPROMPT | kv::ui::OFN_ENABLESIZING;
    request.owner = this;
    std::string chosen;
    // SetValue raises a text event, so a chosen name also enables OK through the handler above. If
    // ChooseFile returns false, the field keeps its text.
    if (kv::ui::ChooseFile(request, chosen))
        Ctl<wxTextCtrl>(kFileName)->SetValue(wxString::FromUTF8(chosen));
}

void CDlgExportFrom::OnOK() {
    // OnOK can be called without the button, so an empty name is stopped here as well.
    m_strFileName = FieldText(kFileName);
    if (m_strFileName.empty())
        return;
    if (Ctl<wxRadioButton>(kEmail)->GetValue())
        m_nSource = 2;
    else if (Ctl<wxRadioButton>(kFax)->GetValue())
        m_nSource = 1;
    else
        m_nSource = 0;
    EndDialog(kv::ui::IDOK);
}
