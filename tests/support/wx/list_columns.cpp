#include "tests/support/wx/list_columns.h"

#include "tests/support/wx/wx_host.h"

#include <wx/dcclient.h>
#include <wx/imaglist.h>

#include <sstream>

namespace kv::test {

namespace {

// The generic report list's layout (src/generic/listctrl.cpp of wxWidgets
// 3.2). A title begins 4 pixels into its header item and a picture follows
// it 8 pixels after its end (2 more before the next item); the renderer puts
// the sort arrow 12 pixels from the item's right edge. A cell's text is
// shown whole only within the column's width less 8, and a picture before
// it takes its own width and 5 more.
constexpr int kTitleMargin = 4;
constexpr int kTitlePictureGap = 2;
constexpr int kSortArrow = 12;
constexpr int kCellMargin = 8;
constexpr int kCellPictureGap = 5;

int PictureWidth(wxListCtrl& list, int image) {
    wxImageList* images = list.GetImageList(wxIMAGE_LIST_SMALL);
    int w = 0, h = 0;
    if (image < 0 || images == nullptr || !images->GetSize(image, w, h))
        return 0;
    return w;
}

int TextWidth(wxWindow& window, const wxString& text) {
    wxClientDC dc(&window);
    dc.SetFont(window.GetFont());
    return dc.GetTextExtent(text).x;
}

// The window that draws the rows: the list's child that is not its header.
wxWindow* RowsWindow(wxListCtrl& list, wxWindow* header) {
    for (wxWindow* child : list.GetChildren())
        if (child != header &&
            child->GetClassInfo()->GetClassName() == wxString("wxListMainWindow"))
            return child;
    return &list;
}

} // namespace

wxWindow* ListHeader(wxListCtrl& list) {
    return wxWindow::FindWindowByName("wxlistctrlcolumntitles", &list);
}

std::vector<CutText> CutTexts(wxListCtrl& list, const std::vector<int>& cell_columns) {
    std::vector<CutText> cut;
    wxWindow* header = ListHeader(list);
    wxWindow* rows = RowsWindow(list, header);
    for (int c = 0; header && c < list.GetColumnCount(); ++c) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_IMAGE);
        list.GetColumn(c, item);
        if (item.GetText().empty() && item.GetImage() < 0)
            continue;
        const int picture = PictureWidth(list, item.GetImage());
        const int needed = TextWidth(*header, item.GetText()) + 2 * kTitleMargin +
                           (picture ? picture + kTitlePictureGap : 0) +
                           (list.GetSortIndicator() == c ? kSortArrow : 0);
        const int width = list.GetColumnWidth(c);
        if (needed > width)
            cut.push_back({c, -1, item.GetText().utf8_string(), needed, width});
    }
    for (int c : cell_columns) {
        if (c < 0 || c >= list.GetColumnCount())
            continue;
        const int width = list.GetColumnWidth(c);
        for (long r = 0; r < list.GetItemCount(); ++r) {
            wxListItem item;
            item.SetId(r);
            item.SetColumn(c);
            item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_IMAGE);
            list.GetItem(item);
            const wxString text = list.GetItemText(r, c);
            const int picture = PictureWidth(list, item.GetImage());
            const int needed =
                TextWidth(*rows, text) + kCellMargin + (picture ? picture + kCellPictureGap : 0);
            if (needed > width)
                cut.push_back({c, r, text.utf8_string(), needed, width});
        }
    }
    return cut;
}

std::string Describe(const std::vector<CutText>& cut) {
    std::ostringstream out;
    for (const CutText& t : cut) {
        out << "column " << t.column;
        if (t.row >= 0)
            out << " row " << t.row;
        else
            out << " title";
        out << " \"" << t.text << "\" needs " << t.needed << " of " << t.width << "\n";
    }
    return out.str();
}

std::string DescribeCutTexts(wxListCtrl& list, const std::vector<int>& cell_columns, bool sorts) {
    std::string out = Describe(CutTexts(list, cell_columns));
    for (int c = 0; sorts && c < list.GetColumnCount(); ++c) {
        wxListEvent click(wxEVT_LIST_COL_CLICK, list.GetId());
        click.SetEventObject(&list);
        click.m_col = c;
        list.GetEventHandler()->ProcessEvent(click);
        PumpWx(20);
        const std::string cut = Describe(CutTexts(list));
        if (!cut.empty())
            out += "sorted by column " + std::to_string(c) + ":\n" + cut;
    }
    return out;
}

} // namespace kv::test
