/*
 * Orders list rows by keys read from the records in the book. CompareRows compares two row codes
 * directly, while SortRowCodes collects the key of each row first and then sorts the whole list.
 * Both treat type, group mark, id, update time and port as numbers and the remaining columns as
 * text from GetSortText, so a column moved from one group to the other must be moved in both
 * functions. A code whose record is missing gets 0 or an empty text as its key and stays in the
 * list.
 */
#include "AddressBook/ui/list_sort.h"

#include <algorithm>

#include "AddressBook/doc/row_code.h"
#include "AddressBook/ui/list_rows.h"
#include "AddressBook/ui/text_compare.h"

namespace {

using namespace list_row;

// Kinds without an update time, and missing records, count as 0 and so come ahead of positive
// times in ascending order.
int64_t UpdatedOn(const CAdrData& book, uint32_t code) {
    const uint16_t id = row_code::IdOf(code);
    if (row_code::KindOf(code) == adr::kPcFax)
        if (const CAdrMemberPcFax* e = book.m_PcFaxMembers.Lookup(id))
            return e->m_tUpdated;
    if (row_code::KindOf(code) == adr::kPcFaxGroup)
        if (const CAdrGroupPcFax* g = book.m_PcFaxGroups.Lookup(id))
            return g->m_tUpdated;
    return 0;
}

// Ports are compared as numbers, so 80 comes before 445, which a plain character comparison would
// turn round. Rows that aren't servers count as 0.
int64_t Port(const CAdrData& book, uint32_t code) {
    if (row_code::KindOf(code) == adr::kServer)
        if (const CAdrMemberKvoServer* e = book.m_ServerMembers.Lookup(row_code::IdOf(code)))
            return e->m_nPort;
    return 0;
}

// PC-fax rows show no id: they count as 0.
int64_t Id(uint32_t code) {
    const AdrKind kind = row_code::KindOf(code);
    return kind == adr::kPcFax || kind == adr::kPcFaxGroup ? 0 : row_code::IdOf(code);
}

// Comparing instead of subtracting keeps 64-bit keys from overflowing or losing their sign when
// cut down to int. It serves the bool keys of the group mark column too, with false before true.
template <class T> int Order(T a, T b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// Takes the result of a look-up directly, so a null group is a normal input and gives an empty
// text.
template <class Group> std::u16string GroupText(const Group* g, int column) {
    if (g == nullptr)
        return {};
    if (column == kName)
        return g->GetName();
    if (column == kInfo)
        return g->GetMemberCountText();
    return {};
}

} // namespace

// An entry and a group of the same kind share a rank, so a sort by type doesn't separate them;
// SortRowCodes leaves them in the order they came in.
int KindRank(uint32_t code) {
    switch (row_code::KindOf(code)) {
    case adr::kEmail:
    case adr::kEmailGroup:
        return 1;
    case adr::kServer:
        return 2;
    case adr::kPcFax:
    case adr::kPcFaxGroup:
        return 3;
    default:
        return 0;
    }
}

// Type, group mark, id and port have no text here because both sorts handle them as numbers;
// asking for them gives an empty text. The update time does have a text, but the sorts go by the
// stored time instead.
std::u16string GetSortText(const CAdrData& book, uint32_t code, int column) {
    const uint16_t id = row_code::IdOf(code);
    switch (row_code::KindOf(code)) {
    case adr::kFax:
        if (const CAdrMemberKvoFax* e = book.m_FaxMembers.Lookup(id)) {
            if (column == kName)
                return e->GetName();
            if (column == kInfo || column == kPhone)
                return e->GetFaxNumber();
        }
        return {};
    case adr::kEmail:
        if (const CAdrMemberKvoEmail* e = book.m_EmailMembers.Lookup(id)) {
            if (column == kName)
                return e->GetName();
            if (column == kInfo || column == kEmail)
                return e->GetMailAddress();
        }
        return {};
    case adr::kServer:
        if (const CAdrMemberKvoServer* e = book.m_ServerMembers.Lookup(id)) {
            switch (column) {
            case kName:
                return e->GetName();
            case kInfo:
            case kServerName:
                return e->GetServerName();
            case kServerType:
                return e->GetServerTypeText();
            case kShareName: // also for FTP entries, which show none
                return e->GetShareName();
            case kPath:
                return e->GetPath();
            case kLoginName:
                return e->GetLoginName();
            default:
                return {};
            }
        }
        return {};
    case adr::kPcFax:
        if (const CAdrMemberPcFax* e = book.m_PcFaxMembers.Lookup(id)) {
            switch (column) {
            case kName:
                return e->GetName();
            case kInfo:
            case kPhone:
                return e->GetPhoneNumber();
            case kUpdatedOn:
                return e->GetUpdatedOnText();
            case kCompany:
                return e->GetCompany();
            case kNote: // as stored, line breaks included
                return e->GetNote();
            default:
                return {};
            }
        }
        return {};
    case adr::kFaxGroup:
        return GroupText(book.m_FaxGroups.Lookup(id), column);
    case adr::kEmailGroup:
        return GroupText(book.m_EmailGroups.Lookup(id), column);
    case adr::kPcFaxGroup: {
        const CAdrGroupPcFax* g = book.m_PcFaxGroups.Lookup(id);
        // GroupText doesn't know this column, as PC-fax groups are the kind of group that carries
        // an update time.
        if (g != nullptr && column == kUpdatedOn)
            return g->GetUpdatedOnText();
        return GroupText(g, column);
    }
    default:
        return {};
    }
}

int CompareRows(uint32_t a, uint32_t b, const CSortContext& c) {
    // The accepted ids are 0 to 15, kType to kNote. Checking the book here lets the cases below
    // dereference it freely.
    if (c.m_pBook == nullptr || c.m_nColumnId < 0 || c.m_nColumnId > 15)
        return 0;
    int r = 0;
    switch (c.m_nColumnId) {
    case kType:
        r = Order(KindRank(a), KindRank(b));
        break;
    case kGroupMark: // entries before groups
        // Group kinds sit in the top byte of a code and entry kinds below it, so 0x01000005 counts
        // as a group and 0x00010005 as an entry.
        r = Order(a > 0xFFFFFF, b > 0xFFFFFF);
        break;
    case kId:
        r = Order(Id(a), Id(b));
        break;
    case kUpdatedOn:
        r = Order(UpdatedOn(*c.m_pBook, a), UpdatedOn(*c.m_pBook, b));
        break;
    case kPort:
        r = Order(Port(*c.m_pBook, a), Port(*c.m_pBook, b));
        break;
    default:
        // Descending order swaps the two rows, so nothing is assumed about the size of the text
        // comparison's result. The numeric cases yield -1, 0 or 1 and can be negated at the end.
        return c.m_bAscending ? CompareListTexts(GetSortText(*c.m_pBook, a, c.m_nColumnId),
                                                 GetSortText(*c.m_pBook, b, c.m_nColumnId))
                              : CompareListTexts(GetSortText(*c.m_pBook, b, c.m_nColumnId),
                                                 GetSortText(*c.m_pBook, a, c.m_nColumnId));
    }
    return c.m_bAscending ? r : -r;
}

// The codes come in by value, and the same vector is refilled and returned. With no usable context
// it goes back in its incoming order.
std::vector<uint32_t> SortRowCodes(std::vector<uint32_t> codes, const CSortContext& c) {
    if (c.m_pBook == nullptr || c.m_nColumnId < 0 || c.m_nColumnId > 15)
        return codes;
    struct Keyed {
        uint32_t code;
        int64_t number;
        std::wstring text;
    };
    // This list must name the same columns that fill number in the switch below; the remaining
    // ones fill text. A mismatch would compare keys left at 0 or empty, and so make all rows
    // equal.
    const bool numeric = c.m_nColumnId == kType || c.m_nColumnId == kGroupMark ||
                         c.m_nColumnId == kId || c.m_nColumnId == kUpdatedOn ||
                         c.m_nColumnId == kPort;
    std::vector<Keyed> keyed;
    keyed.reserve(codes.size());
    for (uint32_t code : codes) {
        Keyed k{code, 0, {}};
        switch (c.m_nColumnId) {
        case kType:
            k.number = KindRank(code);
            break;
        case kGroupMark:
            k.number = code > 0xFFFFFF;
            break;
        case kId:
            k.number = Id(code);
            break;
        case kUpdatedOn:
            k.number = UpdatedOn(*c.m_pBook, code);
            break;
        case kPort:
            k.number = Port(*c.m_pBook, code);
            break;
        default:
            // Folding once per row here spares the sort from repeating it in each comparison;
            // CompareFolded below is handed the folded texts.
            k.text = CTextCollator::FoldWidth(GetSortText(*c.m_pBook, code, c.m_nColumnId));
        }
        keyed.push_back(std::move(k));
    }
    const CTextCollator& collator = ListCollator();
    // Descending order tests for r > 0 instead of reversing an ascending result. Two rows with the
    // same port therefore keep their incoming order in both directions.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        const int r = numeric ? Order(a.number, b.number) : collator.CompareFolded(a.text, b.text);
        return c.m_bAscending ? r < 0 : r > 0;
    });
    // keyed holds one element per code, so each place in codes is overwritten.
    for (size_t i = 0; i < keyed.size(); ++i)
        codes[i] = keyed[i].code;
    return codes;
}
