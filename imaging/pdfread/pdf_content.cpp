/*
 * Runs a page's content streams and turns the images they draw into nodes of the page's list,
 * refusing the painting it cannot express. interpret_stream pushes parsed operands on a stack, and
 * each operator's handler, found in kOperators, pops what it needs. The handlers share the stack
 * of graphics states, whose top supplies the matrix, colour and space that object_node writes.
 * pdf_device_set_up resets that stack and writes the header node, so it must come before a page's
 * contents. Failures travel as PdfFailure, and between BT and ET the ones not marked hard are
 * dropped.
 */
#include "imaging/pdfread/pdf_content.h"

#include <cmath>
#include <cstring>

#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_filters.h"
#include "imaging/pdfread/pdf_imt_nodes.h"
#include "imaging/pdfread/pdf_object.h"
#include "imaging/pdfread/pdf_parser.h"
#include "imaging/pdfread/pdf_pool.h"
#include "imaging/pdfread/pdf_stream.h"
#include "imaging/pdfread/pdf_xref.h"

namespace {

// g_level is the index of the current state and stays within 0 and kPdfStateDepth - 1; op_q and
// op_Q keep it there.
PdfGraphicsState g_states[kPdfStateDepth];
int g_level = 0;
// Set by BT and cleared by ET. While it is on, interpret_stream drops failures that are not hard.
bool g_tolerant = false;
// Set by BX and cleared by EX, and handed to the parser with every object it is asked for.
bool g_compatible = false;

PdfGraphicsState& state() {
    return g_states[g_level];
}

// A size in float that must land in 32 bits once truncated.
uint32_t truncated_size(double v) {
    // Written as a negated comparison so that NaN fails too. A box with its corners swapped gives
    // a negative size and ends here.
    if (!(v >= 0) || v >= 2147483647.0) {
        pdf_fail(PDF_E_RANGE);
    }
    return uint32_t(v);
}

// The bound is the largest float below 2^31, so the cast cannot overflow; NaN fails the negated
// test. The cast cuts toward zero: -3.7 becomes -3.
int32_t truncated_int(float v) {
    if (!(std::fabs(v) < 2147483520.0f)) {
        pdf_fail(PDF_E_RANGE);
    }
    return int32_t(v);
}

// Clamps to 0..1 and rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128.
uint8_t unit_byte(float v) {
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    return uint8_t(int(v * 255 + 0.5f));
}

float pop_number() {
    PdfObject* o = pdf_pop_operand();
    if (!pdf_is_number(o)) {
        pdf_fail(PDF_E_KIND);
    }
    return pdf_number(o);
}

// The last operand is on top of the stack, so out is filled from its end and keeps the written
// order: for "1 0 0 1 5 7 cm", out[4] is 5 and out[5] is 7.
void pop_numbers(int n, float* out) {
    for (int i = n - 1; i >= 0; --i) {
        out[i] = pop_number();
    }
}

PdfObject* pop_kind(int kind) {
    PdfObject* o = pdf_pop_operand();
    if (o->kind != kind) {
        pdf_fail(PDF_E_KIND);
    }
    return o;
}

void pop_integer() {
    pop_kind(PDF_INTEGER);
}

PdfObject* pop_name() {
    return pop_kind(PDF_NAME);
}

// This failure is not hard, so inside a text object the refused operator is skipped instead of
// ending the page.
[[noreturn]] void refuse() {
    pdf_fail(PDF_E_UNSUPPORTED);
}

// Fill colour operands of sc, scn and SC: every operand on the stack.
// Clamped as g and rg are.
void fill_color(bool pattern_allowed, bool set) {
    // The count is taken before the loop, since each pop shrinks the stack.
    const size_t n = pdf_operand_count();
    float v[8] = {};
    bool pattern = false;
    size_t numbers = 0;
    for (size_t i = 0; i < n; ++i) {
        PdfObject* o = pdf_pop_operand();
        if (pdf_is_number(o)) {
            // Numbers past the eighth are counted but not stored; the count then matches neither 1
            // nor 3 and fails below.
            if (numbers < 8) {
                v[numbers] = pdf_number(o);
            }
            ++numbers;
        } else if (o->kind == PDF_NAME && pattern_allowed) {
            pattern = true;
        } else {
            pdf_fail(PDF_E_KIND);
        }
    }
    // Refused only after every operand is popped and its kind checked, so a wrong kind is reported
    // first.
    if (pattern) {
        refuse();
    }
    // Popped last operand first.
    for (size_t i = 0; i < numbers / 2 && numbers <= 8; ++i) {
        std::swap(v[i], v[numbers - 1 - i]);
    }
    PdfGraphicsState& s = state();
    int space = s.space;
    uint8_t c[3];
    // The number of operands wins over the current space: one number while the space is RGB
    // switches it to gray, three numbers while it is gray switch it to RGB.
    if (numbers == 1) {
        if (space != PDF_CS_GRAY && space != PDF_CS_CALGRAY) {
            space = PDF_CS_GRAY;
        }
        c[0] = c[1] = c[2] = unit_byte(v[0]);
    } else if (numbers == 3) {
        if (space == PDF_CS_LAB) {
            // Lab is clamped to its own ranges and cut, not rounded, to bytes: L 50 becomes 127,
            // and a or b of 0 becomes 128.
            const float l = v[0] < 0 ? 0 : (v[0] > 100 ? 100 : v[0]);
            const float a = v[1] < -128 ? -128 : (v[1] > 127 ? 127 : v[1]);
            const float b = v[2] < -128 ? -128 : (v[2] > 127 ? 127 : v[2]);
            c[0] = uint8_t(int(l * 2.55f));
            c[1] = uint8_t(int(a + 128));
            c[2] = uint8_t(int(b + 128));
        } else {
            if (space != PDF_CS_RGB && space != PDF_CS_CALRGB) {
                space = PDF_CS_RGB;
            }
            for (int i = 0; i < 3; ++i) {
                c[i] = unit_byte(v[i]);
            }
        }
    } else {
        pdf_fail(PDF_E_SYNTAX);
    }
    // SC and SCN pass set as false: their operands get the same checks, but the fill colour stays
    // as it was.
    if (set) {
        s.space = space;
        std::memcpy(s.color, c, 3);
    }
}

// --- the operators that act

void op_q() {
    // The copy goes to g_level + 1, so the last level must not push. The failure is hard because
    // dropping it inside a text object would leave a later Q to pop a state that was never saved.
    if (g_level == kPdfStateDepth - 1) {
        pdf_fail_hard(PDF_E_STACK_FULL);
    }
    g_states[g_level + 1] = g_states[g_level];
    ++g_level;
}

void op_Q() {
    // A Q without its q is ignored and leaves the bottom state in place.
    if (g_level > 0) {
        --g_level;
    }
}

void op_cm() {
    float v[6];
    pop_numbers(6, v);
    float* m = state().m;
    // The new matrix is the operand times the current one, and all six results are computed before
    // any is stored because each needs the old values. With m = [s 0 0 -s e f], "1 0 0 1 10 20 cm"
    // keeps a to d and gives 10s + e and -20s + f.
    const float a = v[0] * m[0] + v[1] * m[2];
    const float b = v[0] * m[1] + v[1] * m[3];
    const float c = v[2] * m[0] + v[3] * m[2];
    const float d = v[2] * m[1] + v[3] * m[3];
    const float e = v[4] * m[0] + v[5] * m[2] + m[4];
    const float f = v[4] * m[1] + v[5] * m[3] + m[5];
    m[0] = a;
    m[1] = b;
    m[2] = c;
    m[3] = d;
    m[4] = e;
    m[5] = f;
}

void op_g() {
    // The operand is popped and checked before the state is touched, so a failure that is dropped
    // in a text object changes nothing.
    const uint8_t b = unit_byte(pop_number());
    state().space = PDF_CS_GRAY;
    state().color[0] = state().color[1] = state().color[2] = b;
}

void op_rg() {
    float v[3];
    pop_numbers(3, v);
    state().space = PDF_CS_RGB;
    for (int i = 0; i < 3; ++i) {
        state().color[i] = unit_byte(v[i]);
    }
}

void op_cs() {
    PdfObject* o = pdf_pop_operand();
    if (o->kind != PDF_NAME && o->kind != PDF_ARRAY) {
        pdf_fail(PDF_E_KIND);
    }
    const int code = pdf_resolve_color_space(o, kPdfAllowedSpaces);
    // 0 means a known space that is not allowed; the current one then stays.
    if (code != 0) {
        state().space = code;
    }
}

void op_sc() {
    fill_color(false, true);
}

void op_scn() {
    fill_color(true, true);
}

void op_SCN() {
    fill_color(true, false);
}

void op_SC() {
    fill_color(false, false);
    refuse();
}

void op_G() {
    pop_number();
    refuse();
}

void op_RG() {
    float v[3];
    pop_numbers(3, v);
    refuse();
}

void image_node(PdfObject* image, PdfImageCodingRecord coding);

void op_Do() {
    PdfObject* name = pop_name();
    PdfObject* xobjects = pdf_dict_get(pdf_current_resources(), "XObject");
    if (!xobjects) {
        pdf_fail(PDF_E_MISSING);
    }
    if (xobjects->kind != PDF_DICTIONARY) {
        pdf_fail(PDF_E_KIND);
    }
    // Cleared before the lookup so that the record read after it cannot be left over from an
    // earlier stream.
    pdf_reset_image_coding();
    PdfObject* x = pdf_dict_get(xobjects, reinterpret_cast<const char*>(name->bytes));
    // The coding this stream's own filter noted, before other streams are read.
    const PdfImageCodingRecord coding = pdf_image_coding();
    pdf_reset_image_coding();
    if (!x) {
        pdf_fail(PDF_E_MISSING);
    }
    if (!pdf_is_stream(x)) {
        pdf_fail(PDF_E_KIND);
    }
    PdfObject* type = pdf_dict_get(x, "Type");
    if (type && !pdf_is_name(type, "XObject")) {
        pdf_fail(PDF_E_KIND);
    }
    PdfObject* subtype = pdf_dict_get(x, "Subtype");
    if (!subtype) {
        pdf_fail(PDF_E_MISSING);
    }
    if (subtype->kind != PDF_NAME) {
        pdf_fail(PDF_E_KIND);
    }
    // Subtypes other than Image and Form draw nothing and raise no failure.
    if (pdf_is_name(subtype, "Image")) {
        image_node(x, coding);
    } else if (pdf_is_name(subtype, "Form")) {
        refuse();
    }
    // Closed only after image_node, which reads the stream's dictionary and data window.
    pdf_stream_close(x->stream);
}

void op_BT() {
    // A plain flag, not a count: one ET ends the tolerance however many BT came before it.
    g_tolerant = true;
}

void op_ET() {
    g_tolerant = false;
}

void op_BX() {
    g_compatible = true;
}

void op_EX() {
    g_compatible = false;
}

void op_BDC() {
    PdfObject* p = pdf_pop_operand();
    if (p->kind != PDF_DICTIONARY && p->kind != PDF_NAME) {
        pdf_fail(PDF_E_KIND);
    }
    pop_name();
}

void op_name() {
    pop_name();
}

void op_DP() {
    pop_kind(PDF_DICTIONARY);
    pop_name();
}

void op_none() {}

void op_Tm() {
    float v[6];
    pop_numbers(6, v);
}

// --- the operators refused after their operands are checked

template <int N> void refuse_numbers() {
    float v[N];
    pop_numbers(N, v);
    refuse();
}

void refuse_integer() {
    pop_integer();
    refuse();
}

void refuse_d() {
    // Operands come off in reverse: the dash phase first, then the array.
    pop_number();
    pop_kind(PDF_ARRAY);
    refuse();
}

void refuse_Tf() {
    pop_number();
    pop_name();
    refuse();
}

void refuse_string() {
    pop_kind(PDF_STRING);
    refuse();
}

void refuse_quote2() {
    pop_kind(PDF_STRING);
    float v[2];
    pop_numbers(2, v);
    refuse();
}

void refuse_array() {
    pop_kind(PDF_ARRAY);
    refuse();
}

void refuse_name() {
    pop_name();
    refuse();
}

void refuse_plain() {
    refuse();
}

// Names are matched exactly, so q and Q are separate entries. An operator that should be checked
// and then refused still needs its entry with the right operand count. pdf_operator_count follows
// the table's size by itself.
const PdfOperator kOperators[] = {
    {"q", op_q},
    {"Q", op_Q},
    {"cm", op_cm},
    {"g", op_g},
    {"rg", op_rg},
    {"cs", op_cs},
    {"CS", op_cs},
    {"sc", op_sc},
    {"scn", op_scn},
    {"Do", op_Do},
    {"BT", op_BT},
    {"ET", op_ET},
    {"BX", op_BX},
    {"EX", op_EX},
    {"BDC", op_BDC},
    {"BMC", op_name},
    {"MP", op_name},
    {"DP", op_DP},
    {"EMC", op_none},
    {"EI", op_none},
    {"ID", op_none},
    {"Tm", op_Tm},
    {"SCN", op_SCN},
    {"G", op_G},
    {"RG", op_RG},
    {"SC", op_SC},
    {"k", refuse_numbers<4>},
    {"K", refuse_numbers<4>},
    {"w", refuse_numbers<1>},
    {"M", refuse_numbers<1>},
    {"i", refuse_numbers<1>},
    {"Tc", refuse_numbers<1>},
    {"Tw", refuse_numbers<1>},
    {"Tz", refuse_numbers<1>},
    {"TL", refuse_numbers<1>},
    {"j", refuse_integer},
    {"J", refuse_integer},
    {"Tr", refuse_integer},
    {"Ts", refuse_integer},
    {"d", refuse_d},
    {"m", refuse_numbers<2>},
    {"l", refuse_numbers<2>},
    {"Td", refuse_numbers<2>},
    {"TD", refuse_numbers<2>},
    {"d0", refuse_numbers<2>},
    {"re", refuse_numbers<4>},
    {"v", refuse_numbers<4>},
    {"y", refuse_numbers<4>},
    {"c", refuse_numbers<6>},
    {"d1", refuse_numbers<6>},
    {"Tf", refuse_Tf},
    {"Tj", refuse_string},
    {"'", refuse_string},
    {"\"", refuse_quote2},
    {"TJ", refuse_array},
    {"gs", refuse_name},
    {"ri", refuse_name},
    {"sh", refuse_name},
    {"b", refuse_plain},
    {"B", refuse_plain},
    {"b*", refuse_plain},
    {"B*", refuse_plain},
    {"f", refuse_plain},
    {"F", refuse_plain},
    {"f*", refuse_plain},
    {"h", refuse_plain},
    {"n", refuse_plain},
    {"s", refuse_plain},
    {"S", refuse_plain},
    {"W", refuse_plain},
    {"W*", refuse_plain},
    {"T*", refuse_plain},
    {"BI", refuse_plain},
};

// --- nodes

uint32_t compression_of(int kind) {
    switch (kind) {
    case PDF_CODING_NONE:
        return 1;
    case PDF_CODING_JPEG:
        return 32;
    case PDF_CODING_MH:
        return 16;
    case PDF_CODING_MMR:
        return 17;
    default:
        refuse();
    }
}

// Covers every nonzero code pdf_resolve_color_space can return. A space added there needs a case
// here, or its node would carry 0.
uint32_t color_space_word(int code) {
    switch (code) {
    case PDF_CS_GRAY:
        return 16;
    case PDF_CS_RGB:
        return 32;
    case PDF_CS_CALGRAY:
        return 18;
    case PDF_CS_CALRGB:
        return 33;
    case PDF_CS_LAB:
        return 36;
    default:
        return 0;
    }
}

// A missing key and a value of the wrong kind fail with different codes. The sign and range are
// left to the caller.
int required_integer(const PdfObject* dict, const char* key) {
    PdfObject* v = pdf_dict_get(dict, key);
    if (!v) {
        pdf_fail(PDF_E_MISSING);
    }
    if (v->kind != PDF_INTEGER) {
        pdf_fail(PDF_E_KIND);
    }
    return v->integer;
}

void object_node(uint32_t type, int w, int h, const PdfImageCodingRecord& coding,
                 const PdfObject* stream, bool with_matrix) {
    // Worked out before the node is appended, so a coding that is refused here leaves no
    // unfinished node in the list.
    const uint32_t compression = compression_of(coding.kind);
    // The canvas reads uncompressed samples straight from the file: data
    // behind any other filter would be drawn as its coded bytes whenever its
    // length happened to pass the size check.
    if (coding.kind == PDF_CODING_NONE) {
        const PdfObject* filter = pdf_dict_get(stream, "Filter");
        // A Filter that is null or an empty array counts as no filter.
        if (filter && filter->kind != PDF_NULL &&
            (filter->kind != PDF_ARRAY || pdf_array_get(filter, 0))) {
            refuse();
        }
    }
    PdfImtNode* n = pdf_imt_append_object();
    const PdfGraphicsState& s = state();
    n->words[IMT_OBJECT_TYPE] = type;
    n->words[IMT_W] = uint32_t(w);
    n->words[IMT_H] = uint32_t(h);
    // Bytes of a row at one bit per pixel, rounded up: a width of 10 gives 17 / 8 = 2. The sum is
    // in 64 bits because a width near the top of int would overflow.
    n->words[IMT_ROW_BYTES] = uint32_t((int64_t(w) + 7) / 8);
    n->words[IMT_COMPRESSION] = compression;
    n->words[IMT_COLOR_SPACE] = color_space_word(s.space);
    for (int i = 0; i < 3; ++i) {
        n->words[IMT_SEP0 + i] = s.color[i];
    }
    n->words[IMT_NUM_BYTES] = uint32_t(stream->data_length);
    n->words[IMT_DATA_OFFSET] = uint32_t(stream->data_start);
    // Thumbnails pass false, as they have no place on the page.
    if (with_matrix) {
        for (int i = 0; i < 4; ++i) {
            n->words[IMT_CTM_A + i] = pdf_imt_word(s.m[i]);
        }
        // The translation is stored as whole device units, while a to d go through pdf_imt_word.
        n->words[IMT_CTM_E] = uint32_t(truncated_int(s.m[4]));
        n->words[IMT_CTM_F] = uint32_t(truncated_int(s.m[5]));
    }
}

// Decode of a mask or a one-bit image: [0 1], or [1 0] (true: inverted).
bool inverted(const PdfObject* image) {
    PdfObject* d = pdf_dict_get(image, "Decode");
    // Without a Decode entry the default [0 1] holds. Only the two exact pairs are taken; [0 0.5]
    // fails.
    if (!d) {
        return false;
    }
    if (d->kind != PDF_ARRAY || pdf_count(d) != 2) {
        pdf_fail(PDF_E_KIND);
    }
    float v[2];
    pdf_numbers(d, 2, v);
    if (v[0] == 0 && v[1] == 1) {
        return false;
    }
    if (v[0] == 1 && v[1] == 0) {
        return true;
    }
    pdf_fail(PDF_E_KIND);
}

// A key whose value is null counts as absent.
bool present(const PdfObject* dict, const char* key) {
    const PdfObject* v = pdf_dict_get_raw(dict, key);
    return v && v->kind != PDF_NULL;
}

// Checks the image's dictionary, then picks the object type: 3 for a mask, 7 or 9 for one-bit gray
// by its polarity, 1 for all else. Position and colour come from the current state.
void image_node(PdfObject* image, PdfImageCodingRecord coding) {
    const int w = required_integer(image, "Width");
    const int h = required_integer(image, "Height");
    const int bpc = required_integer(image, "BitsPerComponent");
    if (w < 0 || h < 0) {
        pdf_fail(PDF_E_RANGE);
    }
    if (bpc != 1 && bpc != 8) {
        refuse();
    }
    PdfObject* mask_entry = pdf_dict_get(image, "ImageMask");
    const bool mask = mask_entry && mask_entry->kind == PDF_BOOLEAN && mask_entry->integer;
    if (!mask) {
        PdfObject* cs = pdf_dict_get_raw(image, "ColorSpace");
        if (!cs) {
            pdf_fail(PDF_E_MISSING);
        }
        const int code = pdf_resolve_color_space(cs, kPdfAllowedSpaces);
        if (code == 0) {
            pdf_fail(PDF_E_SYNTAX);
        }
        // object_node takes the space from the state, so the image's own must be stored there
        // first.
        state().space = code;
    } else if (bpc != 1 || present(image, "ColorSpace") || present(image, "Mask")) {
        pdf_fail(PDF_E_KIND);
    }
    const bool invert = (mask || bpc == 1) && inverted(image);
    // Masks in a Mask or SMask entry would hide part of the image; the canvas
    // cannot, so such images are refused rather than drawn whole.
    if (present(image, "SMask") || present(image, "Mask")) {
        refuse();
    }
    const bool black_is_1 = coding.black_is_1 == 1;
    if (mask) {
        // The canvas paints a mask's 1 bits: the samples painted must be them.
        const bool ccitt = coding.kind == PDF_CODING_MH || coding.kind == PDF_CODING_MMR;
        // By default a mask paints where samples are 0, so an uncompressed one must have Decode [1
        // 0]. In the fax codings black is 0 unless BlackIs1 is set, so the painted samples are the
        // black ones when both settings agree: neither inverted, or both.
        if ((coding.kind == PDF_CODING_NONE && !invert) || (ccitt && (invert != black_is_1))) {
            refuse();
        }
        object_node(3, w, h, coding, image, true);
    } else if (bpc == 1 && state().space == PDF_CS_GRAY) {
        // Two inversions cancel: Decode [1 0] together with black_is_1 gives 7, as does neither of
        // them. Just one of the two gives 9.
        object_node((invert != black_is_1) ? 9 : 7, w, h, coding, image, true);
    } else {
        object_node(1, w, h, coding, image, true);
    }
}

// Reads one stream to its end. Each operator's objects live in an arena that is replaced once the
// operator has run, so memory does not grow with the length of the stream.
void interpret_stream(PdfObject* content) {
    PdfStream* s = content->stream;
    // Counts arrays and dictionaries still open: "<< /A [1 2] >>" takes it to 1, 2, back to 1 and
    // to 0.
    int nesting = 0;
    pdf_push_arena();
    for (;;) {
        PdfObject* o = pdf_parse_content_object(s, g_compatible);
        if (o->kind == PDF_END) {
            break;
        }
        if (o->kind == PDF_OPERATOR) {
            try {
                o->op->handler();
            } catch (const PdfFailure& f) {
                // Text objects are skipped: their operators' refusals are
                // dropped, but nothing that leaves the reader's state broken.
                if (!g_tolerant || f.hard) {
                    throw;
                }
            }
            // Also reached after a dropped failure, so operands the handler left behind do not
            // reach the next operator. The stack is cleared before the arena goes, as it points to
            // objects made since the push. While an array or dictionary is open, both must stay,
            // because its parts are still on the stack.
            if (nesting == 0) {
                pdf_clear_operands();
                pdf_pop_arena();
                pdf_push_arena();
            }
            continue;
        }
        if (o->kind == PDF_MARK) {
            if (++nesting > kPdfNestingLimit) {
                // Hard, so the limit also holds inside text objects.
                pdf_fail_hard(PDF_E_SYNTAX);
            }
        } else if (o->kind == PDF_ARRAY || o->kind == PDF_DICTIONARY) {
            --nesting; // built by "]" or ">>" down to its mark
        }
        pdf_push_operand(o);
    }
    pdf_stream_close(s);
    // Operands that no operator followed are dropped here, so none carry over into the next stream
    // of the page.
    pdf_clear_operands();
    pdf_pop_arena();
}

} // namespace

