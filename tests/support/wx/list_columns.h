// Whether a report list shows its texts whole: each header title, in the
// font the header draws it in, with the room the header keeps around it
// (its picture where the column shows one, the sort mark where the list is
// sorted by the column), and each cell's text, in the font of the rows,
// after its picture, against the width of the column, as wxWidgets' generic
// report list lays them out (it cuts a title at the column's edge and ends a
// cell's text in "..." where they do not fit).
#pragma once

#include <wx/listctrl.h>

#include <string>
#include <vector>

namespace kv::test {

// A text of a list that its column cuts.
struct CutText {
    int column = 0;
    long row = -1; // -1: the column's title
    std::string text;
    int needed = 0; // the width the text needs with its room
    int width = 0;  // the column's width
};

// The texts list cuts: every title of its header, and every cell of the
// columns cell_columns (the columns whose cells the test knows to be short
// enough to show whole: the lists' fixed texts and the test's own).
std::vector<CutText> CutTexts(wxListCtrl& list, const std::vector<int>& cell_columns = {});

// One line per cut text, for a failure message: "" when none is cut.
std::string Describe(const std::vector<CutText>& cut);

// The texts list cuts as it shows them now and, where a click on a title
// sorts the list (sorts), after a click on each title in turn (the sorted
// column's title then has the sort mark beside it), described: "" when
// none is cut. The clicks go to the list as its header sends them.
std::string DescribeCutTexts(wxListCtrl& list, const std::vector<int>& cell_columns, bool sorts);

// The header window of a report list, null without one.
wxWindow* ListHeader(wxListCtrl& list);

} // namespace kv::test
