// The backup restore over any bytes, twice: as a whole file, and as the data
// block of a plain (cipher 0) file whose check words are right, so that the
// packet walk behind the checks is reached. No crash, no read past the file,
// no allocation beyond the file's own length.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "IFDLL/pab_util.h"
#include "tests/support/temp_dir.h"

using namespace yarnstok;

namespace {

// A private folder (TempDir throws when it cannot make one), never a name
// others can guess in a shared one.
const std::string& TempPath() {
    static const kv::test::TempDir dir("kv-pab-restore-fuzz");
    static const std::string path = dir.file("backup.kvb");
    return path;
}

void Restore(const std::vector<uint8_t>& file) {
    FILE* f = std::fopen(TempPath().c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (!file.empty())
        std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    CAbifData data;
    const uint32_t r = CPabUtil::DoRestore(TempPath(), data);
    if (r != ABIF_OK && r != ABIF_ERR_FILE_FORMAT && r != ABIF_ERR_FAILED && r != ABIF_ERR_LIMIT &&
        r != ABIF_ERR_DEVICE_DATA)
        std::abort();
}

void PutWord(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Restore(std::vector<uint8_t>(data, data + size));

    const std::string job = "\x1b%-12345X@PJL\r\n@PJL ENTER LANGUAGE=DOWNLOAD\r\n";
    uint8_t header[CPabUtil::kHeaderSize] = {};
    std::snprintf(reinterpret_cast<char*>(header), 16, "%s", CPabUtil::kBackupId);
    PutWord(header + 32, CPabUtil::kFormatWord);
    PutWord(header + 44, uint32_t(size));
    PutWord(header + 48, CPabUtil::WordSum(data, size / 4));
    PutWord(header + 56, CPabUtil::kCipherNone);
    PutWord(header + 60, CPabUtil::WordSum(header, 15));
    // Laid out at its final size: g++ 12 at -O2 takes the growth of a vector
    // whose first size it knows for a write past it.
    std::vector<uint8_t> file(job.size() + sizeof header + size + 9);
    auto at = std::copy(job.begin(), job.end(), file.begin());
    at = std::copy(header, header + sizeof header, at);
    at = std::copy(data, data + size, at);
    std::copy(job.begin(), job.begin() + 9, at);
    Restore(file);
    unlink(TempPath().c_str());
    return 0;
}
