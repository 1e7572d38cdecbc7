// The character rules that decide which imported entries the library
// accepts, shared by the CSV import and the address-book readers, and the
// one display form of texts that may hold line breaks.
#pragma once

#include <string>
#include <string_view>

#include "IFDLL/include/yarnstok.h"

namespace yarnstok {

// Import target kinds: which list receives the records (1 and 4 the same).
enum ImportTarget : int32_t {
    kTargetFaxOnly = 1, // fax entries, no choice offered
    kTargetMyFax = 2,   // PC-fax entries
    kTargetFax = 4,     // fax entries
    kTargetEMail = 8,   // e-mail entries
};
inline bool IsFaxTarget(int32_t kind) {
    return kind == kTargetFaxOnly || kind == kTargetFax;
}

// Every unit is a digit or one of "*#:=-", and there is at least one.
bool IsValidPhoneText(std::u16string_view number);
// Every unit lies in 0x20..0x7E, and there is at least one.
bool IsPrintableAsciiText(std::u16string_view name);

bool IsValidEMailAddress(std::u16string_view address);
bool IsValidFaxEntry(const CAbifFaxData& r);
bool IsValidEMailEntry(const CAbifEMailData& r);
bool IsValidMyFaxEntry(const CAbifMyFaxData& r);

// Each CR LF pair replaced by one space (a quoted CSV field may span lines).
std::u16string FlattenLineBreaks(std::u16string_view text);

} // namespace yarnstok
