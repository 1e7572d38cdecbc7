// The texts the detail pane shows for the selected record: labels and
// values alternating (label 0, value 0, label 1, ...), the record's fields
// first, then its group relations: the groups that hold an entry, or the
// members of a group.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AddressBook/model/adr_data.h"

using CDetailLines = std::vector<std::u16string>;

// One line of a section (CVydListView::_DETAILSORTIF).
struct CDetailSortItem {
    uint16_t m_nId = 0;
    std::u16string m_strMain;
    std::u16string m_strSuffix;
};

// The fillers, one per kind: append the lines of the record of code to
// lines; false (lines as they were) when book has no such record.
bool FillFaxMemberDetail(const CAdrData& book, CDetailLines& lines, uint32_t code);
bool FillEmailMemberDetail(const CAdrData& book, CDetailLines& lines, uint32_t code);
bool FillServerMemberDetail(const CAdrData& book, CDetailLines& lines, uint32_t code);
bool FillPcFaxMemberDetail(const CAdrData& book, CDetailLines& lines, uint32_t code);
bool FillFaxGroupDetail(const CAdrData& book, CDetailLines& lines, uint32_t code);
bool FillEmailGroupDetail(const CAdrData& book, CDetailLines& lines, uint32_t code);
bool FillPcFaxGroupDetail(const CAdrData& book, CDetailLines& lines, uint32_t code);
// The filler of the code's kind (entry kinds first, then group kinds);
// false for a record the book lacks or a code of no kind.
bool FillDetail(const CAdrData& book, CDetailLines& lines, uint32_t code);

// Sorts section ascending by the main text alone (a stable insertion sort
// through the list comparer), then appends it: the heading string as the
// first label and empty labels after it, each value "%03d. %s" of the id
// and main text plus suffix when numbered, else main text plus suffix. An
// empty section adds nothing, not even its heading.
void AppendDetailList(CDetailLines& lines, uint32_t heading, bool numbered,
                      std::vector<CDetailSortItem> section);
void SortDetailList(std::vector<CDetailSortItem>& section);
