// Coded lines from files: PackBits (form 10) and the Sun raster byte coding
// (form 9). The first bytes choose the decoder and the raster; the rest is the
// code, read in chunks of a size the input also chooses. Every line must come
// back at its full length and no decoder may touch memory past it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/byte_decode.h"
#include "imaging/core/create.h"
#include "imaging/core/read_code.h"
#include "imaging/core/unpackbits.h"
#include "tests/support/fuzz/quiet_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::fuzz::quiet_status();
    if (size < 5 || size > (1u << 20))
        return 0;
    bool packbits = data[0] & 1;
    int bits = (data[0] & 2) ? 1 : 8;
    int samples = (data[0] & 4) ? 3 : 1;
    int width = 1 + (int(data[1]) | int(data[2] & 0x0F) << 8);
    int height = 1 + (data[3] & 0x3F);
    int chunk = 1 + data[4] * 7;
    const RstColorType* type = samples == 3 ? rst_color_type_rgb() : rst_color_type_gray();
    if (bits == 1 && samples == 3)
        bits = 8;
    RstHeader header(width, height, bits, samples, type, packbits ? 10 : 9);
    ByteArrayInputStorage storage(data + 5, int(size - 5));
    RstNodePtr code(RstReadCode::create(&storage, chunk, header, false));
    if (!code)
        return 0;
    RstNodePtr node(packbits ? RstUnPackBits::create(code.get())
                             : RstByteDecode::create(code.get()));
    if (!node)
        return 0;
    code.release(); // the decoder ends its input
    auto* reader = node.as<RstRead>();
    int line_bytes = reader->line_bytes();
    if (line_bytes <= 0)
        return 0;
    // Exactly one line: ASan sees any byte written past it.
    std::vector<uint8_t> line(static_cast<size_t>(line_bytes));
    for (int y = 0; y < height + 1; ++y)
        if (reader->read(line.data()) == 0)
            break;
    return 0;
}
