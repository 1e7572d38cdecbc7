// What the maker writes for each page: an image XObject per coded image, the
// content stream that places them, and the page object.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "imaging/pdf/formatlib/fmtlib_pdf_maker.h"
#include "imaging/pdf/formatlib/fmtlib_pdf_trace.h"
#include "imaging/pdf/pdf_text.h"

namespace {

// Writes the objects of one PDF page into the caller's buffer: image XObjects, the content stream
// that draws them, and the page dictionary. An image goes through header, data and trailer calls,
// which move m->image.status through 1, 2 and 3 and refuse a call out of step with -2. The header
// records the image in param_tbl; the content step and then the page step walk that table, so they
// follow the images in that order. When room runs short these two return 5, keep their place in
// m->resume and continue from it on the next call. FmtLibPdfMakerPageParam has to empty the table
// before another page's images are recorded.
double clamp01(double v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

// Kind 2 is an explicit mask. It takes a slot in the image table but is skipped when the page is
// drawn and when its resources are listed, because the masked image reaches it through its own
// /Mask entry.
bool is_mask(uint8_t kind) {
    return kind == 2;
}

// The /Length an image object announces for `declared` bytes of data.
int64_t announced_length(const FMTLIBPdfMakerParam* m, int64_t declared, bool hex) {
    // Hex data takes two digits a byte plus the closing ">", so 100 bytes announce 201. The
    // trailer works out the same figure again to compare it with what was written, so the two uses
    // must keep to one formula. With encryption on, the length is that of the encrypted stream,
    // computed from the plain one.
    const int64_t plain = hex ? 2 * declared + 1 : declared;
    return m->encrypt_on ? FmtLibPdfEncStreamLength(m->aes, plain) : plain;
}

// The declaration stands apart from the definition because GCC does not accept the attribute on a
// function definition. It has the compiler check the arguments against the format: the format is
// parameter 4 and its values start at 5.
int put_stream_text(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, int32_t objno, const char* format,
                    ...) __attribute__((format(printf, 4, 5)));
int put_stream_text(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, int32_t objno, const char* format,
                    ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(m->line, sizeof m->line, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs, so a result equal to the buffer size
    // already means the last character was cut off. A cut operator would corrupt the content
    // stream, hence the refusal with -4 before anything is written.
    if (n < 0 || size_t(n) >= sizeof m->line) {
        return -4;
    }
    return FmtLibPdfMakerPutWordMain(m, pbuf, m->line, objno, 3, 1, 1) < 0 ? -4 : 0;
}

// A line of the content stream whose numbers the caller has put into `t`.
int put_stream_line(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, int32_t objno,
                    const RstPDFText& t) {
    // The finished line goes through "%s" so that a percent sign in it could not be taken for a
    // conversion.
    return put_stream_text(m, pbuf, objno, "%s", t.str().c_str());
}

// "/CalRGB << /WhitePoint [ x y z ] >>" and the like, four decimals each.
void white_point(char* out, size_t out_size, const char* space, const double xyz[3]) {
    RstPDFText t;
    t.add(space).add(" << /WhitePoint [ ");
    for (int i = 0; i < 3; ++i) {
        t.fixed(xyz[i], 0, 4).add(' ');
    }
    t.add("] >>\n");
    std::snprintf(out, out_size, "%s", t.str().c_str());
}

// The end of a stream object: encryption closed, its length, and (when
// `length_object`) the separate object that holds it.
int close_stream(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, int32_t objno, int64_t start,
                 bool length_object, int64_t* length) {
    // This closing call comes before the length is taken, because what it still writes belongs to
    // the stream and has to be counted in /Length.
    int r = FmtLibPdfMakerPutDataMain(m, pbuf, nullptr, 0, objno, 3, 0, 1);
    if (r < 0) {
        return r;
    }
    *length = m->position - start;
    // The line break before "endstream" is not part of the data, which is why the position was
    // read before this text is written.
    r = FmtLibPdfMakerPutText(m, pbuf, "\nendstream\nendobj\n");
    if (r == 0 && length_object) {
        // The dictionary has already promised this object as last_obj + 1. The promise holds as
        // long as no other object is opened between the stream's dictionary and this point.
        int32_t n = FmtLibPdfMakerOpenObject(m, pbuf, 0, false);
        r = n < 0 ? int(n) : FmtLibPdfMakerPutText(m, pbuf, "%lld\nendobj\n", (long long)*length);
    }
    return r;
}

} // namespace

// Turns a three-byte colour into red, green and blue between 0 and 1. Code 33 is read as RGB bytes
// and 39 as luma with two chroma bytes centred on 128; another code gives -3 and leaves the
// outputs unset.
int FmtLibPdfMakerAbcToDoubleRgb(double* r, double* g, double* b, const uint8_t color[3],
                                 int color_space) {
    if (color_space == 33) {
        *r = color[0] / 255.0;
        *g = color[1] / 255.0;
        *b = color[2] / 255.0;
    } else if (color_space == 39) {
        // Rounded coefficients can land just outside the range, hence the clamping below. The
        // bytes 76, 85, 255 give red 0.996, green 0.0004 and blue -0.0008, which becomes 0.
        const double Y = color[0], Cb = color[1] - 128.0, Cr = color[2] - 128.0;
        *r = (Y + 1.402 * Cr) / 255;
        *g = (Y - 0.34414 * Cb - 0.71414 * Cr) / 255;
        *b = (Y + 1.772 * Cb) / 255;
    } else {
        FmtLibPdfTrace("FmtLibPdfMakerAbcToDoubleRgb() Unknown Color Space(cs = %d).\n",
                       color_space);
        return -3;
    }
    *r = clamp01(*r);
    *g = clamp01(*g);
    *b = clamp01(*b);
    return 0;
}

int FmtLibPdfMakerProcessWhitePoint(char* out, size_t out_size, const uint8_t white[3],
                                    int color_space) {
    if (color_space == 18) {
        const double rgb[3] = {double(white[2]), double(white[2]), double(white[2])};
        white_point(out, out_size, "/CalGray", rgb);
        return 0;
    }
    double rgb[3];
    if (color_space == 33) {
        for (int i = 0; i < 3; ++i) {
            rgb[i] = white[i];
        }
    } else if (color_space == 39) {
        FmtLibPdfMakerAbcToDoubleRgb(&rgb[0], &rgb[1], &rgb[2], white, 39);
        for (double& v : rgb) {
            // Adding 0.5 before the cast rounds to the nearest byte value instead of cutting down:
            // 0.9963 * 255 + 0.5 is 254.56 and gives 254.
            int byte = int(v * 255 + 0.5);
            v = byte < 0 ? 0 : byte > 255 ? 255 : byte;
        }
    } else {
        FmtLibPdfTrace("FmtLibPdfMakerProcessWhitePoint() Unknown Color Space(cs = %d).\n",
                       color_space);
        return -3;
    }
    white_point(out, out_size, "/CalRGB", rgb);
    return 0;
}

// Clears what belongs to a single page: rotation, object numbers, stream figures, procset bits and
// the image state. Media size and offsets are not touched and stay in force until
// FmtLibPdfMakerSetPageParam replaces them, while the rotation drops back to 0.
int FmtLibPdfMakerPageParam(FMTLIBPdfMakerParam* m) {
    if (!m) {
        FmtLibPdfTrace("FmtLibPdfMakerPageParam() Data error(pparam).\n");
        return -3;
    }
    m->page.rotate = 0;
    m->page.contents_objno = 0;
    m->page.stream_start = 0;
    m->page.stream_length = 0;
    m->page.outer_q = false;
    m->page.procset = 0;
    m->page.page_objno = 0;
    // The table is reached through a pointer inside the struct that is about to be reset, so the
    // pointer is saved and put back. Without that the table would be lost. It must hold
    // kFmtLibPdfMaxImages entries, since that many are cleared.
    FMTLIBPdfImageEntry* tbl = m->image.param_tbl;
    m->image = {};
    m->image.param_tbl = tbl;
    std::memset(tbl, 0, kFmtLibPdfMaxImages * sizeof(FMTLIBPdfImageEntry));
    return 0;
}

// Takes the page's rotation, media size and offsets, the lengths in 1/2540 inch. The rotation is
// checked before the first assignment, so a refused call leaves the previous values in place.
// Because FmtLibPdfMakerPageParam resets the rotation, this call has to come after it.
int FmtLibPdfMakerSetPageParam(FMTLIBPdfMakerParam* m, const FMTLIBPdfPageParam* in) {
    if (!m || !in) {
        FmtLibPdfTrace("FmtLibPdfMakerSetPageParam() Data error(pparam, inparam).\n");
        return -3;
    }
    if (in->rotate != 0 && in->rotate != 90 && in->rotate != 180 && in->rotate != 270) {
        FmtLibPdfTrace("FmtLibPdfMakerSetPageParam() Rotate error(rotate = %d).\n", in->rotate);
        return -3;
    }
    m->page.rotate = in->rotate;
    m->page.media_width = in->media_width;
    m->page.media_height = in->media_height;
    m->page.offset_x = in->offset_x;
    m->page.offset_y = in->offset_y;
    return 0;
}

// Starts an image: checks its parameters, opens the object, writes the dictionary up to "stream"
// and records the image for the page steps. The data and trailer calls must follow before another
// image can start. The checks precede the opening of the object, so refused parameters leave no
// half-written object behind.
int FmtLibPdfMakerImageHeader(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf,
                              const FMTLIBPdfImageParam* im) {
    if (!m || !pbuf || !im) {
        FmtLibPdfTrace("FmtLibPdfMakerImageHeader() Data error(pparam, pbuf).\n");
        return -3;
    }
    if (m->image.status != 0 && m->image.status != 3) {
        FmtLibPdfTrace("FmtLibPdfMakerImageHeader() Sequence(Image status = %d).\n",
                       m->image.status);
        return -2;
    }
    m->image.status = 1;
    // A kind 6 image is taken through the same calls but writes nothing and gets no table entry.
    // The flag tells the data and trailer steps to skip their work while the status still
    // advances.
    if (im->kind == 6) {
        m->image.current_thumbnail = true;
        return 0;
    }
    m->image.current_thumbnail = false;
    if (m->image.num >= kFmtLibPdfMaxImages) {
        FmtLibPdfTrace("FmtLibPdfMakerImageHeader() Image num error(image_num = %d).\n",
                       m->image.num + 1);
        FmtLibPdfTrace("FmtLibPdfMakerImageHeader() Image num error(max_num = %d).\n",
                       kFmtLibPdfMaxImages);
        return -4;
    }
    // One mask at a time can wait for its image. A second one arriving before a kind 1 image has
    // claimed the first is refused, as the first would lose its link.
    if (im->kind == 2 && m->image.pending_mask) {
        FmtLibPdfTrace("FmtLibPdfMakerImageHeader() Image Mask Sequence Error.\n");
        return -4;
    }
    const int cs = im->color_space;
    if (cs != 1 && cs != 18 && cs != 33 && cs != 39) {
        FmtLibPdfTrace("FmtLibPdfMakerImageHeader() Data error(color space = %d).\n", cs);
        return -3;
    }
    const int cp = im->compression;
    if (cp != 32 && cp != 16 && cp != 17 && cp != 1) {
        FmtLibPdfTrace("FmtLibPdfMakerImageHeader() Data error(compression = %d).\n", cp);
        return -3;
    }
    int32_t objno = FmtLibPdfMakerOpenObject(m, pbuf, 0, true);
    int r = objno < 0
                ? int(objno)
                : FmtLibPdfMakerPutText(m, pbuf,
                                        "/Type /XObject\n/Subtype /Image\n/Width %d\n/Height %d\n"
                                        "/BitsPerComponent %d\n",
                                        im->width, im->height, im->bits);
    // A kind 1 image claims the waiting mask, and the number is cleared so that the next image
    // does not get the same mask. The mask therefore has to be written before the image it belongs
    // to.
    if (r == 0 && m->image.pending_mask && im->kind == 1) {
        r = FmtLibPdfMakerPutText(m, pbuf, "/Mask %d 0 R\n", m->image.pending_mask);
        m->image.pending_mask = 0;
    }
    // PDF does not allow /ColorSpace in an image whose /ImageMask is true, so masks and kind 3
    // images skip the colour branch entirely.
    if (r == 0 && (im->kind == 2 || im->kind == 3)) {
        r = FmtLibPdfMakerPutText(m, pbuf, "/ImageMask true\n");
    } else if (r == 0) {
        r = FmtLibPdfMakerPutText(m, pbuf, "/ColorSpace %s\n",
                                  cs == 1 || cs == 18 ? "/DeviceGray" : "/DeviceRGB");
        const uint8_t* w = im->white;
        const bool white_point = (cs == 18 && w[0] != 255) ||
                                 (cs == 33 && w[0] != 255 && w[1] != 255 && w[2] != 255) ||
                                 (cs == 39 && w[0] != 255 && w[1] != 128 && w[2] != 128);
        if (r == 0 && white_point) {
            char line[128];
            FmtLibPdfMakerProcessWhitePoint(line, sizeof line, w, cs);
            r = FmtLibPdfMakerPutText(m, pbuf, "%s", line);
        }
    }
    if (r == 0) {
        // 32 is JPEG data. 16 and 17 are fax coding, with /K 0 for one-dimensional Group 3 and a
        // negative /K for Group 4; both need /Columns because the decoder would otherwise assume
        // 1728 pixels a row. What remains after the check above is 1, written as hex digits.
        switch (cp) {
        case 32:
            r = FmtLibPdfMakerPutText(m, pbuf, "/Filter /DCTDecode\n");
            break;
        case 16:
            r = FmtLibPdfMakerPutText(
                m, pbuf,
                "/Filter /CCITTFaxDecode /DecodeParms << /K 0 /Columns %d /EndOfLine true >>\n",
                im->width);
            break;
        case 17:
            r = FmtLibPdfMakerPutText(
                m, pbuf, "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns %d >>\n",
                im->width);
            break;
        default:
            r = FmtLibPdfMakerPutText(m, pbuf, "/Filter /ASCIIHexDecode\n");
            break;
        }
    }
    const bool hex = cp == 1;
    if (r == 0) {
        // With a known size the length goes straight into the dictionary. With 0 the size is known
        // only at the end, so the dictionary points to the next object number and the trailer
        // writes the length there.
        if (im->length > 0) {
            r = FmtLibPdfMakerPutText(m, pbuf, "/Length %lld\n",
                                      (long long)announced_length(m, im->length, hex));
        } else {
            r = FmtLibPdfMakerPutText(m, pbuf, "/Length %d 0 R\n", m->last_obj + 1);
        }
    }
    r = r < 0 ? r : FmtLibPdfMakerPutText(m, pbuf, ">>\nstream\n");
    if (r < 0) {
        return r;
    }
    // The entry is added once the whole header is written, so a failure above leaves no image in
    // the table that the page would then refer to.
    FMTLIBPdfImageEntry& e = m->image.param_tbl[m->image.num++];
    e.objno = objno;
    e.kind = uint8_t(im->kind);
    e.width = im->width;
    e.height = im->height;
    e.color_space = uint8_t(cs);
    std::memcpy(e.color, im->color, 3);
    e.x = im->x;
    e.y = im->y;
    e.w = im->place_width;
    e.h = im->place_height;
    if (im->kind == 2) {
        m->image.pending_mask = objno;
    }
    m->image.objno = objno;
    m->image.declared = im->length;
    // A nonzero value here is what lets FmtLibPdfMakerPageContent run. For an undeclared length it
    // stays 0 until the trailer has measured the stream.
    m->image.written = im->length;
    m->image.hex = hex;
    // Taken right after "stream" and its line break, so that position minus this start is exactly
    // the data length the trailer needs.
    m->image.stream_start = m->position;
    // Gathers what kinds of image the page uses: bit 1 for grey images and masks, bit 2 for
    // colour. A page with both ends up with 3, and the page object picks its /ProcSet from the
    // sum.
    m->page.procset |= im->kind == 1 && (cs == 33 || cs == 39) ? 2 : 1;
    return 0;
}

// Tells how many of `size` source bytes can be handed over now. With 1000 bytes free, encryption
// on and hex output, the answer is at most (1000 - 32) / 2 = 484. A thumbnail writes nothing, so
// its whole size fits.
int32_t FmtLibPdfMakerImageDataFits(const FMTLIBPdfMakerParam* m, const FMTLIBPdfBuf* pbuf,
                                    int32_t size) {
    int32_t room = FmtLibPdfMakerRoom(pbuf);
    if (m->image.current_thumbnail) {
        return size;
    }
    if (m->encrypt_on && m->aes) {
        room -= 32; // a vector and a block held back
    }
    if (m->image.hex) {
        room /= 2;
    }
    if (room < 0) {
        room = 0;
    }
    return size < room ? size : room;
}

// Adds data to the open image and can be called repeatedly. Even the first call moves the status
// to 2, which the trailer insists on. The piece should be sized with FmtLibPdfMakerImageDataFits
// beforehand, as this function does not ask for the room itself.
int FmtLibPdfMakerImageData(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, const uint8_t* data,
                            int32_t size) {
    if (!m || !pbuf) {
        FmtLibPdfTrace("FmtLibPdfMakerImageData() Data error(pparam, pbuf).\n");
        return -3;
    }
    if (m->image.status != 1 && m->image.status != 2) {
        FmtLibPdfTrace("FmtLibPdfMakerImageData() Sequence(Image status = %d).\n", m->image.status);
        return -2;
    }
    m->image.status = 2;
    if (m->image.current_thumbnail) {
        return 0;
    }
    if (!m->image.hex) {
        return FmtLibPdfMakerPutDataMain(m, pbuf, data, size, m->image.objno, 3, 1, 1);
    }
    // Two hexadecimal digits a byte.
    static const char kHex[] = "0123456789ABCDEF";
    uint8_t digits[2048];
    // Works in pieces of 1024 source bytes, which fill the 2048 digits exactly. A byte of 0xA7
    // becomes "A7", high half first.
    for (int32_t at = 0; at < size; at += int32_t(sizeof digits / 2)) {
        const int32_t n =
            size - at < int32_t(sizeof digits / 2) ? size - at : int32_t(sizeof digits / 2);
        for (int32_t i = 0; i < n; ++i) {
            digits[2 * i] = uint8_t(kHex[data[at + i] >> 4]);
            digits[2 * i + 1] = uint8_t(kHex[data[at + i] & 15]);
        }
        int r = FmtLibPdfMakerPutDataMain(m, pbuf, digits, 2 * n, m->image.objno, 3, 1, 1);
        if (r < 0) {
            return r;
        }
    }
    return 0;
}

// Ends the image and moves the status to 3, which allows a further image or the page's content.
// The forms of a signature appearance are closed here too.
int FmtLibPdfMakerImageTrailer(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf) {
    if (!m || !pbuf) {
        FmtLibPdfTrace("FmtLibPdfMakerImageTrailer() Data error(pparam, pbuf).\n");
        return -3;
    }
    if (m->image.status != 2) {
        FmtLibPdfTrace("FmtLibPdfMakerImageTrailer() Sequence(Image status = %d).\n",
                       m->image.status);
        return -2;
    }
    m->image.status = 3;
    if (m->image.current_thumbnail) {
        m->image.current_thumbnail = false;
        return 0;
    }
    // ">" is the end mark of ASCIIHexDecode and accounts for the extra byte in announced_length.
    // It has to go in before the stream is closed.
    if (m->image.hex) {
        int r = FmtLibPdfMakerPutWordMain(m, pbuf, ">", m->image.objno, 3, 1, 1);
        if (r < 0) {
            return r;
        }
    }
    int64_t length = 0;
    int r = close_stream(m, pbuf, m->image.objno, m->image.stream_start, m->image.declared == 0,
                         &length);
    if (r < 0) {
        return r;
    }
    if (m->image.declared == 0) {
        m->image.written = length;
        return 0;
    }
    // The declared length is already in the output and cannot be corrected, so a caller that
    // delivered more or fewer bytes than promised gets -3 here. An image declared as 100 hex-coded
    // bytes without encryption must measure 201.
    const int64_t expected = announced_length(m, m->image.declared, m->image.hex);
    if (expected != length) {
        FmtLibPdfTrace("FmtLibPdfMakerImageTrailer() Data error(Image length = %lld).\n",
                       (long long)expected);
        FmtLibPdfTrace("FmtLibPdfMakerImageTrailer() Data error(Count length = %lld).\n",
                       (long long)length);
        return -3;
    }
    return 0;
}

// Writes the content stream that places the page's images, over several calls if need be.
// m->resume is -1 before the start, then the index of the next image to draw, and equals the image
// count when only the ending is left. The size and resolution must be the same on repeated calls,
// since positions are computed anew.
int FmtLibPdfMakerPageContent(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, int32_t width,
                              int32_t height, int32_t res_x, int32_t res_y) {
    (void)width;
    if (!m || !pbuf) {
        FmtLibPdfTrace("FmtLibPdfMakerPageContent() Data error(pparam, pbuf).\n");
        return -3;
    }
    if (m->image.status == 1 || m->image.status == 2) {
        FmtLibPdfTrace("FmtLibPdfMakerPageContent() Sequence(Image status = %d).\n",
                       m->image.status);
        return -2;
    }
    // Tested at the start only, because a resumed call has already passed it. The count is set
    // back to 0 at the end, so a second content stream needs new image data.
    if (m->image.written == 0 && m->resume < 0) {
        FmtLibPdfTrace(
            "FmtLibPdfMakerPageContent() Sequence(Need image data for ContentStreams).\n");
        return -2;
    }
    const double rx = res_x, ry = res_y;
    double page_h = 0;
    double y = 0;
    // Finds the shift that puts the image area at the top of the page, as PDF counts y from the
    // bottom. On media 29700 units high (841.89 points), an area of 3300 pixels at 300 dpi is 792
    // points high and moves up by 49.89. Without a media size the page is as high as the area, and
    // just the offset counts.
    if (m->page.media_height) {
        page_h = m->page.media_height * 72.0 / 2540;
        y = ((m->page.media_height - m->page.offset_y) / 2540.0 - height / ry) * 72;
    } else {
        page_h = height * 72.0 / ry;
        y = -m->page.offset_y * 72.0 / 2540;
    }
    // The page object limits its height to between 3 and 14400 points, and the shift follows so
    // that the top edges still meet. A height of 1 point becomes 3 there, so y grows by 2. Both
    // places must use the same limits.
    if (page_h < 3) {
        y += 3 - page_h;
    } else if (page_h > 14400) {
        y += 14400 - page_h;
    }
    const int32_t objno = m->page.contents_objno;
    int r = 0;
    if (m->resume < 0) {
        // Asked before the object is opened, so an answer of 5 leaves nothing written and the next
        // call can start over.
        if (FmtLibPdfMakerRoom(pbuf) < kFmtLibPdfHeadroom) {
            return 5;
        }
        int32_t n = FmtLibPdfMakerOpenObject(m, pbuf, 0, true);
        if (n < 0) {
            return int(n);
        }
        m->page.contents_objno = n;
        r = FmtLibPdfMakerPutText(m, pbuf, "/Length %d 0 R\n>>\nstream\n", m->last_obj + 1);
        if (r < 0) {
            return r;
        }
        m->page.stream_start = m->position;
        const double x = m->page.offset_x * 72.0 / 2540;
        // The shift encloses the images in a saved graphics state. outer_q remembers across calls
        // that the closing "Q" is still owed.
        if (x != 0 || y != 0) {
            RstPDFText t;
            t.add("q\n1.00 0 0 1.00 ").fixed(x, 0, 2).add(' ').fixed(y, 0, 2).add(" cm\n");
            r = put_stream_line(m, pbuf, n, t);
            if (r < 0) {
                return r;
            }
            m->page.outer_q = true;
        }
        m->resume = 0;
    }
    const int32_t cobj = m->page.contents_objno;
    (void)objno;
    for (int32_t i = m->resume; i < m->image.num; ++i) {
        const FMTLIBPdfImageEntry& e = m->image.param_tbl[i];
        if (is_mask(e.kind)) {
            continue;
        }
        // The index is stored before leaving, and an image's operators are written within one
        // call, so the resumed loop neither repeats nor splits an image.
        if (FmtLibPdfMakerRoom(pbuf) < kFmtLibPdfHeadroom) {
            m->resume = i;
            return 5;
        }
        r = put_stream_text(m, pbuf, cobj, "q\n");
        // A kind 3 image is a stencil painted in the current fill colour, so the colour is set
        // first. It sits inside the image's own q and Q and does not carry over to the next one.
        if (r == 0 && e.kind == 3) {
            RstPDFText t;
            if (e.color_space == 33 || e.color_space == 39) {
                double cr, cg, cb;
                FmtLibPdfMakerAbcToDoubleRgb(&cr, &cg, &cb, e.color, e.color_space);
                t.fixed(cr, 0, 4).add(' ').fixed(cg, 0, 4).add(' ').fixed(cb, 0, 4).add(" rg\n");
            } else {
                // Grey codes (and the black-and-white one) fill by the grey rule.
                t.fixed(e.color[0] / 255.0, 0, 4).add(" g\n");
            }
            r = put_stream_line(m, pbuf, cobj, t);
        }
        if (r == 0) {
            RstPDFText t;
            // Pixels become points, and y is turned over because the entry counts from the top. At
            // 300 dpi on a 3300-pixel page, an image at y 300 with height 600 sits at (3300 - 300
            // - 600) * 72 / 300 = 576 points.
            t.fixed(e.w * 72.0 / rx, 0, 2).add(" 0 0 ").fixed(e.h * 72.0 / ry, 0, 2).add(' ');
            t.fixed(e.x * 72.0 / rx, 0, 2).add(' ');
            t.fixed((double(height) - e.y - e.h) * 72 / ry, 0, 2).add(" cm\n");
            r = put_stream_line(m, pbuf, cobj, t);
        }
        r = r < 0 ? r : put_stream_text(m, pbuf, cobj, "/Im%d Do\nQ\n", e.objno);
        if (r < 0) {
            return r;
        }
    }
    // Marks the images as done. If the room is short for the ending, the next call passes over the
    // loop and comes straight back here.
    m->resume = m->image.num;
    if (FmtLibPdfMakerRoom(pbuf) < kFmtLibPdfHeadroom) {
        return 5;
    }
    if (m->page.outer_q) {
        r = put_stream_text(m, pbuf, cobj, "Q\n");
        if (r < 0) {
            return r;
        }
        m->page.outer_q = false;
    }
    int64_t length = 0;
    r = close_stream(m, pbuf, cobj, m->page.stream_start, true, &length);
    if (r < 0) {
        return r;
    }
    m->page.stream_length = length;
    m->image.written = 0;
    m->resume = -1;
    return 0;
}

// Writes the page dictionary, using m->resume in the same way as the content step, which must have
// completed first. On success the page's number goes into page_objno_tbl and page_num goes up.
int FmtLibPdfMakerPagePage(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, int32_t width,
                           int32_t height, int32_t res_x, int32_t res_y) {
    if (!m || !pbuf) {
        FmtLibPdfTrace("FmtLibPdfMakerPagePage() Data error(pparam, pbuf).\n");
        return -3;
    }
    if (m->image.status == 1 || m->image.status == 2) {
        FmtLibPdfTrace("FmtLibPdfMakerPagePage() Sequence(Image status = %d).\n", m->image.status);
        return -2;
    }
    if (m->page.contents_objno == 0) {
        FmtLibPdfTrace("FmtLibPdfMakerPagePage() Sequence(Need ContentStreams for PageObject).\n");
        return -2;
    }
    int r = 0;
    if (m->resume < 0) {
        if (m->page_num >= m->max_pages) {
            FmtLibPdfTrace("FmtLibPdfMakerPagePage() Page error(page = %d).\n", m->page_num + 1);
            FmtLibPdfTrace("FmtLibPdfMakerPagePage() Page error(max_page = %d).\n", m->max_pages);
            return -4;
        }
        if (FmtLibPdfMakerRoom(pbuf) < kFmtLibPdfHeadroom) {
            return 5;
        }
        // The media size wins when it is set; otherwise the pixel size and resolution decide. A
        // width of 21000 units gives 595.28 points, and so do about 2480 pixels at 300 dpi.
        double w = m->page.media_width ? m->page.media_width * 72.0 / 2540 : width * 72.0 / res_x;
        double h =
            m->page.media_height ? m->page.media_height * 72.0 / 2540 : height * 72.0 / res_y;
        w = w < 3 ? 3 : w > 14400 ? 14400 : w;
        h = h < 3 ? 3 : h > 14400 ? 14400 : h;
        int32_t n = FmtLibPdfMakerOpenObject(m, pbuf, 0, true);
        if (n < 0) {
            return int(n);
        }
        m->page.page_objno = n;
        RstPDFText box;
        box.add("/Type /Page\n/MediaBox [ 0.00 0.00 ").fixed(w, 0, 2).add(' ').fixed(h, 0, 2);
        box.add(" ]\n");
        r = FmtLibPdfMakerPutText(m, pbuf, "%s", box.str().c_str());
        // pageNum counts from 1 while page_num is the number of finished pages, so the first page
        // matches at 1 == 0 + 1. Object 5 is the widget's array, written later under that fixed
        // number. The rotation and the limited size are kept for placing the signature field,
        // which therefore has to come after this page.
        if (r == 0 && m->sign_on && m->sig.pageNum == m->page_num + 1) {
            r = FmtLibPdfMakerPutText(m, pbuf, "/Annots %d 0 R\n", 5);
            m->sig.rotate = m->page.rotate;
            m->sig.media_w = w;
            m->sig.media_h = h;
        }
        const char* procset = m->page.procset == 1   ? "/ProcSet [ /PDF /ImageB ]\n"
                              : m->page.procset == 2 ? "/ProcSet [ /PDF /ImageC ]\n"
                                                     : "/ProcSet [ /PDF /ImageB /ImageC ]\n";
        r = r < 0 ? r
                  : FmtLibPdfMakerPutText(
                        m, pbuf,
                        "/Contents %d 0 R\n/Parent %d 0 R\n/Rotate %d\n/Resources <<\n%s"
                        "/XObject <<\n",
                        m->page.contents_objno, 3, m->page.rotate, procset);
        if (r < 0) {
            return r;
        }
        m->resume = 0;
    }
    for (int32_t i = m->resume; i < m->image.num; ++i) {
        const FMTLIBPdfImageEntry& e = m->image.param_tbl[i];
        if (is_mask(e.kind)) {
            continue;
        }
        if (FmtLibPdfMakerRoom(pbuf) < kFmtLibPdfHeadroom) {
            m->resume = i;
            return 5;
        }
        // The name is built from the object number exactly as in the content stream's "Do" line.
        // The two must agree, or the viewer would not find the image.
        if (FmtLibPdfMakerPutText(m, pbuf, "/Im%d %d 0 R\n", e.objno, e.objno) < 0) {
            return -4;
        }
    }
    m->resume = m->image.num;
    if (FmtLibPdfMakerRoom(pbuf) < kFmtLibPdfHeadroom) {
        return 5;
    }
    // The three ">>" close /XObject, /Resources and the page dictionary, in that order.
    r = FmtLibPdfMakerPutText(m, pbuf, ">>\n>>\n>>\nendobj\n");
    if (r < 0) {
        return r;
    }
    m->page_objno_tbl[m->page_num++] = m->page.page_objno;
    // With the number cleared, another page object is refused until a new content stream has been
    // written.
    m->page.contents_objno = 0;
    m->resume = -1;
    return 0;
}
