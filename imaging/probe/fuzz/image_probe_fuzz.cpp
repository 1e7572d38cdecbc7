// Files of any kind through the format probe at pages 1 and 2, as a caller
// hands it a file storage standing anywhere: every answer names a known
// format with the reader's record, only TIFF and PDF answer for page 2, only
// a PDF counts pages (at least up to the page asked for), and the storage
// ends where it stood.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/core/file_storage.h"
#include "imaging/probe/image_info.h"
#include "tests/support/files.h"
#include "tests/support/fuzz/quiet_status.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string& scratch_file() {
    static kv::test::TempDir dir("kvfuzzprobe");
    static const std::string path = dir.file("in.bin");
    return path;
}

bool known(int32_t code) {
    switch (code) {
    case RstImageFormat::TIFF:
    case RstImageFormat::JPEG:
    case RstImageFormat::JPEG_FAX:
    case RstImageFormat::SUNRAS:
    case RstImageFormat::BMP:
    case RstImageFormat::CALS:
    case RstImageFormat::PNG:
    case RstImageFormat::GIF:
    case RstImageFormat::EDMICS_MMR:
    case RstImageFormat::EXIF:
    case RstImageFormat::PDF:
    case RstImageFormat::EDMICS_RLC:
        return true;
    default:
        return false;
    }
}

void probe(FileInputStorage& storage, int page, int start) {
    storage.seek_from_begin(start);
    const int before = storage.tell();
    std::unique_ptr<RstImageInfo> info(RstImageInfo::create(&storage, page));
    if (storage.tell() != before) {
        std::abort();
    }
    if (!info) {
        return;
    }
    const int32_t code = info->format().code();
    if (!known(code) || !info->private_header() || info->storage() != &storage) {
        std::abort();
    }
    if (page > 1 && code != RstImageFormat::TIFF && code != RstImageFormat::PDF) {
        std::abort();
    }
    // A PDF the reader refuses as unsupported (encrypted) has no count.
    const int32_t pages = info->page_count();
    if (code == RstImageFormat::PDF ? pages != 0 && pages < page : pages != 0) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::fuzz::quiet_status();
    if (size > (1u << 20)) {
        return 0;
    }
    const std::string& path = scratch_file();
    try {
        kv::test::write_bytes(path, std::vector<uint8_t>(data, data + size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    FileInputStorage storage;
    if (!storage.open(path)) {
        return 0;
    }
    const int start = int(size / 2);
    probe(storage, 1, start);
    probe(storage, 2, start);
    return 0;
}
