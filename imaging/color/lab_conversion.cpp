/*
 * Converts images between sRGB and encoded Lab, either through a chain of four transformers or
 * through a lookup table sampled from that chain. The forward chain is gamma, matrix to
 * white-relative XYZ, lightness function, and matrix to encoded 8-bit Lab; the reverse direction
 * is made by inverting the same chain, so both follow one definition. The table route runs a
 * lattice of Lab colours through the reverse conversion once and gives the result to an
 * interpolating node. A separate small node inverts the lightness byte of 8-bit Lab lines.
 */
#include "imaging/color/lab_conversion.h"

#include <memory>
#include <new>
#include <vector>

#include "imaging/color/chromatic_adaptation.h"
#include "imaging/color/ct_srgb_to_lab8.h"
#include "imaging/color/srgb_matrix.h"
#include "imaging/color/transform_color_gamma.h"
#include "imaging/color/transform_color_matrix.h"
#include "imaging/color/transform_colormap_to.h"
#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/status.h"
#include "imaging/core/write_raw.h"

const RstDoubleMatrix& rst_lab_from_f_matrix() {
    // Rows give L, a and b from (fX, fY, fZ, 1), all divided by 100: L = 1.16 fY - 0.16, a = 5 (fX
    // - fY), b = 2 (fY - fZ). With all three f values at 1, the white, this gives L = 1 and a = b
    // = 0.
    static const double v[16] = {0, 1.16, 0, -0.16, 5, -5, 0, 0, 0, 2, -2, 0, 0, 0, 0, 1};
    static const RstDoubleMatrix m(4, 4, v, true);
    return m;
}

RstDoubleMatrix rst_lab_encode_matrix(const RstLabEncoding& e) {
    RstDoubleMatrix m(4, 4, true);
    for (int i = 0; i < 3; ++i) {
        const RstLabChannelEncoding& c = e.channel(i);
        // The input is Lab divided by 100, hence 100 / range. The offset is a code value and
        // becomes a fraction of full scale: 128 in 8 bits gives 128 / 255, about 0.502.
        m.at(i, i) = 100.0 / c.range;
        m.at(i, 3) = c.offset / double((1 << c.bits) - 1);
    }
    m.at(3, 3) = 1.0;
    return m;
}

RstDoubleMatrix rst_srgb_to_white_relative_matrix(const double white[3]) {
    const double d65[3] = {rst_white_d65.x, rst_white_d65.y, rst_white_d65.z};
    RstChromaticAdaptation adaptation;
    adaptation.assign(RstWhiteBlackPoint(d65), RstWhiteBlackPoint(white),
                      rst_default_adaptation_primaries());
    RstDoubleMatrix p(3, 3, false);
    for (int i = 0; i < 3; ++i) {
        // No component of white may be 0, as each one divides here.
        p.at(i, i) = 1.0 / white[i];
    }
    // Matrix products do not commute, so the order of these calls matters: white scaling,
    // adaptation from D65 to the given white, then sRGB to XYZ.
    p.multiply(adaptation.matrix());
    p.multiply(rst_srgb_to_xyz_matrix());
    return p;
}

CtTransformerList rst_srgb_to_lab_transformers(const ColorOutputAttributes& a0,
                                               const RstLabEncoding& encoding,
                                               const double white[3]) {
    CtTransformerList list;
    // Each stage is created from the one before it, so the order is fixed. The counted pointers
    // free the earlier stages when a later one fails, and the list is filled only at the end: the
    // caller sees four stages or none.
    RstCountedPtr<ColorTransformer> t1(RstTransformColorGamma::create(a0, 2.2));
    if (!t1) {
        return list;
    }
    RstCountedPtr<ColorTransformer> t2(
        RstTransformColorMatrix::create_transformer(*t1, rst_srgb_to_white_relative_matrix(white)));
    if (!t2) {
        return list;
    }
    RstCountedPtr<ColorTransformer> t3(RstTransformColorLightness::create(*t2, false));
    if (!t3) {
        return list;
    }
    // Encoding and Lab matrix fold into one stage. With range 200 and offset 128 for a, its row
    // becomes 2.5 fX - 2.5 fY + 0.502.
    RstDoubleMatrix e = rst_lab_encode_matrix(encoding) * rst_lab_from_f_matrix();
    e.set_affine(true);
    RstCountedPtr<ColorTransformer> t4(RstTransformColorMatrix::create_transformer_to_8bit(*t3, e));
    if (!t4) {
        return list;
    }
    list = {t1, t2, t3, t4};
    return list;
}

