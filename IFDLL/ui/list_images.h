// The pictures of the library's lists: one image list per list holding the
// header arrows (204 ascending, 205 descending) and the target kind's item
// icon (200 fax, 201 e-mail, 202 PC fax; none for kind 1), the drag
// cursors (302 over a list, 300 elsewhere), and the columns of a target kind.
#pragma once

#include <wx/cursor.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <cstdint>
#include <vector>

namespace yarnstok {

inline constexpr int kArrowUpImage = 0;
inline constexpr int kArrowDownImage = 1;
inline constexpr int kItemImage = 2;

// A new image list (the list control takes it over).
wxImageList* MakeListImages(int32_t target);
// The item image of target's rows, or -1 when the kind has none.
int ItemImage(int32_t target);
wxCursor DragCursor(bool over_list);

// String numbers of the column names of target, in column order.
std::vector<uint32_t> ColumnNameIds(int32_t target);
// Appends target's columns to list, left aligned, each of its width in
// widths (100 pixels where widths has none) or wider where the display's
// font needs more for its name beside the sort arrow.
void AppendColumns(wxListCtrl& list, int32_t target, const std::vector<int>& widths = {});

// Puts the sort arrow on column (ascending or not) and none on the others.
void MarkSortColumn(wxListCtrl& list, int column, bool ascending);

} // namespace yarnstok
