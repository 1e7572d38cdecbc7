// CVydDetailView: the detail pane below the list. The selected record's
// texts as a two-column sheet of read-only, borderless, word-wrapping
// fields (label, value), laid out by detail_layout.h. Every request for a
// layout is coalesced into one call on the event loop, so that a burst of
// selection changes and resizes lays the pane out once.
#pragma once

#include <wx/scrolwin.h>
#include <wx/textctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AddressBook/ui/detail_layout.h"

// A read-only edit that hides its caret whenever it gets the focus: the
// fields look like text on a page, yet their text can be selected and copied.
class CNoCaretEdit : public wxTextCtrl {
public:
    CNoCaretEdit(wxWindow* parent, int id);

private:
    void OnFocus(wxFocusEvent& event);
};

class CVydDetailView : public wxScrolledWindow {
public:
    explicit CVydDetailView(wxWindow* parent);
    ~CVydDetailView() override;

    // The record's kind code (0 when nothing is shown) and its texts,
    // labels and values alternating; lays out on the event loop.
    void SetDetails(uint32_t kind, const std::vector<std::u16string>& texts);
    // Asks for one layout on the event loop: the flags of every request
    // still waiting are merged into it.
    void RequestLayout(bool fonts, bool rebuild);

    uint32_t Kind() const { return m_nKind; }
    const std::vector<std::u16string>& Texts() const { return m_Texts; }
    // The fields made so far (shown or not), and the separator (null before
    // the first record with texts).
    const std::vector<CNoCaretEdit*>& Fields() const { return m_Fields; }
    wxWindow* Separator() const { return m_pSeparator; }
    // The scroll range the last layout set: the pane's width by the bottom
    // of its last row and 5 pixels, or by 10 without texts.
    wxSize ScrollRange() const { return m_ScrollRange; }
    // How many layouts ran: requests in a burst cost one.
    int LayoutCount() const { return m_nLayouts; }
    bool LayoutPending() const { return m_bPending; }

private:
    void DoLayout();
    void MakeFonts();
    // The height text needs in field at width, at least min_height.
    int FieldHeight(CNoCaretEdit* field, int width, int min_height);
    void OnSize(wxSizeEvent& event);
    void OnSysColour(wxSysColourChangedEvent& event);

    std::vector<CNoCaretEdit*> m_Fields;
    std::vector<std::u16string> m_Texts;
    wxWindow* m_pSeparator = nullptr;
    wxFont m_Normal;
    wxFont m_Bold;
    uint32_t m_nKind = 0;
    bool m_bPending = false;
    bool m_bFonts = false;
    bool m_bRebuild = false;
    int m_nLayouts = 0;
    int m_nLaidOutWidth = -1;
    wxSize m_ScrollRange;
};