CtTransformerList rst_make_inverse_list(const CtTransformerList& list, int* code) {
    CtTransformerList inverse;
    *code = 0;
    // The inverse of a chain is the inverse of each stage in reverse order. On failure the list
    // returned holds the stages inverted so far, so callers must test the code and not the list's
    // size.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        CtInverseResult r = (*it)->make_inverse();
        if (r.code != 0 || !r.transformer) {
            *code = r.code != 0 ? r.code : CtInverseResult::NO_INVERSE;
            return inverse;
        }
        inverse.emplace_back(r.transformer.release());
    }
    return inverse;
}

CtTransformerList rst_lab_to_srgb_transformers(const ColorOutputAttributes& a0,
                                               const RstLabEncoding& encoding,
                                               const double white[3]) {
    // The chain is built forwards and then inverted; an empty result stands for any failure, in
    // building or in inverting.
    CtTransformerList forward = rst_srgb_to_lab_transformers(a0, encoding, white);
    if (forward.size() != 4) {
        return {};
    }
    int code = 0;
    CtTransformerList inverse = rst_make_inverse_list(forward, &code);
    if (code != 0) {
        return {};
    }
    return inverse;
}

namespace {

// The guard belongs to the calling create() and comes by reference, so an early return here leaves
// the input under its care.
template <class Node>
RstRoot* create_chain(RstRoot* input, const CtTransformerList& list, const RstColorType* type,
                      RstInputGuard& guard) {
    if (list.size() != 4) {
        // A factory refused the data and has reported it.
        return nullptr;
    }
    auto* node = new (std::nothrow) Node(input, list, type);
    return RstTransformColor::create_end(node, guard);
}

} // namespace

RstRoot* RstTransformColorSRGBToITULAB::create(RstRoot* input, const RstLabEncoding* encoding,
                                               const double white[3], const RstColorType* type) {
    RstInputGuard guard(input);
    if (!input || !encoding || !white) {
        rst_report(RST_E_INVALID, "RstTransformColorSRGBToITULAB::create()");
        return nullptr;
    }
    CtTransformerList list =
        rst_srgb_to_lab_transformers(RstColorAttributes(*input), *encoding, white);
    // 8-bit RGB, the scanned page, takes the chain fused into one pass; 16-bit
    // RGB keeps the chain of nodes.
    if (CtSRGBToLab8* fused = CtSRGBToLab8::create(list)) {
        auto* node = new (std::nothrow) RstTransformColorSRGBToITULAB(input, fused, type);
        if (!node) {
            delete fused; // rst_create_end reports the missing node
        }
        return RstTransformColor::create_end(node, guard);
    }
    return create_chain<RstTransformColorSRGBToITULAB>(input, list, type, guard);
}

RstRoot* RstTransformColorITULABToSRGB::create(RstRoot* input, const RstLabEncoding* encoding,
                                               const double white[3], const RstColorType* type) {
    RstInputGuard guard(input);
    if (!input || !encoding || !white) {
        rst_report(RST_E_INVALID, "RstTransformColorITULABToSRGB::create()");
        return nullptr;
    }
    RstColorAttributes a(*input);
    // The forward chain ends in an 8-bit stage, so its inverse begins with 8-bit samples and other
    // depths are refused.
    if (a.output_bits() != 8) {
        rst_report(RST_E_HEADER, "RstTransformColorITULABToSRGB::create()");
        return nullptr;
    }
    CtTransformerList list = rst_lab_to_srgb_transformers(a, *encoding, white);
    return create_chain<RstTransformColorITULABToSRGB>(input, list, type, guard);
}

