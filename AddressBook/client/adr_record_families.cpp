/*
 * Carries whole lists between the editor's book and a library container. Build walks the ids of
 * one map, converts each entry and hands the records over in one call; Add goes the other way,
 * record by record, with a prepare step that can renumber. The functions after them only choose
 * types, maps and library calls, and the last two combine the printer kinds. Model exceptions end
 * here as kBadRecord, so callers see only result codes. A failed Add function leaves in the book
 * what it had stored before.
 */
#include "AddressBook/client/adr_record_families.h"

#include <new>
#include <vector>

#include "AddressBook/client/adr_record_convert.h"
#include "AddressBook/model/adr_time.h"
#include "IFDLL/abif_records.h"

namespace adr_records {

namespace {

namespace f = yarnstok::fields;

// The model's copy-out answer for an id it does not hold.
constexpr int32_t kNotFound = 4;

// Every record of one kind of the book: copy, convert, then one Add call.
template <class Model, class Record, class Map, class GetFn, class AddFn>
AdrIoResult Build(AbifData* data, const Map& map, GetFn get, AddFn add) {
    // An empty map is a success without a library call; the container's list simply stays empty.
    if (map.GetCount() == 0)
        return adr_io::kOk;
    // Gathered first and added in one call, so an entry that cannot be converted stops the work
    // before this list reaches the container.
    std::vector<Record> records;
    try {
        records.reserve(map.GetCount());
        // Ids run upward from 1, as 0 means no id, so the records come out in id order. kMaxKey
        // must stay below 0xFFFF: at that value the 16-bit id would wrap to 0 and the loop would
        // never end.
        for (uint16_t id = 1; id <= Map::kMaxKey; ++id) {
            if (!map.Lookup(id))
                continue;
            Model copy;
            const int32_t got = get(id, copy);
            // An id the book does not hold is skipped like a gap; any other non-zero answer fails
            // the whole list.
            if (got == kNotFound)
                continue;
            if (got != 0)
                return adr_io::kBadRecord;
            // Left uninitialised on purpose: ToRecord zeroes it before setting fields.
            Record r;
            if (!adr_convert::ToRecord(copy, r))
                return adr_io::kBadRecord;
            records.push_back(r);
        }
    } catch (int) {
        return adr_io::kBadRecord;
    } catch (const std::bad_alloc&) {
        return adr_io::kBadRecord;
    }
    // Possible although the map was not empty, when each id was passed over above.
    if (records.empty())
        return adr_io::kOk;
    return add(data, int32_t(records.size()), records.data()) == ABIF_OK ? adr_io::kOk
                                                                         : adr_io::kBadRecord;
}

// A new id of the book for an imported record: 0 when none is free.
uint16_t NewId(const CAdrData& book, AdrKind kind, NewIds ids) {
    const int32_t id = book.GetFreeId(kind, ids == NewIds::kAfterHighest);
    // The range is checked before the cast, because 0x10001 would otherwise become 1 and could
    // overwrite an existing entry.
    return id >= 1 && id <= 0xFFFF ? uint16_t(id) : 0;
}

// Every record of one list of the container into the book.
template <class Model, class Record, class CountFn, class GetAtFn, class PrepareFn, class StoreFn>
AdrIoResult Add(AbifData* data, CountFn count, GetAtFn get_at, PrepareFn prepare, StoreFn store) {
    if (data == nullptr)
        return adr_io::kBadRecord;
    const int32_t n = count(data);
    for (int32_t i = 0; i < n; ++i) {
        Record r;
        // A record the library cannot deliver is passed over, while one that cannot be converted
        // below ends the whole list.
        if (get_at(data, i, &r) != ABIF_OK)
            continue;
        // Runs before the conversion, so the range check in FromRecord sees the new number and not
        // the one from the imported file.
        if (const AdrIoResult p = prepare(r); p != adr_io::kOk)
            return p;
        try {
            // A new object for each record: FromRecord appends group members, and a reused one
            // would carry over those of the group before.
            Model m;
            if (!adr_convert::FromRecord(r, m))
                return adr_io::kBadRecord;
            // Stored before the next record is prepared, so the next search for a free id already
            // finds this one taken. Collecting first and storing later would give several records
            // the same id.
            store(m);
        } catch (int) {
            return adr_io::kBadRecord;
        } catch (const std::bad_alloc&) {
            return adr_io::kBadRecord;
        }
    }
    return adr_io::kOk;
}

// The prepare step for lists that are never renumbered; the record goes through unchanged.
template <class Record> auto KeepNumber() {
    return [](Record&) { return adr_io::kOk; };
}

// The record's number becomes a free id of the book.
template <class Record, class Field>
auto Renumber(const CAdrData& book, AdrKind kind, NewIds ids, Field number) {
    // The book is captured by reference, not copied, so each call searches the entries as they are
    // at that moment. The lambda must not outlive the book.
    return [&book, kind, ids, number](Record& r) {
        if (ids == NewIds::kKeep)
            return adr_io::kOk;
        const uint16_t id = NewId(book, kind, ids);
        // Import stops at the first record without a free id and reports kNoFreeId, so that a full
        // book can be told from a bad record.
        if (id == 0)
            return adr_io::kNoFreeId;
        yarnstok::SetField(&r, number, id);
        return adr_io::kOk;
    };
}

} // namespace

// The lambda adapts the book's copy-out method to the (id, object) form that Build expects; the
// builders below do the same for their kinds.
AdrIoResult BuildPcFaxMembers(AbifData* data, const CAdrData& book) {
    return Build<CAdrMemberPcFax, CAbifMyFaxData>(
        data, book.m_PcFaxMembers,
        [&](uint16_t id, CAdrMemberPcFax& m) { return book.GetPcFaxMember(id, &m); },
        ABIFData_Add_MyFax);
}

// Groups go to their own list and name their members by id, so the caller also has to build the
// members into the same container.
AdrIoResult BuildPcFaxGroups(AbifData* data, const CAdrData& book) {
    return Build<CAdrGroupPcFax, CAbifMyFaxGroupData>(
        data, book.m_PcFaxGroups,
        [&](uint16_t id, CAdrGroupPcFax& g) { return book.GetPcFaxGroup(id, &g); },
        ABIFData_Add_MyFaxGroup);
}

AdrIoResult BuildFaxMembers(AbifData* data, const CAdrData& book) {
    return Build<CAdrMemberKvoFax, CAbifFaxData>(
        data, book.m_FaxMembers,
        [&](uint16_t id, CAdrMemberKvoFax& m) { return book.GetFaxMember(id, &m); },
        ABIFData_Add_Fax);
}

AdrIoResult BuildFaxGroups(AbifData* data, const CAdrData& book) {
    return Build<CAdrGroupKvoFax, CAbifFaxGroupData>(
        data, book.m_FaxGroups,
        [&](uint16_t id, CAdrGroupKvoFax& g) { return book.GetFaxGroup(id, &g); },
        ABIFData_Add_FaxGroup);
}

AdrIoResult BuildEmailMembers(AbifData* data, const CAdrData& book) {
    return Build<CAdrMemberKvoEmail, CAbifEMailData>(
        data, book.m_EmailMembers,
        [&](uint16_t id, CAdrMemberKvoEmail& m) { return book.GetEmailMember(id, &m); },
        ABIFData_Add_EMail);
}

AdrIoResult BuildEmailGroups(AbifData* data, const CAdrData& book) {
    return Build<CAdrGroupKvoEmail, CAbifEMailGroupData>(
        data, book.m_EmailGroups,
        [&](uint16_t id, CAdrGroupKvoEmail& g) { return book.GetEmailGroup(id, &g); },
        ABIFData_Add_EMailGroup);
}

AdrIoResult BuildServerMembers(AbifData* data, const CAdrData& book) {
    return Build<CAdrMemberKvoServer, CAbifServerAddressData>(
        data, book.m_ServerMembers,
        [&](uint16_t id, CAdrMemberKvoServer& m) { return book.GetServerMember(id, &m, nullptr); },
        ABIFData_Add_ServerAddress);
}

// Subject and body are single texts without ids, so Build does not fit. One record of each is
// added even when the texts are empty.
AdrIoResult BuildSubComm(AbifData* data, const CAdrData& book) {
    CAdrSubComm texts;
    CAbifEMailSubjectData subject;
    CAbifEMailBodyData body;
    try {
        book.GetSubComm(&texts);
        adr_convert::ToRecords(texts, subject, body);
    } catch (int) {
        return adr_io::kBadRecord;
    } catch (const std::bad_alloc&) {
        return adr_io::kBadRecord;
    }
    // If the body is refused, the subject is already in the container, so the caller must drop the
    // container after a failure.
    if (ABIFData_Add_EMailSubject(data, 1, &subject) != ABIF_OK ||
        ABIFData_Add_EMailBody(data, 1, &body) != ABIF_OK)
        return adr_io::kBadRecord;
    return adr_io::kOk;
}

AdrIoResult AddPcFaxMembers(CAdrData& book, AbifData* data, NewIds ids) {
    auto renumber = Renumber<CAbifMyFaxData>(book, adr::kPcFax, ids, f::myfax::number);
    return Add<CAdrMemberPcFax, CAbifMyFaxData>(
        data, ABIFData_GetCount_MyFax, ABIFData_GetAt_MyFax,
        [&](CAbifMyFaxData& r) {
            const AdrIoResult p = renumber(r);
            // New entries from an import get the current time. With kKeep the record's own time
            // stays, so loading a file does not make its entries look changed.
            if (p == adr_io::kOk && ids != NewIds::kKeep)
                yarnstok::SetField(&r, f::myfax::update_time, AdrTimeService().Now());
            return p;
        },
        [&](const CAdrMemberPcFax& m) { book.SetPcFaxMember(&m); });
}

// Takes no NewIds, because the member ids in a group match only members loaded with their own
// numbers.
AdrIoResult AddPcFaxGroups(CAdrData& book, AbifData* data) {
    return Add<CAdrGroupPcFax, CAbifMyFaxGroupData>(
        data, ABIFData_GetCount_MyFaxGroup, ABIFData_GetAt_MyFaxGroup,
        KeepNumber<CAbifMyFaxGroupData>(),
        [&](const CAdrGroupPcFax& g) { book.SetPcFaxGroup(&g); });
}

// Used both for the device's book, with kKeep, and for an import, where ids decides how free
// numbers are found.
AdrIoResult AddFaxMembers(CAdrData& book, AbifData* data, NewIds ids) {
    return Add<CAdrMemberKvoFax, CAbifFaxData>(
        data, ABIFData_GetCount_Fax, ABIFData_GetAt_Fax,
        Renumber<CAbifFaxData>(book, adr::kFax, ids, f::fax::number),
        [&](const CAdrMemberKvoFax& m) { book.SetFaxMember(&m); });
}

AdrIoResult AddFaxGroups(CAdrData& book, AbifData* data) {
    return Add<CAdrGroupKvoFax, CAbifFaxGroupData>(
        data, ABIFData_GetCount_FaxGroup, ABIFData_GetAt_FaxGroup, KeepNumber<CAbifFaxGroupData>(),
        [&](const CAdrGroupKvoFax& g) { book.SetFaxGroup(&g); });
}

// As for fax entries, the same function serves loading and import; only the value of ids differs.
AdrIoResult AddEmailMembers(CAdrData& book, AbifData* data, NewIds ids) {
    return Add<CAdrMemberKvoEmail, CAbifEMailData>(
        data, ABIFData_GetCount_EMail, ABIFData_GetAt_EMail,
        Renumber<CAbifEMailData>(book, adr::kEmail, ids, f::email::number),
        [&](const CAdrMemberKvoEmail& m) { book.SetEmailMember(&m); });
}

AdrIoResult AddEmailGroups(CAdrData& book, AbifData* data) {
    return Add<CAdrGroupKvoEmail, CAbifEMailGroupData>(
        data, ABIFData_GetCount_EMailGroup, ABIFData_GetAt_EMailGroup,
        KeepNumber<CAbifEMailGroupData>(),
        [&](const CAdrGroupKvoEmail& g) { book.SetEmailGroup(&g); });
}

AdrIoResult AddServerMembers(CAdrData& book, AbifData* data) {
    return Add<CAdrMemberKvoServer, CAbifServerAddressData>(
        data, ABIFData_GetCount_ServerAddress, ABIFData_GetAt_ServerAddress,
        KeepNumber<CAbifServerAddressData>(),
        [&](const CAdrMemberKvoServer& m) { book.SetServerMember(&m, nullptr); });
}

AdrIoResult AddSubComm(CAdrData& book, AbifData* data) {
    CAbifEMailSubjectData subject;
    CAbifEMailBodyData body;
    // Only the first record of each list counts. If either is absent, that is no error, and the
    // book keeps the subject and body it had.
    if (ABIFData_GetAt_EMailSubject(data, 0, &subject) != ABIF_OK ||
        ABIFData_GetAt_EMailBody(data, 0, &body) != ABIF_OK)
        return adr_io::kOk;
    try {
        CAdrSubComm texts;
        adr_convert::FromRecords(subject, body, texts);
        book.SetSubComm(&texts);
    } catch (int) {
        return adr_io::kBadRecord;
    } catch (const std::bad_alloc&) {
        return adr_io::kBadRecord;
    }
    return adr_io::kOk;
}

// The builders share one signature, so they can stand in a list and run in turn. The first failure
// ends the loop and leaves the lists built so far in the container. The PC-fax lists are not part
// of the printer book.
AdrIoResult BuildPrinterRecords(AbifData* data, const CAdrData& book) {
    for (auto build : {BuildFaxMembers, BuildFaxGroups, BuildEmailMembers, BuildEmailGroups,
                       BuildServerMembers, BuildSubComm})
        if (const AdrIoResult r = build(data, book); r != adr_io::kOk)
            return r;
    return adr_io::kOk;
}

// Follows the order of BuildPrinterRecords and keeps the numbers, so that groups still match their
// members. It does not empty the book: callers clear the printer kinds first, or old entries
// missing from the container would remain.
AdrIoResult LoadPrinterBook(CAdrData& book, AbifData* data) {
    if (AdrIoResult r = AddFaxMembers(book, data, NewIds::kKeep); r != adr_io::kOk)
        return r;
    if (AdrIoResult r = AddFaxGroups(book, data); r != adr_io::kOk)
        return r;
    if (AdrIoResult r = AddEmailMembers(book, data, NewIds::kKeep); r != adr_io::kOk)
        return r;
    if (AdrIoResult r = AddEmailGroups(book, data); r != adr_io::kOk)
        return r;
    if (AdrIoResult r = AddServerMembers(book, data); r != adr_io::kOk)
        return r;
    return AddSubComm(book, data);
}

} // namespace adr_records
