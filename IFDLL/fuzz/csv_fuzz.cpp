// The CSV reader over arbitrary bytes, the way the import wizard takes a
// file: the encoding check and the first record for the column list, every
// record read as a candidate line of each target kind, the line-selection
// lists filled and sorted, and every line added as its record. What a list
// shows for a line must be what adding the line gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "IFDLL/csv_file.h"
#include "IFDLL/csv_import.h"
#include "IFDLL/import_selection.h"
#include "tests/support/temp_dir.h"

using namespace yarnstok;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A private folder (TempDir throws when it cannot make one).
    static const kv::test::TempDir dir("kv-csv-fuzz");
    static const std::string path = dir.file("input.csv");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::vector<std::u16string> fields;
    ReadCsvFirstLine(path, fields);
    const auto stamp = [] { return std::time_t(1700000000); };
    for (int32_t target : {1, 2, 8}) {
        CCsvCandidates lines;
        ReadCsvAll(path, target, lines, {0, 1, 2, 3, 4}, size % 2 == 1, stamp);
        CImportSelection selection(target, lines, 0x200, 1000, {});
        selection.warn = [](int32_t) {};
        selection.Fill();
        selection.SortBy(CImportSelection::kAvailable, 1);
        CAbifData built;
        built.MyFax().SetLimit(-1);
        built.Fax().SetLimit(-1);
        built.EMail().SetLimit(-1);
        for (int32_t i = 0; i < lines.Count(); ++i) {
            if (lines.AddTo(i, built) != 0)
                std::abort();
            if (lines.Texts(i) != CandidateTexts(built, target, i))
                std::abort();
        }
        if (CandidateCount(built, target) != lines.Count())
            std::abort();
    }
    return 0;
}
