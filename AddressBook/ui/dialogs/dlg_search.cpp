/*
 * Collects a search text, mode and direction and sends them as messages to the owner window, which
 * does the searching. The dialog is modeless: Create shows it and sets the starting state, OnNext
 * can run any number of times, and OnCancel tells the owner and destroys the window.
 */
#include "AddressBook/ui/dialogs/dlg_search.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "AddressBook/model/adr_strings.h"
#include "platform/ui/prompt.h"
#include "platform/ui/wx_text.h"

namespace {
constexpr int kModeCount = 5;
constexpr int kTextLimit = 254;
} // namespace

CDlgSearch::CDlgSearch(wxWindow* owner)
    : CQuillmereDialog(owner, kTemplate, kHelpContext), m_pOwner(owner) {}

bool CDlgSearch::Create() {
    if (!CQuillmereDialog::Create())
        return false;
    Show();
    CentreOnParent();
    Reset();
    return true;
}

bool CDlgSearch::OnInitDialog() {
    auto* text = Ctl<wxTextCtrl>(kText);
    auto* next = Ctl<wxButton>(kNext);
    // Reset, EnableNext and Request use these controls without a null test, so opening has to fail
    // here if one is missing.
    if (text == nullptr || next == nullptr || Ctl<wxChoice>(kMode) == nullptr ||
        Ctl<wxRadioButton>(kUp) == nullptr || Ctl<wxRadioButton>(kDown) == nullptr)
        return false;
    text->SetMaxLength(kTextLimit);
    text->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { EnableNext(); });
    next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNext(); });
    if (wxWindow* clear = Control(kClear))
        clear->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Reset(); });
    next->SetDefault();
    return true;
}

void CDlgSearch::Reset() {
    Ctl<wxRadioButton>(kDown)->SetValue(true);
    Ctl<wxRadioButton>(kUp)->SetValue(false);
    auto* mode = Ctl<wxChoice>(kMode);
    // Reset also serves the clear button, so the modes are added only once. Their texts are five
    // consecutive string ids, from kFirstModeText to kFirstModeText + 4.
    if (mode->GetCount() == 0)
        for (int i = 0; i < kModeCount; ++i)
            mode->Append(kv::ui::ToWx(AdrLoadString(kFirstModeText + uint32_t(i))));
    mode->SetSelection(0);
    // ChangeValue sends no text event, so EnableNext must be called by hand to disable the button.
    Ctl<wxTextCtrl>(kText)->ChangeValue(wxString());
    EnableNext();
    Ctl<wxTextCtrl>(kText)->SetFocus();
}

void CDlgSearch::EnableNext() {
    m_strText = kv::ui::FromWx(Ctl<wxTextCtrl>(kText)->GetValue());
    Control(kNext)->Enable(!m_strText.empty());
}

CSearchRequest CDlgSearch::Request() const {
    CSearchRequest request;
    request.m_strText = kv::ui::FromWx(Ctl<wxTextCtrl>(kText)->GetValue());
    request.m_nMode = Ctl<wxChoice>(kMode)->GetSelection();
    request.m_bDown = Ctl<wxRadioButton>(kUp)->GetValue() ? 0 : 1;
    request.m_bMatchCase = 0;
    request.m_bFromStart = 0;
    return request;
}

void CDlgSearch::OnNext() {
    CSearchRequest request = Request();
    if (m_pOwner == nullptr || request.m_strText.empty())
        return;
    int found = SendSearchMessage(m_pOwner, SEARCH_MSG_FIND, &request);
    // A result of 0 means nothing was found. Each Yes repeats the same request from the start, and
    // the loop ends on a hit or on any other answer.
    while (found == 0) {
        if (Box(kEndQuestion, kv::ui::MB_YESNO | kv::ui::MB_ICONINFORMATION) != kv::ui::IDYES)
            return;
        request.m_bFromStart = 1;
        found = SendSearchMessage(m_pOwner, SEARCH_MSG_FIND, &request);
    }
}

void CDlgSearch::OnCancel() {
    // Keeps a second close from notifying the owner and calling Destroy again.
    if (m_bClosing)
        return;
    m_bClosing = true;
    SendSearchMessage(m_pOwner, SEARCH_MSG_CLOSED, nullptr);
    m_pOwner = nullptr;
    Destroy();
}
