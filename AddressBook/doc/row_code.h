// The list's row codes: every row carries its record's AdrKind shifted left
// by 16, OR-ed with the record's id. The document reads them back from the
// selection; the list and the document find a row's record through them.
#pragma once

#include <cstdint>

#include "AddressBook/model/adr_data.h"
#include "AddressBook/model/adr_kind.h"

namespace row_code {

constexpr uint32_t Make(AdrKind kind, uint16_t id) {
    return uint32_t(kind) << 16 | id;
}
constexpr uint16_t IdOf(uint32_t code) {
    return uint16_t(code & 0xFFFF);
}
// The record kind a code names; 0 when it names none.
constexpr AdrKind KindOf(uint32_t code) {
    const AdrKind kind = AdrKind(code >> 16);
    return adr::MaxIdOfKind(kind) != 0 ? kind : AdrKind(0);
}
constexpr bool IsPrinterKind(AdrKind kind) {
    return (kind & adr::kPrinterBook) != 0;
}
constexpr bool IsGroupKind(AdrKind kind) {
    return kind == adr::kFaxGroup || kind == adr::kEmailGroup || kind == adr::kPcFaxGroup;
}

// Copies the record of code from source into target: entries and groups as
// they are, a server entry without its share data. False when source has
// no such record.
bool CopyRecord(const CAdrData& source, CAdrData& target, uint32_t code);

} // namespace row_code
