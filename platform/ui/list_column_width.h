// How wide a report list's column must be to show its texts whole on this
// display: a header title with the header's picture and sort mark, a cell's
// text after its 16-pixel picture, each in the font the list draws it in.
// Yarnstok's lists and the editor's widen their columns with it: the
// widths their layouts give fit the Windows fonts, not every desktop's.
#pragma once

#include <wx/font.h>
#include <wx/listctrl.h>

#include <cstdint>
#include <vector>

namespace kv::ui {

// What a column shows that its width must hold.
struct CColumnTexts {
    // Every title the column's header takes.
    std::vector<wxString> titles;
    // The header shows a picture beside the title (its own, or a sort mark
    // drawn as one).
    bool title_picture = false;
    // The header shows the list's sort indicator when sorted by the column.
    bool sort_mark = false;
    // The texts of the column's cells that come from a fixed set (kind
    // names, labels); the records' own texts are not known beforehand.
    std::vector<wxString> cells;
    // The cells show a picture before their text.
    bool cell_picture = false;
};

// The fonts a report list draws its header titles and its rows in; without
// a list, those of a list yet to be made.
wxFont ListHeaderFont(const wxListCtrl* list = nullptr);
wxFont ListCellFont(const wxListCtrl* list = nullptr);

// The width a header item needs for title whole in font.
int32_t ColumnTitleWidth(const wxString& title, bool picture, bool sort_mark, const wxFont& font);
// The width a cell needs for text whole in font.
int32_t ColumnCellWidth(const wxString& text, bool picture, const wxFont& font);
// The width a column needs for every text of texts.
int32_t ColumnFitWidth(const CColumnTexts& texts, const wxFont& header, const wxFont& cells);

// Widens column of list to show every text of texts in the list's fonts; a
// column already wide enough keeps its width.
void WidenColumn(wxListCtrl& list, int column, const CColumnTexts& texts);

} // namespace kv::ui
