#include "platform/ui/list_column_width.h"

#include <wx/dcscreen.h>
#include <wx/settings.h>

#include <algorithm>

namespace kv::ui {

namespace {

// A text keeps kMargin from either edge of its header item or cell, inside
// the item's border; a picture takes 16 pixels and a gap; the sort mark its
// arrow with margins on both sides, at the item's end.
constexpr int kMargin = 5;
constexpr int kCellBorder = 2;
constexpr int kPicture = 6 + 16;
constexpr int kSortMark = 3 * kMargin + 8;

int TextWidth(const wxString& text, const wxFont& font) {
    wxScreenDC dc;
    dc.SetFont(font);
    return dc.GetTextExtent(text).x;
}

} // namespace

wxFont ListHeaderFont(const wxListCtrl* list) {
    // The generic report list draws its header in a child window of this
    // name, in the font of a panel unless the list was given one.
    if (list != nullptr)
        if (const wxWindow* header =
                wxWindow::FindWindowByName("wxlistctrlcolumntitles", const_cast<wxListCtrl*>(list)))
            return header->GetFont();
    return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
}

wxFont ListCellFont(const wxListCtrl* list) {
    return list != nullptr ? list->GetFont() : wxListCtrl::GetClassDefaultAttributes().font;
}

int32_t ColumnTitleWidth(const wxString& title, bool picture, bool sort_mark, const wxFont& font) {
    return int32_t(TextWidth(title, font) + 2 * kMargin + kCellBorder + (picture ? kPicture : 0) +
                   (sort_mark ? kSortMark : 0));
}

int32_t ColumnCellWidth(const wxString& text, bool picture, const wxFont& font) {
    return int32_t(TextWidth(text, font) + 2 * kMargin + kCellBorder + (picture ? kPicture : 0));
}

int32_t ColumnFitWidth(const CColumnTexts& texts, const wxFont& header, const wxFont& cells) {
    int32_t width = 0;
    for (const wxString& title : texts.titles)
        width =
            std::max(width, ColumnTitleWidth(title, texts.title_picture, texts.sort_mark, header));
    for (const wxString& cell : texts.cells)
        width = std::max(width, ColumnCellWidth(cell, texts.cell_picture, cells));
    return width;
}

void WidenColumn(wxListCtrl& list, int column, const CColumnTexts& texts) {
    if (column < 0 || column >= list.GetColumnCount())
        return;
    const int fit = ColumnFitWidth(texts, ListHeaderFont(&list), ListCellFont(&list));
    if (fit > list.GetColumnWidth(column))
        list.SetColumnWidth(column, fit);
}

} // namespace kv::ui
