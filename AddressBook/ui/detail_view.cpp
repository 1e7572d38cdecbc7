#include "AddressBook/ui/detail_view.h"

#include <wx/caret.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include "AddressBook/ui/quillmere_ids.h"
#include "platform/ui/wx_text.h"

namespace {

// The lines text takes in dc's font when wrapped at width as an edit
// control wraps it: at blanks where it can, inside a word that is wider
// than the line.
int WrappedLines(wxDC& dc, const wxString& text, int width) {
    if (width <= 0)
        return 1;
    int lines = 0;
    wxString rest = text;
    rest.Replace("\r\n", "\n");
    for (const wxString& paragraph : wxSplit(rest, '\n', '\0')) {
        ++lines;
        wxString line;
        for (const wxString& word : wxSplit(paragraph, ' ', '\0')) {
            const wxString tried = line.empty() ? word : line + " " + word;
            if (dc.GetTextExtent(tried).x <= width) {
                line = tried;
                continue;
            }
            if (!line.empty()) {
                ++lines;
                line.clear();
            }
            // A word wider than the line breaks where it must.
            wxString piece;
            for (const wxUniChar c : word) {
                if (!piece.empty() && dc.GetTextExtent(piece + c).x > width) {
                    ++lines;
                    piece.clear();
                }
                piece += c;
            }
            line = piece;
        }
    }
    return std::max(lines, 1);
}

} // namespace

CNoCaretEdit::CNoCaretEdit(wxWindow* parent, int id)
    : wxTextCtrl(parent, id, wxEmptyString, wxPoint(0, 0), wxSize(1, 1),
                 wxTE_MULTILINE | wxTE_READONLY | wxTE_NO_VSCROLL | wxTE_WORDWRAP | wxBORDER_NONE) {
    Bind(wxEVT_SET_FOCUS, &CNoCaretEdit::OnFocus, this);
}

void CNoCaretEdit::OnFocus(wxFocusEvent& event) {
    event.Skip();
    // A read-only field has nothing to type at: no caret while it has focus.
    if (wxCaret* caret = GetCaret())
        caret->Hide();
}

CVydDetailView::CVydDetailView(wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxVSCROLL | wxBORDER_SUNKEN) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    SetScrollRate(0, 10);
    SetVirtualSize(0, 10);
    Bind(wxEVT_SIZE, &CVydDetailView::OnSize, this);
    Bind(wxEVT_SYS_COLOUR_CHANGED, &CVydDetailView::OnSysColour, this);
}

CVydDetailView::~CVydDetailView() {
    for (CNoCaretEdit* f : m_Fields)
        f->Destroy();
    m_Fields.clear();
}

void CVydDetailView::SetDetails(uint32_t kind, const std::vector<std::u16string>& texts) {
    m_nKind = kind;
    m_Texts = texts;
    RequestLayout(false, true);
}

void CVydDetailView::RequestLayout(bool fonts, bool rebuild) {
    m_bFonts |= fonts;
    m_bRebuild |= rebuild;
    if (m_bPending)
        return;
    m_bPending = true;
    CallAfter(&CVydDetailView::DoLayout);
}

void CVydDetailView::MakeFonts() {
    // The system's caption font in both weights.
    const wxFont caption = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    m_Normal = caption;
    m_Normal.SetWeight(wxFONTWEIGHT_NORMAL);
    m_Bold = caption;
    m_Bold.SetWeight(wxFONTWEIGHT_BOLD);
}

int CVydDetailView::FieldHeight(CNoCaretEdit* field, int width, int min_height) {
    wxClientDC dc(field);
    dc.SetFont(field->GetFont());
    const int lines = WrappedLines(dc, field->GetValue(), width - 2);
    // The field's own margins: one pixel each side, as an edit keeps them.
    const int height = lines * dc.GetCharHeight() + 2;
    return std::max(height, min_height);
}

void CVydDetailView::DoLayout() {
    m_bPending = false;
    ++m_nLayouts;
    const size_t n = m_Texts.size();
    if (m_bRebuild) {
        if (m_bFonts || !m_Normal.IsOk() || !m_Bold.IsOk())
            MakeFonts();
        while (m_Fields.size() < n)
            m_Fields.push_back(
                new CNoCaretEdit(this, ui_ctl::kDetailFirstField + int(m_Fields.size())));
        for (size_t i = 0; i < m_Fields.size(); ++i) {
            CNoCaretEdit* f = m_Fields[i];
            if (i < n) {
                // The first two pairs name the record: bold.
                f->SetFont(i < 4 ? m_Bold : m_Normal);
                f->SetBackgroundColour(GetBackgroundColour());
                f->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
                f->ChangeValue(kv::ui::ToWx(m_Texts[i]));
                f->Show();
            } else {
                f->Hide();
            }
        }
        if (n > 0 && m_pSeparator == nullptr) {
            m_pSeparator =
                new wxWindow(this, ui_ctl::kDetailSeparator, wxPoint(0, 0), wxSize(1, 1));
            m_pSeparator->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
        }
        if (m_pSeparator)
            m_pSeparator->Show(n > 0);
    }
    m_bFonts = m_bRebuild = false;

    const int width = GetClientSize().x;
    const CDetailLayout layout = LayOutDetails(
        width, n, [this](size_t i, int w, int min) { return FieldHeight(m_Fields[i], w, min); });
    const wxPoint origin = CalcScrolledPosition(wxPoint(0, 0));
    for (size_t i = 0; i < n; ++i) {
        const CDetailRect& r = layout.m_Fields[i];
        const wxRect want(r.x + origin.x, r.y + origin.y, r.width, r.height);
        if (m_Fields[i]->GetRect() != want)
            m_Fields[i]->SetSize(want, wxSIZE_ALLOW_MINUS_ONE);
    }
    if (m_pSeparator) {
        // Without a third pair it goes back to its start place rather than
        // stay under a row of the record shown before.
        const CDetailRect& s = layout.m_Separator;
        const wxRect want = layout.m_bSeparatorPlaced
                                ? wxRect(s.x + origin.x, s.y + origin.y, s.width, s.height)
                                : wxRect(0, 0, 1, 1);
        if (m_pSeparator->GetRect() != want)
            m_pSeparator->SetSize(want, wxSIZE_ALLOW_MINUS_ONE);
    }
    m_ScrollRange = wxSize(layout.m_nScrollWidth, layout.m_nScrollHeight);
    m_nLaidOutWidth = width;
    SetVirtualSize(m_ScrollRange);
}

void CVydDetailView::OnSize(wxSizeEvent& event) {
    event.Skip();
    // Only the width moves fields; a new height or a scroll bar coming and
    // going with the range costs no layout.
    if (GetClientSize().x != m_nLaidOutWidth)
        RequestLayout(false, false);
}

void CVydDetailView::OnSysColour(wxSysColourChangedEvent& event) {
    event.Skip();
    RequestLayout(true, true);
}
