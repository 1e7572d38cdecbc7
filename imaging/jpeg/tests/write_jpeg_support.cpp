#include "imaging/jpeg/tests/write_jpeg_support.h"

#include <memory>

#include "imaging/core/read_raw.h"
#include "imaging/core/status.h"

namespace jpegtest {

RstRoot* raster(const std::vector<uint8_t>& pixels, const RstHeader& header) {
    return RstReadRawFromByteArray::create(pixels.data(), header, header.width * header.samples,
                                           false, false);
}

std::vector<uint8_t> storage_bytes(MemoryOutputStorage& storage) {
    std::unique_ptr<InputStorage> in(storage.create_input_storage());
    std::vector<uint8_t> out(static_cast<size_t>(in->size()));
    if (!out.empty()) {
        in->read(out.data(), static_cast<int>(out.size()));
    }
    return out;
}

int drive(RstRoot* writer) {
    RstWrite* w = dynamic_cast<RstWrite*>(writer);
    int r = w ? rst_drive_writer(*w) : 0;
    writer->end();
    return r;
}

int failure_code(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const RstStatus& s) {
        return s.code();
    }
    return 1;
}

} // namespace jpegtest
