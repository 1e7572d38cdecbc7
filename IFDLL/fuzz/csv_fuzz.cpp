// The CSV reader over arbitrary bytes: the encoding check, every record, and
// the import of the records as candidates of each target kind.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "IFDLL/csv_file.h"
#include "IFDLL/csv_import.h"

using namespace yarnstok;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        char name[] = "/tmp/kv_csv_fuzz_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        return std::string(name);
    }();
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
