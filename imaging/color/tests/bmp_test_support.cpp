#include "imaging/color/tests/bmp_test_support.h"

#include <memory>

#include "imaging/core/memory_storage.h"

std::vector<uint8_t> storage_bytes(OutputStorage& storage) {
    std::unique_ptr<InputStorage> in(storage.create_input_storage());
    std::vector<uint8_t> bytes(size_t(in->size()));
    in->to_begin();
    int n = in->read(bytes.data(), int(bytes.size()));
    bytes.resize(size_t(n > 0 ? n : 0));
    return bytes;
}