// Returns an entry of the static table, which stays valid for the whole run, or null for an
// unknown name.
const PdfOperator* pdf_find_operator(const char* name) {
    for (const PdfOperator& op : kOperators) {
        if (std::strcmp(op.name, name) == 0) {
            return &op;
        }
    }
    return nullptr;
}

int pdf_operator_count() {
    return int(sizeof kOperators / sizeof kOperators[0]);
}

// The box is left, bottom, right, top in points. Rotation is only passed to the header node and
// does not enter the matrix.
void pdf_device_set_up(const float box[4], int rotate) {
    const double width = double(box[2]) - double(box[0]);
    const double height = double(box[3]) - double(box[1]);
    // Both sizes are checked before the state is reset, so a bad box fails with the old state
    // untouched.
    const uint32_t x_dim = truncated_size(width * double(kPdfDeviceScale));
    const uint32_t y_dim = truncated_size(height * double(kPdfDeviceScale));
    g_level = 0;
    PdfGraphicsState& s = g_states[0];
    s = PdfGraphicsState{};
    s.space = PDF_CS_RGB;
    s.m[0] = kPdfDeviceScale;
    // Negative because PDF's y runs up and the device's runs down. m[5] then moves the top edge to
    // 0: a top of 792 gives 6600.
    s.m[3] = -kPdfDeviceScale;
    s.m[4] = float(-600.0 / 72.0 * double(box[0]));
    s.m[5] = float(600.0 / 72.0 * double(box[3]));
    pdf_imt_header_node(x_dim, y_dim, rotate);
    pdf_reset_image_coding();
}

