// The Build and Add families: whole kinds of a book into a library
// container and back, through the converter pairs of adr_record_convert.h.
//
// Build: every record of the kind, ids ascending, in one Add call of the
// library; a record that cannot be converted, a model failure or a refused
// Add gives 3. Add: every record of the container's list in order; one that
// cannot be fetched is skipped, one that cannot be converted or stored ends
// the run with 3 and the records stored before stay in the book.
#pragma once

#include "AddressBook/client/adr_io_result.h"
#include "AddressBook/model/adr_data.h"
#include "IFDLL/include/yarnstok.h"

namespace adr_records {

AdrIoResult BuildPcFaxMembers(AbifData* data, const CAdrData& book);
AdrIoResult BuildPcFaxGroups(AbifData* data, const CAdrData& book);
AdrIoResult BuildFaxMembers(AbifData* data, const CAdrData& book);
AdrIoResult BuildFaxGroups(AbifData* data, const CAdrData& book);
AdrIoResult BuildEmailMembers(AbifData* data, const CAdrData& book);
AdrIoResult BuildEmailGroups(AbifData* data, const CAdrData& book);
AdrIoResult BuildServerMembers(AbifData* data, const CAdrData& book);
AdrIoResult BuildSubComm(AbifData* data, const CAdrData& book);

// How imported entries get their ids: none (the record's number stays), or
// a free id of the book, the smallest or (kAfterHighest, the "Config" value
// 2) one past the highest in use. No free id ends the run with 11.
enum class NewIds { kKeep, kSmallest, kAfterHighest };

// Imported PC-fax entries (new ids) also get the clock's time.
AdrIoResult AddPcFaxMembers(CAdrData& book, AbifData* data, NewIds ids);
AdrIoResult AddPcFaxGroups(CAdrData& book, AbifData* data);
AdrIoResult AddFaxMembers(CAdrData& book, AbifData* data, NewIds ids);
AdrIoResult AddFaxGroups(CAdrData& book, AbifData* data);
AdrIoResult AddEmailMembers(CAdrData& book, AbifData* data, NewIds ids);
AdrIoResult AddEmailGroups(CAdrData& book, AbifData* data);
// Server entries are stored without share data.
AdrIoResult AddServerMembers(CAdrData& book, AbifData* data);
// Record 0 of the subject and of the body list; nothing changes when either is missing.
AdrIoResult AddSubComm(CAdrData& book, AbifData* data);

// The printer kinds in their order: fax entries, fax groups, e-mail
// entries, e-mail groups, server entries, subject and body; the first
// failure is returned.
AdrIoResult BuildPrinterRecords(AbifData* data, const CAdrData& book);
AdrIoResult LoadPrinterBook(CAdrData& book, AbifData* data);

} // namespace adr_records
