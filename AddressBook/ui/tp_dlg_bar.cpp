#include "AddressBook/ui/tp_dlg_bar.h"

#include "AddressBook/ui/quillmere_ids.h"
#include "AddressBook/ui/quillmere_res.h"
#include "platform/ui/lang_template_wx.h"

#include <wx/stattext.h>

#include <algorithm>

namespace {
// The room the label keeps above and below its text at the least.
constexpr int kLabelMargin = 1;
// The room the field keeps around its line of text: what the template's
// 24 pixels leave around the toolkit's default font.
constexpr int kFieldRoom = 7;
} // namespace

CTpDlgBar::CTpDlgBar() = default;
CTpDlgBar::~CTpDlgBar() = default;

bool CTpDlgBar::Create(wxWindow* parent) {
    m_pResource = quillmere_res::Template(ui_res::kSearchBar);
    if (!m_pResource ||
        !m_pResource->LoadPanel(this, parent, kv::ui::TemplateName(ui_res::kSearchBar)))
        return false;
    m_pEdit = dynamic_cast<wxTextCtrl*>(quillmere_res::Control(this, ui_ctl::kSearchText));
    if (m_pEdit == nullptr)
        return false;
    m_pEdit->SetId(ui_ctl::kSearchText);
    FitToFont();
    Bind(wxEVT_SIZE, &CTpDlgBar::OnSize, this);
    return true;
}

void CTpDlgBar::FitToFont() {
    // The template's sizes are those of the Windows font; a larger desktop
    // font needs a taller label and field, and a wider label. Nothing
    // shrinks, so at a font the template fits the bar keeps its layout.
    auto* label = dynamic_cast<wxStaticText*>(quillmere_res::Control(this, ui_ctl::kSearchLabel));
    if (label == nullptr)
        return;
    const wxRect text = label->GetRect();
    const wxRect edit = m_pEdit->GetRect();
    const wxSize bar = GetSize();
    const wxSize text_needs = label->GetBestSize();
    const wxSize edit_needs = m_pEdit->GetBestSize();
    const int text_width = std::max(text.width, text_needs.x);
    const int text_height = std::max(text.height, text_needs.y);
    const int edit_height =
        std::max({edit.height, edit_needs.y, m_pEdit->GetCharHeight() + kFieldRoom});
    // The edit keeps the template's margins above and below it; the label
    // is centred beside it.
    const int height =
        std::max({bar.y, edit_height + (bar.y - edit.height), text_height + 2 * kLabelMargin});
    const int edit_x = text.x + text_width + (edit.x - text.GetRight() - 1);
    label->SetSize(text.x, (height - text_height) / 2, text_width, text_height);
    m_pEdit->SetSize(edit_x, (height - edit_height) / 2, edit.width, edit_height);
    SetSize(edit_x + edit.width + (bar.x - edit.GetRight() - 1), height);
}

void CTpDlgBar::OnSize(wxSizeEvent& event) {
    if (m_pEdit) {
        const wxRect r = m_pEdit->GetRect();
        const int width = GetClientSize().x - r.x;
        if (width > 0)
            m_pEdit->SetSize(r.x, r.y, width, r.height);
    }
    event.Skip();
}
