// What the encoder and decoder of the JPEG engine share: status codes, the
// allocator and stream routines, Huffman table records, the example tables
// and the process-wide range-limit table.
#include "imaging/jpeg/jpeg_engine.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// rst_jpeg_calloc compares the stored allocator with this function's address to pick its calloc
// path, so blocks from malloc and calloc alike end up in default_free and must suit std::free.
void* default_alloc(void*, size_t size) {
    return std::malloc(size);
}
void default_free(void*, void* block) {
    std::free(block);
}

const RstJPEGEngineAllocator kDefaultAllocator = {default_alloc, default_free, nullptr};

int32_t* g_range_limit = nullptr;

// Each entry is row * 8 + column: zigzag index 2 gives 8, the first column of the second row.
const int kNaturalOrder[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

} // namespace

// A status added to the enum must be listed here as well, or callers receive 0 for it, as they do
// for RST_JPEG_E_NOT_STARTED.
int rst_jpeg_status(int result) {
    switch (result) {
    case RST_JPEG_OK:
    case RST_JPEG_W_EARLY_END:
    case RST_JPEG_E_NOMEM:
    case RST_JPEG_E_INVALID:
    case RST_JPEG_E_DATA:
    case RST_JPEG_E_HUFFMAN:
    case RST_JPEG_E_IO:
    case RST_JPEG_E_NOT_JPEG:
    case RST_JPEG_E_MARKER:
        return result;
    default:
        return 0;
    }
}