RstRoot* rst_transform_srgb_to_icclab(RstRoot* input, const double white[3],
                                      const RstColorType* type) {
    return RstTransformColorSRGBToITULAB::create(input, &rst_icc_lab_encoding, white, type);
}

RstRoot* rst_transform_icclab_to_srgb(RstRoot* input, const double white[3],
                                      const RstColorType* type) {
    return RstTransformColorITULABToSRGB::create(input, &rst_icc_lab_encoding, white, type);
}

RstRoot* rst_transform_rgb_to_icclab(RstRoot* input, const RstColorType* type) {
    // D50 is the reference white of the ICC profile connection space.
    const double d50[3] = {rst_white_d50.x, rst_white_d50.y, rst_white_d50.z};
    return rst_transform_srgb_to_icclab(input, d50, type);
}

RstRoot* rst_transform_icclab_to_rgb(RstRoot* input, const RstColorType* type) {
    const double d50[3] = {rst_white_d50.x, rst_white_d50.y, rst_white_d50.z};
    return rst_transform_icclab_to_srgb(input, d50, type);
}

// Replaces the per-pixel chain by interpolation: it makes n * n * n Lab grid colours, converts
// them once through the exact reverse chain into memory, and builds an MDLUT node on the input
// from that table. The input itself is not read while the table is made.
template <class T, class MDLUT>
RstRoot* RstTransformColorByMDLUT<T, MDLUT>::create(RstRoot* input,
                                                    const RstLabConversionArgs* args, unsigned n) {
    const char* place = "RstTransformColorByMDLUT<T,MDLUT>::create()";
    RstInputGuard guard(input);
    // One grid point would leave the lattice without a step (n - 1 divides).
    if (!input || !args || n < 2) {
        rst_report(RST_E_INVALID, place);
        return nullptr;
    }
    RstHeader h(*input);
    if (h.sample_format != RST_SAMPLE_UINT || h.encoding_form != RST_FORM_RAW) {
        rst_report(RST_E_HEADER, place);
        return nullptr;
    }
    if (h.bits != 8 || h.samples != 3) {
        rst_report(RST_E_OPTION, place);
        return nullptr;
    }
    // Input with a colormap goes through the exact conversion without a lattice, so n has no upper
    // limit on this path.
    if (h.has_colormap()) {
        return rst_create_end(
            RstTransformColorITULABToSRGB::create(input, &args->encoding, args->white, args->type),
            guard);
    }
    // Caps the lattice at 255 * 255 * 255 = 16581375 entries, which fits the int taken by
    // RstColormap.
    if (n > 255) {
        rst_report(RST_E_INVALID, place);
        return nullptr;
    }
    const unsigned entries = n * n * n;
    std::unique_ptr<RstColormap> lattice(new (std::nothrow) RstColormap(8, 3, int(entries)));
    if (!lattice || !lattice->values()) {
        rst_report(RST_E_NOMEM, place);
        return nullptr;
    }
    uint8_t* v = lattice->values();
    size_t at = 0;
    // Channel 0 varies fastest and channel 2 slowest. The table keeps this order, so the
    // interpolating node has to index it the same way.
    for (unsigned k2 = 0; k2 < n; ++k2) {
        for (unsigned k1 = 0; k1 < n; ++k1) {
            for (unsigned k0 = 0; k0 < n; ++k0) {
                // Spreads n grid points over 0..255, rounding up, with both ends exact. For n =
                // 17, k0 = 1 gives (255 + 15) / 16 = 16 and k0 = 16 gives 4095 / 16 = 255.
                v[at++] = uint8_t((255 * k0 + n - 2) / (n - 1));
                v[at++] = uint8_t((255 * k1 + n - 2) / (n - 1));
                v[at++] = uint8_t((255 * k2 + n - 2) / (n - 1));
            }
        }
    }
    // The lattice travels as the colormap of a copied header, so the reader presents the grid
    // colours with the input's other attributes.
    RstHeader lattice_header(h);
    lattice_header.colormap = RstCountedPtr<RstColormap>(lattice.release());
    RstRoot* reader = RstReadColormap::create(lattice_header);
    if (!reader) {
        return nullptr;
    }
    RstNodePtr reader_owner(reader); // ours until the conversion takes it
    RstRoot* conv =
        RstTransformColorITULABToSRGB::create(reader, &args->encoding, args->white, args->type);
    if (!conv) {
        return nullptr;
    }
    // The conversion now owns the reader, and keeping both owners would delete it twice. The raw
    // pointer stays usable below because conv is still alive.
    reader_owner.release();
    RstNodePtr conv_owner(conv);
    RstHeader ch(*conv), rh(*reader);
    // The table must have one converted pixel for each grid colour, so a conversion that changes
    // the size or form, or leaves a colormap, cannot be used.
    if (ch.width != rh.width || ch.height != rh.height || ch.encoding_form != rh.encoding_form ||
        ch.has_colormap()) {
        rst_report(RST_E_INVALID, place);
        return nullptr;
    }
    const int64_t size = rst_raw_line_bytes(ch.width, ch.bits, ch.samples);
    // The line size is passed on as int below, so the limit must be tested before the casts. A
    // line of 17 * 17 * 17 = 4913 pixels with three 8-bit samples takes 14739 bytes.
    if (size <= 0 || size > INT32_MAX) {
        rst_report(RST_E_INVALID, place);
        return nullptr;
    }
    std::vector<uint8_t> table(static_cast<size_t>(size));
    RstWriteMemory* writer =
        RstWriteMemory::create(conv_owner.get(), table.data(), int(size), int(size));
    if (!writer) {
        return nullptr;
    }
    conv_owner.release();
    RstNodePtr writer_owner(writer);
    // Driving the writer pulls the lattice through the conversion into `table`, which holds
    // nothing useful before this succeeds.
    if (rst_drive_writer(*writer) != 1) {
        return nullptr;
    }
    writer_owner.reset(); // ends the conversion and the lattice reader
    // `table` is local and ends with this function, so the node cannot go on using the pointer
    // after create() returns.
    RstRoot* node = MDLUT::create(input, ch.samples, int(n), table.data(), ch.color_type, false);
    if (!node) {
        return nullptr;
    }
    return rst_create_end(node, guard);
}

