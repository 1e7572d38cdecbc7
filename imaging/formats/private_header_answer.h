// The one answer every format reader's private_header factory gives the
// image-format probe, which tries one reader after another on the same
// storage: a storage that cannot be read is the caller's mistake (-2); a
// record that could not be made is -1; a good record is given, one read with
// a warning is given after the warning is reported; a file of another format
// gives none without a report, so that the probe goes on; any other failure
// is reported and gives none.
#pragma once

#include <string>

#include "imaging/core/bases.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"

// True when the storage can be read; else reports -2 with `where`.
inline bool rst_private_header_storage(InputStorage* storage, const char* where) {
    if (!storage || storage->fail()) {
        rst_report(RST_E_INVALID, where);
        return false;
    }
    return true;
}

// `record` is what the factory made (null when memory ran out); its status()
// decides. A warning is reported with `where`, followed by " - " and
// `detail` when there is one.
template <class Record>
Record* rst_private_header_answer(Record* record, const char* where,
                                  const std::string& detail = {}) {
    if (!record) {
        rst_report(RST_E_NOMEM, where);
        return nullptr;
    }
    const int status = record->status();
    if (status == RST_OK) {
        return record;
    }
    if (status > RST_OK) {
        rst_report(status, detail.empty() ? std::string(where) : where + (" - " + detail));
        return record;
    }
    // Gone before the report, which the default observer turns into a throw.
    RstPrivateHeader::release(record);
    if (status != RST_E_FORMAT) {
        rst_report(status, where);
    }
    return nullptr;
}
