// The document's copy buffer and when the Edit menu's Copy and Paste apply.
//
// A buffer holds two books: the copied records, each under its own id, and
// the whole book they were copied from as it was at that moment (the
// member check of a later paste compares with it). Nothing of it reaches
// the system clipboard.
#pragma once

#include <cstdint>
#include <vector>

#include "AddressBook/model/adr_data.h"

struct _CLIPDATA {
    CAdrData m_Data;   // the copied records
    CAdrData m_Source; // the book they came from

    // Empties both books, records and share data.
    void Clear();
};

// Empties every kind of a book, the subject and body too.
void ClearBook(CAdrData& book);

// Copy applies to the selected rows (row codes, top first) when there is
// one, or when all are of one kind: a group row counts as its entries'
// kind, and fax rows mix freely with PC-fax rows.
bool IsCopyAllowed(const std::vector<uint32_t>& rows);

// Paste of the buffer applies to a tree category (1-6): 1 takes any record,
// 6 fax or PC-fax entries or groups; the printer categories need the
// device's book read once (device_data): 2 fax, e-mail or server entries or
// fax or e-mail groups, 3 as 6, 4 e-mail entries or groups, 5 server entries.
bool IsPasteAllowed(const _CLIPDATA& clip, bool device_data, int category);
