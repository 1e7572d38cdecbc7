/*
 * Runs a four-stage colour conversion as one transformer. create accepts a list only if it holds a
 * table, a matrix, a table and an affine matrix of the expected types and sizes, and copies their
 * entries and scaled coefficients, so the list is not needed afterwards. transform then takes
 * blocks of pixels through three planes, one per channel: curve table, first matrix, lightness
 * table, second matrix, output bytes.
 */
#include "imaging/color/ct_srgb_to_lab8.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/color/ct_lut.h"
#include "imaging/color/ct_matrix.h"

namespace {

using U8 = UIntNBit<8>;
using U16 = UIntNBit<16>;

// The coefficients the matrix transformer multiplies with, as it holds them.
bool take_matrix(const RstDoubleMatrix& scaled, RstLabMatrix3& m) {
    if (scaled.rows() != 3 || scaled.cols() != 3) {
        return false;
    }
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) {
            m.c[j][k] = scaled.at(j, k);
        }
    }
    return true;
}

} // namespace

CtSRGBToLab8* CtSRGBToLab8::create(const CtTransformerList& list, const RstLabKernels* kernels) {
    if (list.size() != 4 || !list[0] || !list[1] || !list[2] || !list[3]) {
        return nullptr;
    }
    // The casts also accept derived kinds, such as CtTablizedLUT or CtReduceMatrixLinear, since
    // the data read below lives in these bases. A fixed-point matrix fails its cast and the list
    // is refused.
    const auto* gamma = dynamic_cast<const CtUpperBoundLUT<U8, U16>*>(list[0].get());
    const auto* xyz = dynamic_cast<const CtMatrixLinear<U16, U16, double>*>(list[1].get());
    const auto* lightness = dynamic_cast<const CtUpperBoundLUT<U16, U16>*>(list[2].get());
    const auto* lab = dynamic_cast<const CtMatrixAffine<U16, U8, double>*>(list[3].get());
    // These counts guard the copies below: 3 x 256 curve entries, 3 x 65536 lightness entries, and
    // a fourth column for at(j, 3).
    if (!gamma || !xyz || !lightness || !lab || gamma->input_channels() != 3 ||
        gamma->entries() != 256 || xyz->input_channels() != 3 || xyz->output_channels() != 3 ||
        lightness->input_channels() != 3 || lightness->entries() != int(kLightnessEntries) ||
        lab->input_channels() != 3 || lab->output_channels() != 3 ||
        lab->full_matrix().cols() != 4) {
        return nullptr;
    }
    std::unique_ptr<CtSRGBToLab8> t(new (std::nothrow) CtSRGBToLab8);
    if (!t) {
        return nullptr;
    }
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            t->gamma_[c][v] = gamma->table()[size_t(c) * 256 + size_t(v)];
        }
    }
    const uint16_t* l = lightness->table();
    // Channels 1 and 2 are compared with channel 0. If both agree, 65536 entries are kept instead
    // of 196608, and a step of 0 points all three channels at the same table.
    const bool shared = std::equal(l, l + kLightnessEntries, l + kLightnessEntries) &&
                        std::equal(l, l + kLightnessEntries, l + 2 * kLightnessEntries);
    t->lightness_.assign(l, l + (shared ? 1 : 3) * kLightnessEntries);
    t->lightness_step_ = shared ? 0 : kLightnessEntries;

    if (!take_matrix(xyz->coefficients(), t->to_xyz_) ||
        !take_matrix(lab->coefficients(), t->to_lab_)) {
        return nullptr;
    }
    t->to_xyz_.max = U16::max_value;
    t->to_lab_.max = U8::max_value;
    for (int j = 0; j < 3; ++j) {
        t->to_xyz_.offset[j] = 0.0;
        // The affine transformer's offset: the stored one times max(Out).
        t->to_lab_.offset[j] = lab->full_matrix().at(j, 3) * double(U8::max_value);
    }
    // Only the pointer is kept, and clones copy it, so kernels passed by the caller must outlive
    // them all.
    t->kernels_ = kernels ? kernels : &rst_lab_kernels();
    return t.release();
}

void CtSRGBToLab8::transform(InPtr in, OutPtr out, uint32_t n) {
    // Blocks small enough for the three planes to stay in the first-level
    // cache between the steps.
    constexpr uint32_t kBlock = 256;
    alignas(32) int32_t planes[3][kBlock];
    int32_t* const p[3] = {planes[0], planes[1], planes[2]};
    const uint16_t* light[3] = {lightness_.data(), lightness_.data() + lightness_step_,
                                lightness_.data() + 2 * lightness_step_};
    // 600 pixels run as blocks of 256, 256 and 88.
    while (n > 0) {
        const uint32_t m = std::min(n, kBlock);
        for (uint32_t i = 0; i < m; ++i) {
            p[0][i] = gamma_[0][in[3 * i]];
            p[1][i] = gamma_[1][in[3 * i + 1]];
            p[2][i] = gamma_[2][in[3 * i + 2]];
        }
        // Source and destination are the same planes, so a kernel has to work in place. The
        // results index the lightness tables next and must lie within 0..65535, the max set in
        // create.
        kernels_->matrix3(to_xyz_, p, p, m);
        for (uint32_t i = 0; i < m; ++i) {
            p[0][i] = light[0][p[0][i]];
            p[1][i] = light[1][p[1][i]];
            p[2][i] = light[2][p[2][i]];
        }
        kernels_->matrix3(to_lab_, p, p, m);
        for (uint32_t i = 0; i < m; ++i) {
            out[3 * i] = uint8_t(p[0][i]);
            out[3 * i + 1] = uint8_t(p[1][i]);
            out[3 * i + 2] = uint8_t(p[2][i]);
        }
        in += 3 * m;
        out += 3 * m;
        n -= m;
    }
}
