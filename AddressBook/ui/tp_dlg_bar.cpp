#include "AddressBook/ui/tp_dlg_bar.h"

#include "AddressBook/ui/quillmere_ids.h"
#include "AddressBook/ui/quillmere_res.h"
#include "platform/ui/lang_template_wx.h"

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
    Bind(wxEVT_SIZE, &CTpDlgBar::OnSize, this);
    return true;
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