// The reference is to the current level only; after a q or Q it no longer names the current state.
PdfGraphicsState& pdf_graphics_state() {
    return state();
}

int pdf_state_level() {
    return g_level;
}

bool pdf_text_tolerance() {
    return g_tolerant;
}

// Lasts only until pdf_interpret_contents, which clears this flag and the compatibility flag when
// it starts.
void pdf_set_text_tolerance(bool on) {
    g_tolerant = on;
}

bool pdf_compatibility() {
    return g_compatible;
}

void pdf_set_compatibility(bool on) {
    g_compatible = on;
}

// A page without a thumbnail passes null and gets no node. The entry must be a reference; its
// coding record is reset, filled by the lookup and copied in the same order as in op_Do.
void pdf_thumbnail_node(PdfObject* thumb) {
    if (!thumb) {
        return;
    }
    if (thumb->kind != PDF_REFERENCE) {
        pdf_fail(PDF_E_KIND);
    }
    pdf_reset_image_coding();
    PdfObject* t = pdf_resolve(thumb);
    const PdfImageCodingRecord coding = pdf_image_coding();
    pdf_reset_image_coding();
    if (!pdf_is_stream(t)) {
        pdf_fail(PDF_E_KIND);
    }
    const int w = required_integer(t, "Width");
    const int h = required_integer(t, "Height");
    const int bpc = required_integer(t, "BitsPerComponent");
    if (w < 0 || h < 0) {
        pdf_fail(PDF_E_RANGE);
    }
    // Other depths are skipped without a failure, unlike in image_node, so such a thumbnail does
    // not cost the page.
    if (bpc == 1 || bpc == 8) {
        PdfObject* cs = pdf_dict_get_raw(t, "ColorSpace");
        if (!cs) {
            pdf_fail(PDF_E_MISSING);
        }
        const int code = pdf_resolve_color_space(cs, kPdfAllowedSpaces);
        if (code == 0) {
            pdf_fail(PDF_E_SYNTAX);
        }
        state().space = code;
        // Only plain gray and RGB give a node, of type 6 for 8 bits and 8 for one bit. Calibrated
        // and Lab thumbnails are checked but left out.
        if (code == PDF_CS_GRAY || code == PDF_CS_RGB) {
            object_node(bpc == 8 ? 6 : 8, w, h, coding, t, false);
        }
    }
    pdf_stream_close(t->stream);
}

// The graphics state and both flags carry over from one stream of an array to the next, so a q or
// BT may be closed in a later part. Operands do not carry over.
void pdf_interpret_contents(PdfObject* contents) {
    g_tolerant = false;
    g_compatible = false;
    PdfObject* c = pdf_deref(contents);
    if (pdf_is_stream(c)) {
        interpret_stream(c);
        return;
    }
    // Contents that are neither a stream nor an array of them (a damaged
    // object, a stream that lost its dictionary) leave the page without
    // them, as other readers draw it, rather than lose the whole page.
    if (!c || c->kind != PDF_ARRAY) {
        return;
    }
    for (PdfEntry* e = c->entries; e; e = e->next) {
        PdfObject* part = pdf_deref(e->value);
        // Entries that are not streams are passed over and the rest of the array is still drawn.
        if (pdf_is_stream(part)) {
            interpret_stream(part);
        }
    }
    g_tolerant = false;
}