template class RstTransformColorByMDLUT<UIntNBit<8>, RstTransformColorMDLUTLinear>;

// The cast result is used without a test, so the input must be an RstRead; create() makes sure of
// that before it constructs the node.
RstConvertLabToiLab::RstConvertLabToiLab(RstRoot* input)
    : RstProcess(input), line_bytes_(dynamic_cast<RstRead*>(input)->line_bytes()) {}

RstRoot* RstConvertLabToiLab::create(RstRoot* input) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, "RstConvertLabToiLab::create()")) {
        return nullptr;
    }
    RstHeader h(*input);
    // read() steps through the line in threes and treats the first byte as lightness, which holds
    // only for raw 8-bit Lab with three samples and no colormap.
    if (h.bits != 8 || h.samples != 3 || h.sample_format != RST_SAMPLE_UINT ||
        h.encoding_form != RST_FORM_RAW || !h.color_type || !h.color_type->is_lab() ||
        h.has_colormap()) {
        rst_report(RST_E_HEADER, "RstConvertLabToiLab::create()");
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstConvertLabToiLab(input), guard);
}

int RstConvertLabToiLab::read(uint8_t* line) {
    int n = input_reader()->read(line);
    // A short or failed read returns 0 and leaves the bytes in `line` uninverted.
    if (n != line_bytes_) {
        return 0;
    }
    // Only the first byte of each pixel changes, so lightness 200 becomes 55 while a and b stay.
    // Applying the step twice restores the line.
    for (int i = 0; i < line_bytes_; i += 3) {
        line[i] = uint8_t(255 - line[i]);
    }
    return line_bytes_;
}
