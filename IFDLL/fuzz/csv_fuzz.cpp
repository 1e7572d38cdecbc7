// The CSV reader over arbitrary bytes: the encoding check, every record, and
// the import of the records as candidates of each target kind, both as built
// records and as the wizard's lines that build their records again from the
// file; the two must agree record for record.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "IFDLL/csv_file.h"
#include "IFDLL/csv_import.h"
#include "IFDLL/import_selection.h"
#include "tests/support/temp_dir.h"

using namespace yarnstok;

namespace {

template <class R> bool SameRecord(const CArray2<R>& a, const CArray2<R>& b, int32_t i) {
    return std::memcmp(&a.GetAt(i), &b.GetAt(i), sizeof(R)) == 0;
}

} // namespace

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
        CAbifData book;
        ReadCsvAll(path, target, book, {0, 1, 2, 3, 4}, size % 2 == 1, stamp);
        CCsvCandidates lines;
        ReadCsvAll(path, target, lines, {0, 1, 2, 3, 4}, size % 2 == 1, stamp);
        CAbifData built;
        built.MyFax().SetLimit(-1);
        built.Fax().SetLimit(-1);
        built.EMail().SetLimit(-1);
        for (int32_t i = 0; i < lines.Count(); ++i)
            if (lines.AddTo(i, built) != 0)
                std::abort();
        for (int32_t i = 0; i < lines.Count(); ++i) {
            const bool same = target == 1   ? SameRecord(book.Fax(), built.Fax(), i)
                              : target == 2 ? SameRecord(book.MyFax(), built.MyFax(), i)
                                            : SameRecord(book.EMail(), built.EMail(), i);
            if (!same)
                std::abort();
        }
        if (CandidateCount(book, target) != lines.Count())
            std::abort();
        CImportSelection selection(target, lines, 0x200, 1000, {});
        selection.warn = [](int32_t) {};
        selection.Fill();
        selection.SortBy(CImportSelection::kAvailable, 1);
    }
    return 0;
}
