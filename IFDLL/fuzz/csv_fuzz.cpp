// The CSV reader over arbitrary bytes: the encoding check, every record, and
// the import of the records as candidates of each target kind.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "IFDLL/csv_file.h"
#include "IFDLL/csv_import.h"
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
    for (int32_t target : {1, 2, 8}) {
        CAbifData book;
        ReadCsvAll(path, target, book, {0, 1, 2, 3, 4}, size % 2 == 1);
    }
    return 0;
}
