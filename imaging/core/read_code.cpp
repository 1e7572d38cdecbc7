/*
 * Delivers the bytes of a coded image in chunks that stand in for lines. The create overloads
 * settle the window length and chunk size, and read and reset then work on source_, the chain the
 * base class builds in initiate. The base is given a buffer size of 0, so it adds no buffer.
 */
#include "imaging/core/read_code.h"

#include <new>

#include "imaging/core/create.h"
#include "imaging/core/read_decorator.h"
#include "imaging/core/status.h"

namespace {

RstRoot* commit(RstReadCode* node) {
    RstNodePtr holder(node);
    return rst_create_end<RstReadCode>(holder);
}

} // namespace

RstRoot* RstReadCode::create(InputStorage* storage, const RstHeader& header, int size,
                             bool bit_reverse) {
    if (!storage) {
        rst_report(RST_E_INVALID, "RstReadCode::create()");
        return nullptr;
    }
    return commit(new (std::nothrow) RstReadCode(storage, header, size, 8192, bit_reverse));
}

// The int before the header is the chunk size; in the overload above, the int after it is the
// window length. Here a storage of 1000 bytes at position 200 gives a window of 800.
RstRoot* RstReadCode::create(InputStorage* storage, int chunk, const RstHeader& header,
                             bool bit_reverse) {
    if (!storage || storage->fail()) {
        rst_report(RST_E_INVALID, "RstReadCode::create()");
        return nullptr;
    }
    int rest = storage->size() - storage->tell();
    return commit(new (std::nothrow) RstReadCode(storage, header, rest, chunk, bit_reverse));
}

RstRoot* RstReadCode::create(InputStorage* storage, const RstHeader& header, bool bit_reverse) {
    return create(storage, 8192, header, bit_reverse);
}

// line needs room for chunk_ bytes. The last chunk may be short: 20000 bytes in chunks of 8192
// leave 3616.
int RstReadCode::read(uint8_t* line) {
    int got = source_->read(line, chunk_);
    return got < 0 ? 0 : got;
}

uint32_t RstReadCode::skip(uint32_t n) {
    if (n == 0) {
        return 0;
    }
    rst_report(RST_E_UNSUPPORTED, "RstReadCode::skip()");
    return 0;
}

// Seeks through the same chain that read uses; moving storage_ directly would bypass the window.
void RstReadCode::reset() {
    if (!source_->to_begin()) {
        rst_report(RST_E_IO, "RstReadCode::reset() - cannot seek.");
    }
}

RstRoot* rst_create_object_reader_code(InputStorage* storage, const RstHeader& header,
                                       bool bit_reverse) {
    RstRoot* reader = RstReadCode::create(storage, header, bit_reverse);
    return rst_wrap_owning_read<RstReadCode>(reader, storage);
}

RstRoot* rst_create_object_reader_code2(InputStorage* storage, const RstHeader& header, int size,
                                        bool bit_reverse) {
    RstRoot* reader = RstReadCode::create(storage, header, size, bit_reverse);
    return rst_wrap_owning_read<RstReadCode>(reader, storage);
}
