/*
 * Empties the copy buffer's books and decides from row codes or buffer contents whether copying
 * and pasting apply. The two checks change nothing, and each refuses by default: no rows, or an
 * unknown category, gives false.
 */
#include "AddressBook/doc/clip_data.h"

#include "AddressBook/doc/row_code.h"

void ClearBook(CAdrData& book) {
    for (AdrKind kind : {adr::kPcFax, adr::kPcFaxGroup, adr::kFax, adr::kFaxGroup, adr::kEmail,
                         adr::kEmailGroup, adr::kServer})
        book.ClearKind(kind);
    // ClearKind is called for entries and groups only, so the texts are emptied by storing a blank
    // object.
    const CAdrSubComm empty;
    book.SetSubComm(&empty);
}

void _CLIPDATA::Clear() {
    ClearBook(m_Data);
    ClearBook(m_Source);
}

namespace {

// The entry kind of a row: a group row counts as its entries'.
AdrKind EntryKind(uint32_t code) {
    // The upper 16 bits of a row code hold its kind; shifting a group kind right by 8 gives the
    // kind of its entries.
    const AdrKind kind = AdrKind(code >> 16);
    return row_code::IsGroupKind(kind) ? AdrKind(kind >> 8) : kind;
}

bool FaxLike(AdrKind kind) {
    return kind == adr::kFax || kind == adr::kPcFax;
}

} // namespace

bool IsCopyAllowed(const std::vector<uint32_t>& rows) {
    if (rows.empty())
        return false;
    // Comparing neighbours is enough, since a match carries over from row to row. A single row
    // never enters the loop and is allowed.
    for (size_t i = 1; i < rows.size(); ++i) {
        const AdrKind a = EntryKind(rows[i - 1]);
        const AdrKind b = EntryKind(rows[i]);
        if (a != b && !(FaxLike(a) && FaxLike(b)))
            return false;
    }
    return true;
}

bool IsPasteAllowed(const _CLIPDATA& clip, bool device_data, int category) {
    const CAdrData& d = clip.m_Data;
    const bool fax = !d.m_FaxMembers.IsEmpty(), email = !d.m_EmailMembers.IsEmpty(),
               server = !d.m_ServerMembers.IsEmpty(), pc_fax = !d.m_PcFaxMembers.IsEmpty(),
               fax_groups = !d.m_FaxGroups.IsEmpty(), email_groups = !d.m_EmailGroups.IsEmpty(),
               pc_fax_groups = !d.m_PcFaxGroups.IsEmpty();
    const bool fax_side = fax || pc_fax || fax_groups || pc_fax_groups;
    switch (category) {
    case 1:
        return fax_side || email || email_groups || server;
    case 6:
        return fax_side;
    case 2:
        // PC-fax records alone do not count here, unlike in category 3.
        return device_data && (fax || fax_groups || email || email_groups || server);
    case 3:
        return device_data && fax_side;
    case 4:
        return device_data && (email || email_groups);
    case 5:
        return device_data && server;
    default:
        return false;
    }
}
