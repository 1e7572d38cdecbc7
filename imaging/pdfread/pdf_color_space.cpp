// Colour-space resolution: device spaces by name, the calibrated spaces that
// equal sRGB's primaries and gamma, Lab, and ICC profiles through their
// alternate or their channel count.
#include <cmath>
#include <cstring>

#include "imaging/pdfread/pdf_content.h"
#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_object.h"
#include "imaging/pdfread/pdf_pool.h"
#include "imaging/pdfread/pdf_stream.h"

namespace {

// Maps a colour-space name, long or short form, to its PDF_CS code. The codes are bits, so
// from_array can test them against a mask of allowed spaces. 0 means the name is unknown.
int family(const PdfObject* name) {
    static const struct {
        const char* name;
        int code;
    } kFamilies[] = {
        {"DeviceGray", PDF_CS_GRAY},
        {"G", PDF_CS_GRAY},
        {"DeviceRGB", PDF_CS_RGB},
        {"RGB", PDF_CS_RGB},
        {"DeviceCMYK", PDF_CS_CMYK},
        {"CMYK", PDF_CS_CMYK},
        {"CalGray", PDF_CS_CALGRAY},
        {"CalRGB", PDF_CS_CALRGB},
        {"Lab", PDF_CS_LAB},
        {"ICCBased", PDF_CS_ICC},
        {"Separation", PDF_CS_SEPARATION},
        {"DeviceN", PDF_CS_DEVICEN},
        {"Indexed", PDF_CS_INDEXED},
        {"I", PDF_CS_INDEXED},
        {"Pattern", PDF_CS_PATTERN},
    };
    for (const auto& f : kFamilies) {
        if (pdf_is_name(name, f.name)) {
            return f.code;
        }
    }
    return 0;
}

// n numbers of an array entry of a colour-space dictionary; fails with 1.
void numbers(const PdfObject* v, int n, float* out) {
    if (!v || v->kind != PDF_ARRAY || pdf_count(v) != n) {
        pdf_fail(PDF_E_SYNTAX);
    }
    for (int i = 0; i < n; ++i) {
        PdfObject* e = pdf_array_get(v, i);
        if (!pdf_is_number(e)) {
            pdf_fail(PDF_E_SYNTAX);
        }
        out[i] = pdf_number(e);
    }
}

// Accepts roughly 2.217 up to, but not including, 2.227. A Gamma of 2.2 is outside and is refused.
// NaN fails both comparisons.
bool gamma_ok(float g) {
    const double centre = double(2.222f);
    return double(g) >= centre - 0.005 && double(g) < centre + 0.005;
}

// WhitePoint and BlackPoint of CalGray and CalRGB: D65 and black.
bool white_and_black_ok(const PdfObject* dict) {
    PdfObject* wp = pdf_dict_get(dict, "WhitePoint");
    if (!wp) {
        pdf_fail(PDF_E_MISSING);
    }
    float w[3];
    numbers(wp, 3, w);
    // The white point is compared exactly, with no tolerance: 0.9504 for X gives false. A mismatch
    // is returned and not failed here, so the callers can still report a malformed Gamma or Matrix
    // as a syntax error first.
    bool ok = w[0] == 0.9505f && w[1] == 1.0f && w[2] == 1.089f;
    // A missing BlackPoint counts as black, while a missing WhitePoint has already failed above.
    if (PdfObject* bp = pdf_dict_get(dict, "BlackPoint")) {
        float b[3];
        numbers(bp, 3, b);
        ok = ok && b[0] == 0 && b[1] == 0 && b[2] == 0;
    }
    return ok;
}

// Checks the form [name dictionary]: exactly two entries, so a third one fails even when the
// dictionary is good. Only icc passes stream_too, as a profile is a stream.
const PdfObject* second_dictionary(const PdfObject* array, bool stream_too) {
    if (pdf_count(array) != 2) {
        pdf_fail(PDF_E_SYNTAX);
    }
    const PdfObject* d = pdf_array_get(array, 1);
    if (!d || (d->kind != PDF_DICTIONARY && !(stream_too && pdf_is_stream(d)))) {
        pdf_fail(PDF_E_SYNTAX);
    }
    return d;
}

int cal_gray(const PdfObject* array) {
    const PdfObject* d = second_dictionary(array, false);
    bool ok = white_and_black_ok(d);
    PdfObject* g = pdf_dict_get(d, "Gamma");
    if (g && !pdf_is_number(g)) {
        pdf_fail(PDF_E_SYNTAX);
    }
    // A missing Gamma is refused like a wrong one.
    if (!ok || !g || !gamma_ok(pdf_number(g))) {
        pdf_fail(PDF_E_UNSUPPORTED);
    }
    return PDF_CS_CALGRAY;
}

int cal_rgb(const PdfObject* array) {
    static const float kMatrix[9] = {0.4124f, 0.2126f, 0.0193f, 0.3576f, 0.71519f,
                                     0.1192f, 0.1805f, 0.0722f, 0.9505f};
    // Both arrays are read before the verdict, so a Matrix of eight numbers is a syntax error even
    // when the white point has already ruled the space out.
    const PdfObject* d = second_dictionary(array, false);
    bool ok = white_and_black_ok(d);
    PdfObject* g = pdf_dict_get(d, "Gamma");
    PdfObject* m = pdf_dict_get(d, "Matrix");
    float gamma[3] = {};
    float matrix[9] = {};
    if (g) {
        numbers(g, 3, gamma);
    }
    if (m) {
        numbers(m, 9, matrix);
    }
    if (!g || !m) {
        ok = false;
    }
    for (int i = 0; ok && i < 3; ++i) {
        ok = gamma_ok(gamma[i]);
    }
    for (int i = 0; ok && i < 9; ++i) {
        // The tolerance takes in matrices rounded to four places: 0.7152 differs from 0.71519 by
        // 0.00001 and passes, 0.7151 differs by 0.00009 and does not.
        ok = std::fabs(double(matrix[i]) - double(kMatrix[i])) <= 0.00005;
    }
    if (!ok) {
        pdf_fail(PDF_E_UNSUPPORTED);
    }
    return PDF_CS_CALRGB;
}

// Any white point, black point and range will do. The arrays are read only to check their length
// and that they hold numbers; v has four places because Range is the longest.
int lab(const PdfObject* array) {
    const PdfObject* d = second_dictionary(array, false);
    PdfObject* wp = pdf_dict_get(d, "WhitePoint");
    if (!wp) {
        pdf_fail(PDF_E_MISSING);
    }
    float v[4];
    numbers(wp, 3, v);
    if (PdfObject* bp = pdf_dict_get(d, "BlackPoint")) {
        numbers(bp, 3, v);
    }
    if (PdfObject* r = pdf_dict_get(d, "Range")) {
        numbers(r, 4, v);
    }
    return PDF_CS_LAB;
}

// The Alternate decides the space, and N is used only when the Alternate is missing or gives 0. N
// must be an integer in either case.
int icc(const PdfObject* array, int allowed) {
    const PdfObject* d = second_dictionary(array, true);
    PdfObject* n = pdf_dict_get(d, "N");
    if (!n || n->kind != PDF_INTEGER) {
        pdf_fail(PDF_E_SYNTAX);
    }
    int code = 0;
    if (PdfObject* alt = pdf_dict_get_raw(d, "Alternate")) {
        // With the ICC bit cleared, an Alternate that is itself ICCBased comes back as 0 and falls
        // through to N. This also keeps the recursion to one level.
        code = pdf_resolve_color_space(alt, allowed & ~PDF_CS_ICC);
    }
    if (code == 0) {
        if (n->integer == 1) {
            code = PDF_CS_GRAY;
        } else if (n->integer == 3) {
            code = PDF_CS_RGB;
        } else if (n->integer == 4) {
            pdf_fail(PDF_E_UNSUPPORTED);
        } else {
            pdf_fail(PDF_E_SYNTAX);
        }
    }
    if (pdf_is_stream(d)) {
        pdf_stream_close(d->stream);
    }
    return code;
}

// Returns 0 for a space that is known but not in allowed, and leaves the decision to the caller:
// op_cs then keeps the current space, image_node fails. An unknown name passes the mask test with
// code 0 and fails in the default case.
int from_array(const PdfObject* array, int allowed) {
    const PdfObject* first = pdf_array_get(array, 0);
    if (!first || first->kind != PDF_NAME) {
        pdf_fail(PDF_E_KIND);
    }
    const int code = family(first);
    if (code != 0 && !(code & allowed)) {
        return 0;
    }
    switch (code) {
    case PDF_CS_GRAY:
    case PDF_CS_RGB:
        return code;
    case PDF_CS_CALGRAY:
        return cal_gray(array);
    case PDF_CS_CALRGB:
        return cal_rgb(array);
    case PDF_CS_LAB:
        return lab(array);
    case PDF_CS_ICC:
        return icc(array, allowed);
    default:
        pdf_fail(PDF_E_UNSUPPORTED);
    }
}

} // namespace

