/*
 * Describes a GIF for the probe by starting the decoder without decoding any lines. The plain
 * entry forwards to private_header(), which checks the storage, builds the record and passes it to
 * the shared answer helper. The constructor runs the decoder and a separate information read over
 * one stream, so both depend on the same storage position.
 */
#include "imaging/formats/read_gif.h"

#include <cstdlib>
#include <new>

#include "imaging/core/header_tamvir.h"
#include "imaging/core/ruvalin_stream.h"
#include "imaging/core/storage.h"
#include "imaging/formats/gif_decoder.h"
#include "imaging/formats/private_header_answer.h"

RstReadGIFHeader::RstReadGIFHeader(InputStorage* storage) {
    RuvalinStream* stream = rstCreateStreamByRuvalinInputStorage(storage);
    if (!stream) {
        status_ = RST_E_NOMEM;
        return;
    }
    RstInstanceTamvir* decoder = rst_gif_decoder_create(stream, 0, 0x7fffffff);
    if (!decoder) {
        status_ = RST_E_NOMEM;
    } else if (decoder->status < 1) {
        status_ = decoder->status;
    } else {
        RstTamvirDescription description{};
        const int begun = decoder->begin(decoder, &description);
        // begin() has already read from this storage, so it goes back to the start before the
        // information is read through the same stream.
        storage->to_begin();
        int32_t* info = begun > 0 ? rst_gif_read_info(stream) : nullptr;
        if (begun < 1) {
            status_ = begun;
        } else if (!info) {
            status_ = RST_E_NOMEM;
        } else {
            // The decoder's lines are bytes of indices; the header says what
            // they stand for.
            description.format = uint32_t(info[RST_GIF_INFO_COLOR_WORD]);
            RstHeaderTamvir made(description);
            if (!made.valid()) {
                status_ = RST_E_HEADER;
            } else {
                header_ = made;
                header_.encoding_form = RST_ENCODE_GIF_LZW;
            }
        }
        std::free(info);
    }
    if (decoder) {
        // The decoder works on the stream, so it is ended before the stream is freed, even when
        // its status was bad from the start.
        decoder->end(decoder);
    }
    stream->free(stream);
    storage->to_begin();
}

RstReadGIFHeader* RstReadGIF23::private_header(InputStorage* storage) {
    static const char* const where = "RstReadGIF23::private_header()";
    if (!rst_private_header_storage(storage, where)) {
        return nullptr;
    }
    return rst_private_header_answer(new (std::nothrow) RstReadGIFHeader(storage), where);
}

RstPrivateHeader* rst_read_gif_private_header(InputStorage* storage) {
    return RstReadGIF23::private_header(storage);
}
