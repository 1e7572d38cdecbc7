// Reading a CSV file into candidate records for the import wizard.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "IFDLL/abif_data.h"
#include "IFDLL/csv_candidates.h"

namespace yarnstok {

// Reads the file's first record into fields (empty for an empty file).
// Returns 0, ABIF_ERR_FAILED for a UTF-16 file, ABIF_ERR_NO_MEMORY, or the
// Windows number of a file error.
uint32_t ReadCsvFirstLine(const std::string& path, std::vector<std::u16string>& fields);

// Empties candidates and keeps every line whose name and number columns
// hold text and whose record of target kind passes the kind's rules,
// numbered 1, 2, 3 ... in file order (CCsvCandidates builds the records
// when they are shown or chosen). skip_first drops the first line unread.
// Results as above.
uint32_t ReadCsvAll(
    const std::string& path, int32_t target, CCsvCandidates& candidates, const CsvColumnMap& map,
    bool skip_first, const std::function<std::time_t()>& now = [] { return std::time(nullptr); });

} // namespace yarnstok