// Resolves a name or an array to a PDF_CS code. The mask applies to arrays only; a plain gray or
// RGB name is returned whatever allowed says. Other names are looked up in the ColorSpace
// resources.
int pdf_resolve_color_space(PdfObject* operand, int allowed) {
    operand = pdf_deref(operand);
    if (!operand) {
        pdf_fail(PDF_E_KIND);
    }
    if (operand->kind == PDF_ARRAY) {
        return from_array(operand, allowed);
    }
    if (operand->kind != PDF_NAME) {
        pdf_fail(PDF_E_KIND);
    }
    const int code = family(operand);
    if (code == PDF_CS_GRAY || code == PDF_CS_RGB) {
        return code;
    }
    PdfObject* spaces = pdf_dict_get(pdf_current_resources(), "ColorSpace");
    if (!spaces) {
        pdf_fail(PDF_E_MISSING);
    }
    if (spaces->kind != PDF_DICTIONARY) {
        pdf_fail(PDF_E_KIND);
    }
    PdfObject* value = pdf_dict_get(spaces, reinterpret_cast<const char*>(operand->bytes));
    if (!value) {
        pdf_fail(PDF_E_MISSING);
    }
    // An entry that is a name must be a gray or RGB space itself. It is not looked up again, so
    // entries that name each other cannot loop.
    if (value->kind == PDF_NAME) {
        const int c = family(value);
        if (c != PDF_CS_GRAY && c != PDF_CS_RGB) {
            pdf_fail(PDF_E_KIND);
        }
        return c;
    }
    if (value->kind != PDF_ARRAY) {
        pdf_fail(PDF_E_KIND);
    }
    return from_array(value, allowed);
}
