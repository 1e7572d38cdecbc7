// The vCard back end: a .vcf file (vCard 2.1, 3.0 or 4.0, UTF-8) read into
// a MemoryAddrBook. Per card: FN (else N) is PR_DISPLAY_NAME, the first ORG
// component PR_COMPANY_NAME, NOTE PR_COMMENT; EMAIL addresses become
// PR_CONTACT_EMAIL_ADDRESSES (type "SMTP" each) with the preferred one as
// PR_EMAIL_ADDRESS and PR_CONTACT_DEFAULT_ADDRESS_INDEX; a TEL of type fax
// is PR_BUSINESS_FAX_NUMBER with work, PR_HOME_FAX_NUMBER with home, else
// PR_PRIMARY_FAX_NUMBER. KIND:group (or X-ADDRESSBOOKSERVER-KIND) makes a
// distribution list of its MEMBER entries, named by UID ("urn:uuid:").
// In a 2.1 card (or one that names no version) a value may be coded
// ENCODING=QUOTED-PRINTABLE, soft line breaks included, and be in the charset
// CHARSET= names (converted through iconv; left as it is when iconv does not
// know it); 3.0 and 4.0 cards, which have neither, keep their text as written.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/addrbook/memory_addrbook.h"

namespace kv::addrbook {

inline constexpr size_t kMaxVCardFile = 16u << 20;

// Parses the text; never fails (what is not understood is left out).
std::unique_ptr<MemoryAddrBook> ParseVCards(std::string_view text);
// Reads and parses a file; S_OK, MAPI_E_NOT_FOUND (no such file) or
// MAPI_E_CALL_FAILED (unreadable or larger than kMaxVCardFile).
int32_t OpenVCardFile(const std::string& path, std::unique_ptr<AddrBook>& out);
// The book opened when no file is named: app_data_folder()/contacts.vcf.
std::string DefaultVCardFile();

} // namespace kv::addrbook
