// Fuzz target of the LZW engine: the first byte picks the flavour (bit 0:
// GIF), the least-significant-first flag (bit 1) and the code size (bits 2
// to 4, 1 to 8); the next two the line size; the rest is the code stream,
// decoded within a budget of bytes after skipping up to three lines.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/ruvalin_stream.h"
#include "imaging/tiff/lzw_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > (1 << 20)) {
        return 0;
    }
    const int variant = (data[0] & 1) ? RST_LZW_GIF : RST_LZW_TIFF;
    const int lsb = (data[0] >> 1) & 1;
    const int code_size = 1 + ((data[0] >> 2) & 7);
    const int line_size = 1 + ((data[1] << 8 | data[2]) % 4096);
    const int skip = (data[0] >> 5) & 3;
    ByteArrayInputStorage storage(data + 3, int(size - 3));
    RuvalinStream* stream = rstCreateStreamByRuvalinInputStorage(&storage);
    if (!stream) {
        return 0;
    }
    const int lines = int((uint64_t(1) << 22) / uint64_t(line_size));
    RstTamvirDescription d{line_size, skip + lines, (8u << 16) | 72u, RST_TAMVIR_FLAGS, nullptr};
    RstInstanceTamvir* lzw =
        rst_lzw_decoder_create(stream, skip, lines, &d, line_size, code_size, variant, lsb);
    if (!lzw) {
        std::abort();
    }
    RstTamvirDescription got{};
    if (lzw->begin(lzw, &got) == 1) {
        if (got.height > lines || got.width != line_size) {
            std::abort();
        }
        std::vector<uint8_t> line(size_t(line_size) + 16, 0xA5);
        for (int y = 0; y < got.height; ++y) {
            int r = lzw->line(lzw, line.data());
            if (line[size_t(line_size)] != 0xA5) {
                std::abort();
            }
            if (r != 1) {
                break;
            }
        }
    }
    lzw->end(lzw);
    stream->free(stream);
    return 0;
}
