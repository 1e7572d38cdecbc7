/*
 * Turns chunks of coded page data into image descriptions and pieces of coded bytes through a
 * state machine held in status. The caller runs FmtLibPdfParserInit, then FmtLibPdfParserSetParam,
 * which picks the operations table for the input kind. After that it alternates
 * FmtLibPdfParserSetData with repeated FmtLibPdfParserGetImage calls until more data is wanted.
 * Status runs 0 idle, 1 awaiting the IMS header, 2 and 5 at an object boundary, 3 description
 * ready, 4 inside image data, 6 page ended, 7 record cut by a chunk's end. Negative results are
 * failures, and pieces point into the caller's chunk without a copy.
 */
#include "imaging/pdf/formatlib/fmtlib_pdf_parser.h"

#include <cstdlib>
#include <cstring>

#include "imaging/formats/ims_header.h"
#include "imaging/pdf/formatlib/fmtlib_pdf_trace.h"

namespace {

// A little-endian word at *offset of data (size bytes); -6 when fewer than
// four bytes are left.
int get4(const uint8_t* data, int32_t size, int32_t* offset, int32_t* value) {
    // The subtraction is done in 64 bits so that it cannot overflow. On failure neither *offset
    // nor *value is touched.
    if (int64_t(size) - *offset < 4) {
        FmtLibPdfTrace("FmtLibPdfParserImsGet4Byte() fill = %d.\n", size);
        FmtLibPdfTrace("FmtLibPdfParserImsGet4Byte() offset = %d.\n", *offset);
        return -6;
    }
    // Bytes are widened to unsigned before the shifts, since shifting a high byte into the sign
    // bit of an int is not portable. Bytes 44 00 00 00 (hex) give 68.
    const uint8_t* b = data + *offset;
    *value =
        int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    *offset += 4;
    return 0;
}

// --- One coded image ----------------------------------------------------------

int one_set_up(FMTLIBPdfParserParam* p, const FMTLIBPdfInputParam* in) {
    // A single image needs no header from the data, so the description is ready as soon as the
    // parameters are accepted, and the first FmtLibPdfParserGetImage with data present returns it.
    p->status = 3;
    if (in->image_size < 0) {
        FmtLibPdfTrace("FmtLibPdfParserSetParamOneLayer() image_size = %d.\n", in->image_size);
        FmtLibPdfTrace("FmtLibPdfParserSetParamOneLayer() max_size = %d.\n", INT32_MAX);
        return -3;
    }
    if (in->width < 1 || in->width > 10300) {
        FmtLibPdfTrace("FmtLibPdfParserSetParamOneLayer() width = %d.\n", in->width);
        return -3;
    }
    if (in->height < 1) {
        FmtLibPdfTrace("FmtLibPdfParserSetParamOneLayer() height = %d.\n", in->height);
        return -3;
    }
    FMTLIBPdfImageParam& im = p->image;
    // The input's codes are mapped to the description's own codes here. One-bit black and white
    // takes MH (3 becomes 16) or MMR (4 becomes 17); eight-bit grey or three-component colour
    // takes JPEG (7 becomes 32). Any other combination is refused with -3.
    if (in->ColorSpace == 0 && in->ComponentsPerPixel == 1 && in->BitsPerComponent == 1) {
        if (in->compression == 3) {
            im.compression = 16;
        } else if (in->compression == 4) {
            im.compression = 17;
        } else {
            FmtLibPdfTrace("FmtLibPdfParserSetParamOneLayer() compression = JPEG.\n");
            return -3;
        }
        im.kind = 7;
        im.bits = 1;
        im.color_space = 1;
    } else if ((in->ColorSpace == 1 && in->ComponentsPerPixel == 1 && in->BitsPerComponent == 8) ||
               (in->ColorSpace == 2 && in->ComponentsPerPixel == 3 && in->BitsPerComponent == 8)) {
        if (in->compression != 7) {
            FmtLibPdfTrace("FmtLibPdfParserSetParamOneLayer() compression = %d(MH, MMR).\n",
                           in->compression);
            return -3;
        }
        im.compression = 32;
        im.kind = 1;
        im.bits = 8;
        // Grey input (1) becomes 18; the other case that reaches this branch, colour (2), becomes
        // 39, YCbCr.
        im.color_space = in->ColorSpace == 1 ? 18 : 39;
    } else {
        FmtLibPdfTrace("FmtLibPdfParserSetParamOneLayer() ColorSpace = %d.\n", in->ColorSpace);
        FmtLibPdfTrace("FmtLibPdfParserSetParamOneLayer() ComponentsPerPixel = %d.\n",
                       in->ComponentsPerPixel);
        FmtLibPdfTrace("FmtLibPdfParserSetParamOneLayer() BitsPerComponent = %d.\n",
                       in->BitsPerComponent);
        return -3;
    }
    if (in->res_x < 0 || in->res_y < 0) {
        FmtLibPdfTrace("FmtLibPdfParserSetParamOneLayer() res.x = %d, res.y = %d.\n", in->res_x,
                       in->res_y);
        return -3;
    }
    p->width = in->width;
    p->height = in->height;
    p->res_x = in->res_x;
    p->res_y = in->res_y;
    im.width = in->width;
    im.height = in->height;
    // The input gives no row length for coded data, so it stays 0, and the placed size below
    // equals the pixel size at the origin.
    im.row_bytes = 0;
    std::memset(im.white, 255, 3);
    std::memset(im.color, 0, 3);
    im.x = 0;
    im.y = 0;
    im.place_width = in->width;
    im.place_height = in->height;
    // The length is passed on as information: one_next_piece does not use it to cut or end the
    // data.
    im.length = in->image_size;
    return 0;
}

// Nothing has to be read ahead of the image, so each chunk is accepted as it is.
int one_first_data(FMTLIBPdfParserParam*) {
    return 0;
}

// In status 3 this reports the image without consuming the chunk or setting *data and *size;
// FmtLibPdfParserGetImage then moves to status 4. In status 4 the whole unread chunk becomes one
// piece. FMTLIB_PARSER_LAST_PIECE is not returned for this input kind, so the caller has to know
// where its data ends.
int one_next_piece(FMTLIBPdfParserParam* p, const uint8_t** data, int32_t* size) {
    if (p->status == 3) {
        return FMTLIB_PARSER_IMAGE;
    }
    if (p->status != 4) {
        FmtLibPdfTrace("FmtLibPdfParserGetImageOneLayer() Status error(status = %d).\n", p->status);
        return -2;
    }
    *data = p->data + p->pos;
    *size = p->size - p->pos;
    p->handed += *size;
    p->pos = p->size;
    return FMTLIB_PARSER_PIECE;
}

const FMTLIBPdfParserOps kOneLayer = {one_set_up, one_first_data, one_next_piece};

// --- IMS stream --------------------------------------------------------------

int ims_set_up(FMTLIBPdfParserParam* p, const FMTLIBPdfInputParam*) {
    // The page's size and resolution are still unknown here; they come from the header in the
    // first chunk.
    p->status = 1;
    return 0;
}

// The header, from the first chunk.
int ims_first_data(FMTLIBPdfParserParam* p) {
    // FmtLibPdfParserSetData calls this for every chunk, but the header is read once. Later
    // statuses pass straight through.
    if (p->status != 1) {
        return 0;
    }
    // Seven words, 28 bytes, must all lie in this chunk: magic, version, width, height, two
    // resolutions and subsampling. A header cut short fails with -6 rather than being completed
    // later.
    int32_t w[7];
    for (int32_t& v : w) {
        int r = get4(p->data, p->size, &p->pos, &v);
        if (r < 0) {
            return r;
        }
    }
    if (uint32_t(w[0]) != RST_IMS_MAGIC) {
        FmtLibPdfTrace("FmtLibPdfParserImsGetHeader() Magic_Number(0x%x).\n", unsigned(w[0]));
        return -7;
    }
    // Lower version numbers than the known one are not refused.
    if (w[1] > RST_IMS_VERSION) {
        FmtLibPdfTrace("FmtLibPdfParserImsGetHeader() Version_Number(0x%x).\n", unsigned(w[1]));
        return -7;
    }
    if (w[2] < 1 || w[2] > 10300) {
        FmtLibPdfTrace("FmtLibPdfParserImsGetHeader() X_dim = %d.\n", w[2]);
        return -7;
    }
    if (w[3] < 1) {
        FmtLibPdfTrace("FmtLibPdfParserImsGetHeader() Y_dim = %d.\n", w[3]);
        return -7;
    }
    if (w[4] < 0) {
        FmtLibPdfTrace("FmtLibPdfParserImsGetHeader() X_res = %d.\n", w[4]);
        return -7;
    }
    if (w[5] < 0) {
        FmtLibPdfTrace("FmtLibPdfParserImsGetHeader() Y_res = %d.\n", w[5]);
        return -7;
    }
    if (w[6] < 1 || w[6] > 4) {
        FmtLibPdfTrace("FmtLibPdfParserImsGetHeader() SubSampling(%d).\n", w[6]);
        return -7;
    }
    p->width = w[2];
    p->height = w[3];
    p->res_x = w[4];
    p->res_y = w[5];
    // Set after all checks, so a refused header leaves status 1 and FmtLibPdfParserGetImage then
    // answers -2.
    p->status = 2;
    return 0;
}

// The sixteen words after Object_type, checked in the record's order.
int ims_record(FMTLIBPdfParserParam* p, int32_t type, const uint8_t* data, int32_t size,
               int32_t* offset) {
    // Words 0 to 3 are the placement, 4 and 5 the pixel size, 6 the row length, 7 the compression,
    // 8 the colour space, 9 to 11 the white, 12 to 14 the colour and 15 the data length.
    int32_t w[16];
    for (int32_t& v : w) {
        int r = get4(data, size, offset, &v);
        if (r < 0) {
            return r;
        }
    }
    const int32_t W = w[4], H = w[5], row_bytes = w[6], compression = w[7], cs = w[8];
    if (W < 1 || W > 10300) {
        FmtLibPdfTrace("FmtLibPdfParserImsGetParameters() W = %d.\n", W);
        return -8;
    }
    if (H < 1) {
        FmtLibPdfTrace("FmtLibPdfParserImsGetParameters() H = %d.\n", H);
        return -8;
    }
    // The row length matters for uncompressed data only: with W = 100, a row_bytes of 96 is
    // refused under compression 1 but ignored under 17 and 32. MH (16) is not accepted in a
    // stream.
    if (!((compression == 1 && row_bytes >= W) || compression == 17 || compression == 32)) {
        FmtLibPdfTrace("FmtLibPdfParserImsGetParameters() Compression(%d).\n", compression);
        return -8;
    }
    if (cs != 18 && cs != 33 && cs != 39) {
        FmtLibPdfTrace("FmtLibPdfParserImsGetParameters() Color_space(%d).\n", cs);
        return -8;
    }
    for (int i = 0; i < 3; ++i) {
        if (w[9 + i] < 0 || w[9 + i] > 255) {
            FmtLibPdfTrace("FmtLibPdfParserImsGetParameters() Est_object_white_Sep[%d] = %d.\n", i,
                           w[9 + i]);
            return -8;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (w[12 + i] < 0 || w[12 + i] > 255) {
            FmtLibPdfTrace("FmtLibPdfParserImsGetParameters() Sep[%d] = %d.\n", i, w[12 + i]);
            return -8;
        }
    }
    if (w[15] < 0) {
        FmtLibPdfTrace("FmtLibPdfParserImsGetParameters() NumBytes = %d.\n", w[15]);
        return -8;
    }
    // Nothing is stored before every check has passed, so a refused record leaves the previous
    // description and the object count unchanged. The checks also make the narrowing casts below
    // lossless.
    FMTLIBPdfImageParam& im = p->image;
    im.kind = type;
    im.x = w[0];
    im.y = w[1];
    im.place_width = w[2];
    im.place_height = w[3];
    im.width = W;
    im.height = H;
    im.row_bytes = row_bytes;
    im.bits = compression == 17 ? 1 : 8;
    im.compression = uint8_t(compression);
    im.color_space = uint8_t(cs);
    for (int i = 0; i < 3; ++i) {
        im.white[i] = uint8_t(w[9 + i]);
        im.color[i] = uint8_t(w[12 + i]);
    }
    im.length = w[15];
    // The count of handed bytes restarts with each object, because status 4 measures what remains
    // of this object against it.
    p->handed = 0;
    ++p->objects;
    return 0;
}

// The stored count must be one more than the objects read: after three objects it has to be 4.
// Success returns FMTLIB_PARSER_NEED_DATA although the page is over; status 6 marks the
// difference, and a further FmtLibPdfParserGetImage gives -2.
int ims_trailer(FMTLIBPdfParserParam* p, int32_t count) {
    if (int64_t(count) != int64_t(p->objects) + 1) {
        FmtLibPdfTrace("FmtLibPdfParserImsGetTrailer() NumObjects = %d ImageCntNum = %d.\n", count,
                       p->objects);
        return -9;
    }
    p->status = 6;
    return FMTLIB_PARSER_NEED_DATA;
}

bool is_object_type(int32_t type) {
    return type == 1 || type == 2 || type == 3 || type == 6;
}

int ims_next_piece(FMTLIBPdfParserParam* p, const uint8_t** data, int32_t* size) {
    switch (p->status) {
    case 2:
    case 5: {
        // The start of the record is kept because get4 moves pos past the type word, while the
        // sizes below and the copy to tmpbuf include that word.
        const int32_t at = p->pos;
        int32_t type = 0;
        int r = get4(p->data, p->size, &p->pos, &type);
        if (r < 0) {
            return r;
        }
        const int64_t left = int64_t(p->size) - at;
        // A whole record is 68 bytes: the type word and sixteen words after it.
        if (is_object_type(type) && left >= kFmtLibPdfImsRecord) {
            r = ims_record(p, type, p->data, p->size, &p->pos);
            if (r < 0) {
                return r;
            }
            p->status = 3;
            return FMTLIB_PARSER_IMAGE;
        }
        // A page end is two words, the marker and the object count.
        if (uint32_t(type) == RST_IMS_PAGE_END && left >= 8) {
            int32_t count = 0;
            r = get4(p->data, p->size, &p->pos, &count);
            return r < 0 ? r : ims_trailer(p, count);
        }
        // Reaching this point means that fewer than 68 bytes of an object, or fewer than 8 of a
        // page end, are left, so they fit in tmpbuf. Moving pos to the chunk's end makes further
        // calls ask for data until FmtLibPdfParserSetData supplies it.
        if (is_object_type(type) || uint32_t(type) == RST_IMS_PAGE_END) {
            // Completed from the next chunk.
            p->tmp_fill = int32_t(left);
            std::memcpy(p->tmpbuf, p->data + at, size_t(left));
            p->tmp_pos = 0;
            p->pos = p->size;
            p->status = 7;
            return FMTLIB_PARSER_NEED_DATA;
        }
        FmtLibPdfTrace("FmtLibPdfParserImsGetParam() Object_type = %d.\n", type);
        return -8;
    }
    case 4: {
        const int64_t remaining = int64_t(p->image.length) - p->handed;
        const int32_t rest = p->size - p->pos;
        *data = p->data + p->pos;
        // With a length of 10 and 8 bytes in the chunk, all 8 go out as a plain piece. The next
        // chunk then gives a last piece of 2 bytes and skips 2 of padding. When the remainder
        // exactly fills the chunk, it already counts as the last piece.
        if (remaining > rest) {
            *size = rest;
            p->handed += rest;
            p->pos = p->size;
            return FMTLIB_PARSER_PIECE;
        }
        *size = int32_t(remaining);
        p->handed += remaining;
        // The padding to a multiple of four ends at the chunk's end at most.
        const int64_t padded = int64_t(p->pos) + remaining + ((4 - p->image.length % 4) % 4);
        // The outer % 4 keeps a length that is already a multiple of four from gaining four bytes:
        // length 8 adds 0, length 5 adds 3.
        p->pos = padded >= p->size ? p->size : int32_t(padded);
        p->status = 5;
        return FMTLIB_PARSER_LAST_PIECE;
    }
    case 7: {
        int32_t off = 0;
        int32_t type = 0;
        int r = get4(p->tmpbuf, p->tmp_fill, &off, &type);
        if (r < 0) {
            return r;
        }
        if (is_object_type(type)) {
            // The new chunk must hold the entire missing part, since a record is completed from
            // one further chunk at most. With 20 bytes saved, 48 are needed, and a shorter chunk
            // gives -3.
            const int32_t need = kFmtLibPdfImsRecord - p->tmp_fill;
            if (p->size - p->pos < need) {
                FmtLibPdfTrace("FmtLibPdfParserImsGetParamTmpbuf() inbuf.fill < need_size!\n");
                FmtLibPdfTrace("FmtLibPdfParserImsGetParamTmpbuf() inbuf.fill = %d.\n",
                               p->size - p->pos);
                FmtLibPdfTrace("FmtLibPdfParserImsGetParamTmpbuf() need_size = %d.\n", need);
                return -3;
            }
            std::memcpy(p->tmpbuf + p->tmp_fill, p->data + p->pos, size_t(need));
            p->pos += need;
            // off is already 4 after the type word, so the sixteen words are read from the joined
            // record. tmpbuf is emptied before the result is examined, so it is reset on failure
            // too.
            r = ims_record(p, type, p->tmpbuf, kFmtLibPdfImsRecord, &off);
            std::memset(p->tmpbuf, 0, kFmtLibPdfImsRecord);
            p->tmp_fill = 0;
            p->tmp_pos = 0;
            if (r < 0) {
                return r;
            }
            p->status = 3;
            return FMTLIB_PARSER_IMAGE;
        }
        if (uint32_t(type) == RST_IMS_PAGE_END) {
            int32_t count = 0;
            if (p->tmp_fill >= 8) {
                r = get4(p->tmpbuf, p->tmp_fill, &off, &count);
            } else {
                // When just the marker was saved, tmp_fill is 4 and the count is the first word of
                // the new chunk; reading through pos also consumes it.
                r = get4(p->data, p->size, &p->pos, &count);
            }
            p->tmp_fill = 0;
            return r < 0 ? r : ims_trailer(p, count);
        }
        FmtLibPdfTrace("FmtLibPdfParserImsGetParamTmpbuf() Object_type = %d.\n", type);
        return -8;
    }
    default:
        FmtLibPdfTrace("FmtLibPdfParserGetImageIms() Status error(status = %d).\n", p->status);
        return -2;
    }
}

const FMTLIBPdfParserOps kIms = {ims_set_up, ims_first_data, ims_next_piece};

} // namespace

// The structure is cleared without looking at its old contents, so it may be uninitialised.
// Calling this again before FmtLibPdfParserEnd would lose the earlier tmpbuf.
int FmtLibPdfParserInit(FMTLIBPdfParserParam* p) {
    if (!p) {
        FmtLibPdfTrace("FmtLibPdfParserInit() Data error(pparam).\n");
        return -3;
    }
    std::memset(p, 0, sizeof *p);
    p->tmpbuf = static_cast<uint8_t*>(std::calloc(1, kFmtLibPdfImsRecord));
    if (!p->tmpbuf) {
        FmtLibPdfTrace("FmtLibPdfParserInit() malloc() error(tmpbuf.buf).\n");
        return -1;
    }
    // Set last: if the allocation failed, the limit stays 0 and FmtLibPdfParserSetData refuses
    // every size.
    p->inbuf_size = kFmtLibPdfInbufSize;
    return 0;
}

int FmtLibPdfParserEnd(FMTLIBPdfParserParam* p) {
    if (!p) {
        FmtLibPdfTrace("FmtLibPdfParserEnd() Data error(pparam).\n");
        return -3;
    }
    std::free(p->tmpbuf);
    // Clearing the pointer makes a repeated call harmless, as freeing null does nothing.
    p->tmpbuf = nullptr;
    return 0;
}

// Readies the parser for another page without a new allocation: everything returns to its initial
// state except tmpbuf, which is carried across the clearing and zeroed. It also brings status back
// to 0, which FmtLibPdfParserSetParam requires.
int FmtLibPdfParserInitParam(FMTLIBPdfParserParam* p) {
    if (!p) {
        FmtLibPdfTrace("FmtLibPdfParserInitParam() Data error(pparam).\n");
        return -3;
    }
    uint8_t* tmp = p->tmpbuf;
    std::memset(p, 0, sizeof *p);
    p->tmpbuf = tmp;
    if (tmp) {
        std::memset(tmp, 0, kFmtLibPdfImsRecord);
    }
    p->inbuf_size = kFmtLibPdfInbufSize;
    return 0;
}

int FmtLibPdfParserGetInbufSize(FMTLIBPdfParserParam* p, int32_t* size) {
    if (!p || !size) {
        FmtLibPdfTrace("FmtLibPdfParserGetInbufSize() Data error(pparam, size).\n");
        return -3;
    }
    *size = p->inbuf_size;
    return 0;
}

int FmtLibPdfParserSetParam(FMTLIBPdfParserParam* p, const FMTLIBPdfInputParam* in) {
    if (!p || !in) {
        FmtLibPdfTrace("FmtLibPdfParserSetParam() Data error(pparam, inparam).\n");
        return -3;
    }
    // Parameters can be set once per page; changing them midway would swap the operations under a
    // running state.
    if (p->status != 0) {
        FmtLibPdfTrace("FmtLibPdfParserSetParam() Status error(status = %d).\n", p->status);
        return -2;
    }
    if (in->data_type == 0) {
        p->ops = &kOneLayer;
    } else if (in->data_type == 1) {
        p->ops = &kIms;
    } else {
        FmtLibPdfTrace("FmtLibPdfParserSetParam() Data type error(type = %d).\n", in->data_type);
        return -3;
    }
    return p->ops->set_up(p, in);
}

int FmtLibPdfParserSetData(FMTLIBPdfParserParam* p, const uint8_t* data, int32_t size) {
    if (!p) {
        FmtLibPdfTrace("FmtLibPdfParserSetData() Data error(pparam).\n");
        return -3;
    }
    if (p->status == 0 || !p->ops) {
        FmtLibPdfTrace("FmtLibPdfParserSetData() Status error(status = %d).\n", p->status);
        return -2;
    }
    // An empty chunk is an error, not an end-of-data signal, and a chunk may not exceed what
    // FmtLibPdfParserGetInbufSize reports.
    if (!data || size < 1 || size > p->inbuf_size) {
        FmtLibPdfTrace("FmtLibPdfParserSetData() Data error(size = %d).\n", size);
        FmtLibPdfTrace("FmtLibPdfParserSetData() Data error(inbuf_size = %d).\n", p->inbuf_size);
        return -3;
    }
    // Only the pointer is kept, so the chunk must stay valid while it is parsed and while its
    // pieces are in use. Unread bytes of the previous chunk are dropped, so call this after
    // FMTLIB_PARSER_NEED_DATA.
    p->data = data;
    p->size = size;
    p->pos = 0;
    return p->ops->first_data(p);
}

int FmtLibPdfParserGetImage(FMTLIBPdfParserParam* p, FMTLIBPdfImageParam* image,
                            const uint8_t** data, int32_t* size) {
    if (!p || !image) {
        FmtLibPdfTrace("FmtLibPdfParserGetImage() Data error(pparam, pimage).\n");
        return -3;
    }
    if (!data || !size) {
        FmtLibPdfTrace("FmtLibPdfParserGetImage() Data error(data, size).\n");
        return -3;
    }
    if (p->status == 0 || p->status == 6 || !p->ops) {
        FmtLibPdfTrace("FmtLibPdfParserGetImage() Status error(status = %d).\n", p->status);
        return -2;
    }
    // Checked before the operations run, so they start with at least one unread byte. It also
    // covers a call made before the first chunk, when pos and size are both 0.
    if (p->pos >= p->size) {
        return FMTLIB_PARSER_NEED_DATA;
    }
    int r = p->ops->next_piece(p, data, size);
    // Both input kinds signal a ready description through status 3. Copying it and moving to 4
    // here ensures it is delivered once, with the coded bytes following on later calls. *image is
    // written in this case alone.
    if (r >= 0 && p->status == 3) {
        *image = p->image;
        p->status = 4;
    }
    return r;
}

// For a single image the values are available after FmtLibPdfParserSetParam. For an IMS stream
// they are zeros until the first chunk's header has been accepted, although the call succeeds.
int FmtLibPdfParserGetPageParam(FMTLIBPdfParserParam* p, int32_t size[2], int32_t res[2]) {
    if (!p || !size || !res) {
        FmtLibPdfTrace(
            "FmtLibPdfParserGetPageParam() Data error(pparam, media_size, rotate, res).\n");
        return -3;
    }
    if (p->status == 0) {
        FmtLibPdfTrace("FmtLibPdfParserGetPageParam() Status error(status = %d).\n", p->status);
        return -2;
    }
    size[0] = p->width;
    size[1] = p->height;
    res[0] = p->res_x;
    res[1] = p->res_y;
    return 0;
}
