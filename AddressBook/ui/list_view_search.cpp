// The list's searches: the search dialog's requests, and typing letters to
// jump to a row whose sort-column text begins with them.
#include "AddressBook/ui/dialogs/dlg_search.h"
#include "AddressBook/ui/list_view.h"
#include "AddressBook/ui/search_msg.h"
#include "AddressBook/ui/text_match.h"

bool CVydListView::MatchTexts(const std::vector<std::u16string>& texts,
                              const std::vector<std::u16string>& words, int mode, bool match_case) {
    // The leading :: picks the free function. Without it the name would find this member and the
    // call would never end.
    return ::MatchTexts(texts, words, mode, match_case);
}

bool CVydListView::SplitWords(const std::u16string& text, std::vector<std::u16string>& words) {
    return ::SplitWords(text, words);
}

int CVydListView::OnFind(const CSearchRequest* request) {
    if (request == nullptr)
        return 0;
    std::vector<std::u16string> words;
    // Text that cannot be split into words counts as not found.
    if (!SplitWords(request->m_strText, words))
        return 0;
    const long count = GetItemCount();
    const long first = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    const bool down = request->m_bDown != 0;
    const bool restart = first < 0 || request->m_bFromStart != 0;
    const long step = down ? 1 : -1;
    // The search starts beside the first selected row and does not wrap. With row 3 selected it
    // begins at 4 going down and at 2 going up; on a restart it begins at row 0 or at the last
    // row.
    for (long row = down ? (restart ? 0 : first + 1) : (restart ? count - 1 : first - 1);
         row >= 0 && row < count; row += step)
        if (MatchTexts(RowTexts(row), words, request->m_nMode, request->m_bMatchCase != 0)) {
            SelectAndCenterRow(row);
            return 1;
        }
    return 0;
}

void CVydListView::SelectAndCenterRow(long row) {
    if (row < 0 || row >= GetItemCount())
        return;
    // Earlier selections are cleared first, so the found row ends up as the only one selected.
    for (long r = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); r >= 0;
         r = GetNextItem(r, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        SetItemState(r, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    // The argument is relative to the present top row. For row 50 with 20 rows a page and row 10
    // on top it is 50 - 10 - 10 = 30, which brings row 40 to the top and row 50 to the middle.
    ScrollRows(int(row - GetCountPerPage() / 2 - GetTopItem()));
}

void CVydListView::OnSearch() {
    // There is one search dialog at a time; a second request brings the open one to the front.
    if (m_pSearchDlg != nullptr) {
        m_pSearchDlg->Show();
        m_pSearchDlg->Raise();
        return;
    }
    auto* dialog = new CDlgSearch(this);
    if (!dialog->Create()) {
        delete dialog;
        return;
    }
    // Kept only once creation succeeded, until OnSearchClosed resets it. A stale pointer here
    // would make the next OnSearch use a deleted dialog.
    m_pSearchDlg = dialog;
}

void CVydListView::OnSearchClosed() {
    // The dialog deletes itself.
    m_pSearchDlg = nullptr;
}

void CVydListView::OnFindEvent(CSearchEvent& event) {
    // The answer, 1 for found and 0 for not, goes back to the sender inside the event.
    event.SetAnswer(OnFind(event.Request()));
}

void CVydListView::OnClosedEvent(CSearchEvent&) {
    OnSearchClosed();
}

void CVydListView::OnChar(wxKeyEvent& event) {
    const int code =
        event.GetUnicodeKey() != WXK_NONE ? int(event.GetUnicodeKey()) : event.GetKeyCode();
    // The Delete key arrives here as character 127 (Windows sends it as no
    // character at all): it is the Delete command's, not a typed letter.
    if (code < 32 || code > 127 || event.GetKeyCode() == WXK_DELETE || event.ControlDown() ||
        event.AltDown()) {
        event.Skip();
        return;
    }
    // The list's own search by prefix stays out: this one goes by the
    // sort column only.
    if (m_TypeTimer.Start(m_nTypeAheadMs))
        m_strTyped.push_back(char16_t(code));
    else
        m_strTyped.clear();
    // Without a sort column there is nothing to compare with, so typing moves nothing.
    const int column = m_nSortColumnId >= 0 ? GetColumnIndex(uint16_t(m_nSortColumnId)) : -1;
    if (column < 0 || m_strTyped.empty())
        return;
    // The typed text stays one word, spaces included, unlike in OnFind.
    const std::vector<std::u16string> words = {m_strTyped};
    // Each letter searches again from the top: "a" and then "b" goes to the first row beginning
    // with "ab", in either case.
    for (long row = 0; row < GetItemCount(); ++row)
        if (MatchTexts({RowTexts(row)[size_t(column)]}, words, text_match::kStarts, false)) {
            SelectAndCenterRow(row);
            return;
        }
}

void CVydListView::OnKeyDown(wxKeyEvent& event) {
    // Backspace shortens the typed text without a new search; the next letter searches with what
    // is left.
    if (event.GetKeyCode() == WXK_BACK && !m_strTyped.empty())
        m_strTyped.pop_back();
    event.Skip();
}

void CVydListView::OnTimer(wxTimerEvent& event) {
    if (event.GetId() == kAutoScrollTimer) {
        AutoScroll();
        return;
    }
    if (event.GetId() == kTypeAheadTimer) {
        m_TypeTimer.Stop();
        // After the pause the next letter begins a new text.
        m_strTyped.clear();
    }
}
