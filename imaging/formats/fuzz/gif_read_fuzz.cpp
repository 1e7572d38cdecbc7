// GIF files from anywhere through the decoder and the header reader: the
// first byte chooses the lines to skip and to read; every line of a decoder
// that was made is read, and a failure stays the answer of every later line.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/ruvalin_stream.h"
#include "imaging/formats/gif_decoder.h"
#include "imaging/formats/read_gif.h"
#include "tests/support/fuzz/quiet_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::fuzz::quiet_status();
    if (size < 1 || size > (1u << 20))
        return 0;
    const int skip = data[0] & 15;
    const int count = (data[0] >> 4) == 0 ? 0x7fffffff : data[0] >> 4;
    ++data, --size;
    {
        ByteArrayInputStorage storage(data, int(size));
        std::unique_ptr<RstReadGIFHeader> h(RstReadGIF23::private_header(&storage));
        if (h && (h->status() < 1 || h->header().width < 1 || h->header().height < 1 ||
                  storage.tell() != 0))
            std::abort();
    }
    ByteArrayInputStorage storage(data, int(size));
    RuvalinStream* stream = rstCreateStreamByRuvalinInputStorage(&storage);
    if (!stream)
        return 0;
    RstInstanceTamvir* gif = rst_gif_decoder_create(stream, skip, count);
    if (!gif) {
        stream->free(stream);
        return 0;
    }
    RstTamvirDescription d{};
    // Pages no file of this size could fill are not read: an interlaced
    // image keeps half of its rows at once.
    if (gif->begin(gif, &d) == 1 && int64_t(d.width) * d.height <= (int64_t(1) << 24)) {
        std::vector<uint8_t> line(size_t(d.width));
        int r = 1;
        for (int y = 0; y < d.height && r == 1; ++y)
            r = gif->line(gif, line.data());
        if (r < 0 && gif->line(gif, line.data()) != r)
            std::abort();
    }
    gif->end(gif);
    stream->free(stream);
    return 0;
}
