/*
 * Turns a stream dictionary's Filter entry into either a decoding layer on the stream's source or
 * a note of how its image data is coded. The ASCII, run-length, Flate and LZW filters wrap the
 * source that is on top at the call, so later reads pull bytes through them. The fax and JPEG
 * filters leave the source alone and fill one module-wide record. The set-up does not clear that
 * record, so the coding of an earlier stream stands until it is reset or overwritten.
 */
#include "imaging/pdfread/pdf_filters.h"

#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_object.h"
#include "imaging/pdfread/pdf_stream.h"

namespace {

PdfImageCodingRecord g_coding;

// Relies on pdf_fail not returning, since the kind test dereferences v. The value is not looked
// at: a zero or negative integer passes here.
void require_integer(const PdfObject* dict, const char* key) {
    const PdfObject* v = pdf_dict_get(dict, key);
    if (!v) {
        pdf_fail(PDF_E_MISSING);
    }
    if (v->kind != PDF_INTEGER) {
        pdf_fail(PDF_E_KIND);
    }
}

// DecodeParms: a dictionary, or the first element of an array.
const PdfObject* decode_parms(const PdfObject* dict) {
    const PdfObject* p = pdf_dict_get(dict, "DecodeParms");
    if (p && p->kind == PDF_ARRAY) {
        p = pdf_array_get(p, 0);
        if (!p || p->kind != PDF_DICTIONARY) {
            pdf_fail(PDF_E_KIND);
        }
    }
    if (p && p->kind != PDF_DICTIONARY) {
        // An entry that is itself null counts as absent, while any other wrong kind fails.
        if (p->kind == PDF_NULL) {
            return nullptr;
        }
        pdf_fail(PDF_E_KIND);
    }
    return p;
}

} // namespace

PdfImageCodingRecord& pdf_image_coding() {
    return g_coding;
}

void pdf_reset_image_coding() {
    g_coding = PdfImageCodingRecord{};
}

int pdf_filter_block_by_bytes(PdfSource* self, uint8_t* out, int n) {
    int i = 0;
    while (i < n) {
        const int c = self->read_byte(self);
        // A negative byte ends the block early, so a count below n, 0 included, tells the caller
        // that the source ran out.
        if (c < 0) {
            break;
        }
        out[i++] = uint8_t(c);
    }
    return i;
}

void pdf_set_up_filter(PdfStream* s, const PdfObject* dict) {
    const PdfObject* filter = pdf_dict_get(dict, "Filter");
    if (!filter) {
        return;
    }
    if (filter->kind == PDF_ARRAY) {
        // Neither a chain of filters nor an empty array is taken; one name in an array is handled
        // like the bare name.
        if (pdf_count(filter) != 1) {
            pdf_fail(PDF_E_UNSUPPORTED);
        }
        filter = pdf_array_get(filter, 0);
        if (!filter || filter->kind != PDF_NAME) {
            return;
        }
    } else if (filter->kind != PDF_NAME) {
        pdf_fail(PDF_E_UNSUPPORTED);
    }
    PdfSource* below = s->top;
    if (pdf_is_name(filter, "ASCIIHexDecode")) {
        pdf_stream_stack(s, pdf_ascii_hex_filter(below));
    } else if (pdf_is_name(filter, "ASCII85Decode")) {
        pdf_stream_stack(s, pdf_ascii85_filter(below));
    } else if (pdf_is_name(filter, "RunLengthDecode")) {
        pdf_stream_stack(s, pdf_run_length_filter(below));
    } else if (pdf_is_name(filter, "FlateDecode") || pdf_is_name(filter, "LZWDecode")) {
        const PdfObject* parms = decode_parms(dict);
        // The predictor reads from the decoder and the decoder from `below`, so just the outermost
        // layer is stacked.
        PdfSource* f =
            pdf_is_name(filter, "FlateDecode") ? pdf_flate_filter(below) : pdf_lzw_filter(below);
        pdf_stream_stack(s, parms ? pdf_predictor_filter(f, parms) : f);
    } else if (pdf_is_name(filter, "DCTDecode")) {
        require_integer(dict, "Width");
        g_coding.kind = PDF_CODING_JPEG;
        g_coding.black_is_1 = -1;
    } else if (pdf_is_name(filter, "CCITTFaxDecode")) {
        require_integer(dict, "Width");
        require_integer(dict, "Height");
        const PdfObject* parms = decode_parms(dict);
        int k = 0;
        int black = -1;
        if (parms) {
            const PdfObject* kv = pdf_dict_get(parms, "K");
            if (kv && kv->kind == PDF_INTEGER) {
                k = kv->integer;
            }
            const PdfObject* b = pdf_dict_get(parms, "BlackIs1");
            if (b && b->kind == PDF_BOOLEAN) {
                black = b->integer;
            }
        }
        // A missing K counts as 0, giving MH; a negative K gives MMR, and a positive one is
        // refused before the record is touched.
        if (k > 0) {
            pdf_fail(PDF_E_UNSUPPORTED);
        }
        g_coding.kind = k < 0 ? PDF_CODING_MMR : PDF_CODING_MH;
        g_coding.black_is_1 = black;
    } else if (pdf_is_name(filter, "JBIG2Decode") || pdf_is_name(filter, "JPXDecode")) {
        // The sizes are tested first, so a dictionary without them fails for that reason and not
        // as unsupported.
        require_integer(dict, "Width");
        require_integer(dict, "Height");
        pdf_fail(PDF_E_UNSUPPORTED);
    }
}
