/*
 * Splits a row code into kind and id for CopyRecordFrom.
 */
#include "AddressBook/doc/row_code.h"

namespace row_code {

bool CopyRecord(const CAdrData& source, CAdrData& target, uint32_t code) {
    return target.CopyRecordFrom(source, KindOf(code), IdOf(code));
}

} // namespace row_code