// Entry i counts the codes of i + 1 bits, so the sum must equal the length of the value list: 1 +
// 5 + 6 * 1 = 12 here.
const uint8_t rst_jpeg_dc_luminance_counts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t rst_jpeg_dc_luminance_values[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t rst_jpeg_dc_chrominance_counts[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t rst_jpeg_dc_chrominance_values[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t rst_jpeg_ac_luminance_counts[16] = {0, 2, 1, 3, 3, 2, 4, 3,
                                                  5, 5, 4, 4, 0, 0, 1, 0x7d};
// Values stand in order of ascending code length, not by size; reordering them would assign
// different codes. The high four bits give the run of zero coefficients, the low four the bit size
// of the next one.
const uint8_t rst_jpeg_ac_luminance_values[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const uint8_t rst_jpeg_ac_chrominance_counts[16] = {0, 2, 1, 2, 4, 4, 3, 4,
                                                    7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t rst_jpeg_ac_chrominance_values[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

const int* rst_jpeg_natural_order() {
    return kNaturalOrder;
}

// A repeated call keeps the existing table. After a failed allocation the pointer is still null,
// so a later call can try again.
int rst_jpeg_global_init() {
    if (g_range_limit) {
        return 1;
    }
    // Seen from entry 512 as zero, the table clamps to 0..255: -20 reads entry 492 and gives 0,
    // 300 reads entry 812 and gives 255. The zeros from calloc already serve entries 0..511 and
    // 1280..2047.
    int32_t* t = static_cast<int32_t*>(std::calloc(2048, sizeof(int32_t)));
    if (!t) {
        return -1;
    }
    for (int i = 0; i < 256; ++i) {
        t[512 + i] = i;
    }
    for (int i = 768; i < 1280; ++i) {
        t[i] = 255;
    }
    g_range_limit = t;
    return 1;
}

// Pointers handed out by rst_jpeg_range_limit dangle after this; the null lets
// rst_jpeg_global_init build a new table.
void rst_jpeg_global_cleanup() {
    std::free(g_range_limit);
    g_range_limit = nullptr;
}

const int32_t* rst_jpeg_range_limit() {
    return g_range_limit;
}

int32_t rst_jpeg_tell(RstJPEGEngine* e) {
    return e->io.tell(e->user);
}
// The callback's result passes through unchanged, so 0 means success here, unlike in the put
// routines.
int rst_jpeg_seek(RstJPEGEngine* e, int32_t position) {
    return e->io.seek(e->user, position);
}
int rst_jpeg_put_byte(RstJPEGEngine* e, int byte) {
    return e->io.put_byte(e->user, byte & 0xFF);
}

// High byte first, as JPEG requires: 0x1234 goes out as 0x12, 0x34. If the second byte fails, the
// first has already been handed to the stream.
int rst_jpeg_put16(RstJPEGEngine* e, unsigned value) {
    if (!rst_jpeg_put_byte(e, static_cast<int>(value >> 8) & 0xFF)) {
        return 0;
    }
    return rst_jpeg_put_byte(e, static_cast<int>(value & 0xFF)) ? 1 : 0;
}

int32_t rst_jpeg_put_bytes(RstJPEGEngine* e, const void* buffer, int32_t n) {
    return e->io.write(e->user, buffer, n);
}

RstJPEGEngine* rst_jpeg_context_alloc(const RstJPEGEngineAllocator* allocator, void* user) {
    // An allocator lacking either function is replaced as a whole, so that a block is never
    // released by the other allocator's routine.
    const RstJPEGEngineAllocator& a =
        allocator && allocator->alloc && allocator->free ? *allocator : kDefaultAllocator;
    RstJPEGEngine* e = static_cast<RstJPEGEngine*>(a.alloc(a.user, sizeof(RstJPEGEngine)));
    if (!e) {
        return nullptr;
    }
    // Null table pointers matter: rst_jpeg_huffman_table_free may then run on tables that were
    // never built.
    std::memset(e, 0, sizeof *e);
    e->allocator = a;
    e->user = user;
    // Zero would be a valid stream position, so the cleared value cannot stand for "not known".
    e->frame_height_position = -1;
    return e;
}

RstJPEGEngine* rst_jpeg_table_holder_create(const RstJPEGEngineAllocator* allocator) {
    return rst_jpeg_context_alloc(allocator, nullptr);
}

void* rst_jpeg_calloc(RstJPEGEngine* e, size_t count, size_t size) {
    // Without this test the product below could wrap: with a 32-bit size_t, 65536 * 65536 becomes
    // 0. A zero size is excluded first to avoid dividing by it.
    if (size && count > SIZE_MAX / size) {
        return nullptr;
    }
    if (e->allocator.alloc == default_alloc) {
        // The C library's own: a large block comes zeroed from the system
        // and is not cleared a second time (a progressive page's coefficients
        // are tens of megabytes).
        return std::calloc(count, size);
    }
    void* p = e->allocator.alloc(e->allocator.user, count * size);
    if (p) {
        std::memset(p, 0, count * size);
    }
    return p;
}

void rst_jpeg_free(RstJPEGEngine* e, void* block) {
    // Custom free callbacks never see null, so cleanup code can pass fields that were not
    // allocated.
    if (block) {
        e->allocator.free(e->allocator.user, block);
    }
}

void rst_jpeg_context_free(RstJPEGEngine* e) {
    if (e) {
        // Copied out because the allocator lives inside the block being released. Only the record
        // itself goes; whatever it points to must be freed beforehand.
        RstJPEGEngineAllocator a = e->allocator;
        a.free(a.user, e);
    }
}

// Clearing the record makes a second call harmless. The record must be zeroed or built beforehand,
// since its pointers are released as they stand.
void rst_jpeg_huffman_table_free(RstJPEGEngine* e, RstJPEGHuffmanTable* t) {
    rst_jpeg_free(e, t->code_length);
    rst_jpeg_free(e, t->code);
    rst_jpeg_free(e, t->values);
    rst_jpeg_free(e, t->lookahead);
    std::memset(t, 0, sizeof *t);
}

// Bad input is refused with -2 before the old table is touched, whereas a failed allocation
// returns -1 and leaves the table empty. The counts and values must not point into t itself, which
// is cleared before they are copied.
int rst_jpeg_huffman_table_build(RstJPEGEngine* e, RstJPEGHuffmanTable* t, const uint8_t counts[16],
                                 const uint8_t* values, int symbol_space) {
    if (symbol_space != 16 && symbol_space != 256) {
        return -2;
    }
    int total = 0;
    for (int i = 0; i < 16; ++i) {
        total += counts[i];
    }
    if (total > symbol_space) {
        return -2;
    }
    // Values index code_length and code below, so one outside the symbol space would write past
    // those arrays.
    for (int i = 0; i < total; ++i) {
        if (values[i] >= symbol_space) {
            return -2;
        }
    }
    rst_jpeg_huffman_table_free(e, t);
    t->code_length = static_cast<uint8_t*>(rst_jpeg_calloc(e, symbol_space, 1));
    t->code = static_cast<uint16_t*>(rst_jpeg_calloc(e, symbol_space, sizeof(uint16_t)));
    // An empty table still asks for one byte, as a zero-size request may return null and would
    // pass for lack of memory.
    t->values = static_cast<uint8_t*>(rst_jpeg_calloc(e, total ? total : 1, 1));
    if (!t->code_length || !t->code || !t->values) {
        rst_jpeg_huffman_table_free(e, t);
        return -1;
    }
    std::memcpy(t->counts, counts, 16);
    std::memcpy(t->values, values, total);
    t->value_count = total;
    int32_t code = 0;
    int k = 0;
    // Codes of one length are consecutive, and the next length starts at the following code
    // doubled. With the DC luminance counts, length 2 holds code 0, length 3 holds 2..6 and length
    // 4 starts at 14. A code's value sits at valptr + code - mincode: code 4 of length 3 gives 1 +
    // 4 - 2 = 3.
    for (int len = 1; len <= 16; ++len) {
        t->valptr[len] = k;
        t->mincode[len] = code;
        for (int i = 0; i < counts[len - 1]; ++i, ++k) {
            t->code_length[values[k]] = static_cast<uint8_t>(len);
            t->code[values[k]] = static_cast<uint16_t>(code);
            ++code;
        }
        // No code is as low as -1, so a comparison with maxcode can never match a length without
        // codes.
        t->maxcode[len] = counts[len - 1] ? code - 1 : -1;
        if (!counts[len - 1]) {
            t->mincode[len] = 0;
        }
        code <<= 1;
    }
    // Sentinel above every 16-bit code: a search that lengthens the code while it exceeds maxcode
    // stops at 17 at the latest.
    t->maxcode[17] = 0x7FFFFFFF;
    t->symbol_space = symbol_space;
    return 1;
}
