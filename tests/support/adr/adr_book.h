// Small builders and a one-line description of a book for the tests of the
// address data and of the document over it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AddressBook/model/adr_data.h"

namespace adr_test {

CAdrMemberKvoFax Fax(uint16_t id, const std::u16string& number = u"0123");
CAdrMemberKvoEmail Email(uint16_t id, const std::u16string& address = u"a@b.example");
CAdrMemberKvoServer Server(uint16_t id, const std::u16string& share = u"scans");
CAdrMemberPcFax PcFax(uint16_t id, int64_t updated = 0);
CAdrGroupKvoFax FaxGroup(uint16_t id, std::vector<uint16_t> members);
CAdrGroupKvoEmail EmailGroup(uint16_t id, std::vector<uint16_t> members);
CAdrGroupPcFax PcFaxGroup(uint16_t id, std::vector<uint16_t> members);
// Share data that matches Server(server_id, share).
CAdrShareData Share(uint16_t server_id, const std::u16string& share = u"scans",
                    bool shared = false);

// "F1 F2* G2[1,3] P5 S3+" : fax, e-mail (E), server (S, "+" with share data),
// PC-fax (P) entries, fax (G), e-mail (H) and PC-fax (Q) groups in id order,
// "*" after a marked record when marks is set, then "sub=<subject>" when the
// subject is not empty.
std::string Describe(const CAdrData& book, bool marks = false);

std::string Narrow(const std::u16string& s);

} // namespace adr_test
