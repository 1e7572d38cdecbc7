// Reading a CSV file into candidate records for the import wizard.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "IFDLL/abif_data.h"

namespace yarnstok {

// Which column (0 the first field) holds which item; -1 unassigned.
enum CsvItem : int { kCsvName = 0, kCsvNumber, kCsvCompany, kCsvNote, kCsvCommMode, kCsvItems };
using CsvColumnMap = std::array<int32_t, kCsvItems>;
inline constexpr CsvColumnMap kNoColumns = {-1, -1, -1, -1, -1};

// Reads the file's first record into fields (empty for an empty file).
// Returns 0, ABIF_ERR_FAILED for a UTF-16 file, ABIF_ERR_NO_MEMORY, or the
// Windows number of a file error.
uint32_t ReadCsvFirstLine(const std::string& path, std::vector<std::u16string>& fields);

// Empties candidates, lifts its PC-fax, fax and e-mail limits and appends a
// record of target kind for every line whose name and number columns hold
// text and which passes the kind's rules, numbered 1, 2, 3 ... in file
// order. skip_first drops the first line unread. Results as above.
uint32_t ReadCsvAll(
    const std::string& path, int32_t target, CAbifData& candidates, const CsvColumnMap& map,
    bool skip_first, const std::function<std::time_t()>& now = [] { return std::time(nullptr); });

} // namespace yarnstok
