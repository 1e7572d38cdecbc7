// The converter pairs between the editor's records and the library's packed
// records, one pair per record kind.
//
// Model to record: the record is zeroed first; every text is cut to its
// field less the terminator, at a whole character (a surrogate pair is never
// split); a record number outside the kind's range fails. Record to model:
// texts are read within their fields, members within their slots (a count
// beyond the slots counts the slots); a number outside the kind's range or
// a server type other than 0 and 1 fails. A failed conversion answers false
// and may leave the target partly set.
#pragma once

#include <string>
#include <string_view>

#include "AddressBook/model/adr_group.h"
#include "AddressBook/model/adr_member.h"
#include "AddressBook/model/adr_share_data.h"
#include "IFDLL/include/yarnstok.h"

namespace adr_convert {

// text cut to at most units code units without splitting a surrogate pair.
std::u16string_view CutToUnits(std::u16string_view text, size_t units);

bool ToRecord(const CAdrMemberPcFax& m, CAbifMyFaxData& r);
bool FromRecord(const CAbifMyFaxData& r, CAdrMemberPcFax& m);
bool ToRecord(const CAdrGroupPcFax& g, CAbifMyFaxGroupData& r);
bool FromRecord(const CAbifMyFaxGroupData& r, CAdrGroupPcFax& g);
bool ToRecord(const CAdrMemberKvoFax& m, CAbifFaxData& r);
bool FromRecord(const CAbifFaxData& r, CAdrMemberKvoFax& m);
bool ToRecord(const CAdrGroupKvoFax& g, CAbifFaxGroupData& r);
bool FromRecord(const CAbifFaxGroupData& r, CAdrGroupKvoFax& g);
bool ToRecord(const CAdrMemberKvoEmail& m, CAbifEMailData& r);
bool FromRecord(const CAbifEMailData& r, CAdrMemberKvoEmail& m);
bool ToRecord(const CAdrGroupKvoEmail& g, CAbifEMailGroupData& r);
bool FromRecord(const CAbifEMailGroupData& r, CAdrGroupKvoEmail& g);
bool ToRecord(const CAdrMemberKvoServer& m, CAbifServerAddressData& r);
bool FromRecord(const CAbifServerAddressData& r, CAdrMemberKvoServer& m);
// Subject and body travel as one record each.
void ToRecords(const CAdrSubComm& s, CAbifEMailSubjectData& subject, CAbifEMailBodyData& body);
void FromRecords(const CAbifEMailSubjectData& subject, const CAbifEMailBodyData& body,
                 CAdrSubComm& s);

} // namespace adr_convert
