// The order of the record list's rows: the keys come from the records in
// the book, not from the cells, and some columns sort by number, time or
// kind (CVydListView::CompareRows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AddressBook/model/adr_data.h"

struct CSortContext {
    const CAdrData* m_pBook = nullptr;
    int m_nColumnId = -1;
    bool m_bAscending = true;
};

// The text a row sorts by in a column; empty for a record the book lacks
// and for a column the kind does not have.
std::u16string GetSortText(const CAdrData& book, uint32_t code, int column_id);

// Fax 0, e-mail 1, server 2, PC fax 3 (groups as their entries); any other code 0.
int KindRank(uint32_t code);

// Negative, 0 or positive as row a sorts before, with or after row b; 0
// without a context or a book, or for a column id above 15. Equal keys
// compare equal: there is no second key.
int CompareRows(uint32_t a, uint32_t b, const CSortContext& context);

// The rows of codes in the order CompareRows gives them, each key taken
// from the book once (the sort a refill re-applies costs one look-up per
// row, not one per comparison). Rows with equal keys keep their order.
std::vector<uint32_t> SortRowCodes(std::vector<uint32_t> codes, const CSortContext& context);
