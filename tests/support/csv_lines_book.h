// Every line a CSV import offers, built into a book the way the import
// wizard adds the lines the user chose (CCsvCandidates::AddTo, each record
// built from its line): for tests that look at the records of small files.
// Header-only, so only test executables that link yarnstok_core include it.
#pragma once

#include <climits>
#include <cstdint>
#include <ctime>
#include <string>

#include "IFDLL/abif_data.h"
#include "IFDLL/csv_candidates.h"
#include "IFDLL/csv_import.h"

namespace kv::test {

// Empties book, lifts its PC-fax, fax and e-mail limits and adds every
// candidate line of path for target: 0, or what ReadCsvAll or AddTo answered.
inline uint32_t ImportEveryCsvLine(const std::string& path, int32_t target,
                                   yarnstok::CAbifData& book, const yarnstok::CsvColumnMap& map,
                                   bool skip_first, std::time_t stamp = std::time(nullptr)) {
    book.RemoveAll();
    book.MyFax().SetLimit(INT32_MAX);
    book.Fax().SetLimit(INT32_MAX);
    book.EMail().SetLimit(INT32_MAX);
    yarnstok::CCsvCandidates lines;
    if (const uint32_t read =
            yarnstok::ReadCsvAll(path, target, lines, map, skip_first, [stamp] { return stamp; }))
        return read;
    for (int32_t i = 0; i < lines.Count(); ++i)
        if (const uint32_t added = lines.AddTo(i, book))
            return added;
    return 0;
}

} // namespace kv::test
