/*
 * Writes a page through the BMP writer into a memory storage, then reads the result back through
 * an input storage made from it.
 */
#include "imaging/color/tests/bmp_test_support.h"

#include <memory>

#include "imaging/color/write_bmp.h"
#include "imaging/core/memory_storage.h"

std::vector<uint8_t> storage_bytes(OutputStorage& storage) {
    std::unique_ptr<InputStorage> in(storage.create_input_storage());
    std::vector<uint8_t> bytes(size_t(in->size()));
    in->to_begin();
    int n = in->read(bytes.data(), int(bytes.size()));
    // A short read trims the vector, and a failed one empties it.
    bytes.resize(size_t(n > 0 ? n : 0));
    return bytes;
}

std::vector<uint8_t> write_bmp_bytes(RstRoot* page, uint32_t x_dpi, uint32_t y_dpi) {
    MemoryOutputStorage storage;
    RstWrite* writer = RstWriteBMP::create(page, &storage, x_dpi, y_dpi, 0);
    if (!writer) {
        // Without a writer nothing else ends the page, and the caller has given it up.
        page->end();
        return {};
    }
    rst_drive_writer(*writer);
    writer->end();
    return storage_bytes(storage);
}
