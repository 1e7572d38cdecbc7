/*
 * Picks and builds the transformer for a colour matrix and wraps it in a node. The node's create()
 * validates the input, then the constructor goes through transformer_for() to create_any(), which
 * chooses the arithmetic by bit depth; make() then separates affine from linear matrices, and the
 * two makers choose a class by shape. Throughout, columns are input channels and rows are output
 * channels, and an affine matrix has one more of each.
 */
#include "imaging/color/transform_color_matrix.h"

#include <new>

#include "imaging/color/color_attributes.h"
#include "imaging/color/ct_matrix.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"

namespace {

const char* const kPlace = "RstTransformColorMatrix::create()";

// The common shapes 3 to 3, 3 to 1 and 1 to 3 get classes with compile-time sizes; another shape,
// such as 4 to 3, takes the class sized at run time. `reducing` must be true only if
// is_reducing_matrix() holds for the matrix.
template <class In, class Out, class Real, class Matrix>
ColorTransformer* make_linear(const Matrix& m, bool reducing) {
    const int M = m.cols(), N = m.rows();
    if (reducing) {
        if (M == 3 && N == 3) {
            return new (std::nothrow) CtReduceMatrixLinearMToN<In, Out, 3, 3, Real>(m);
        }
        if (M == 3 && N == 1) {
            return new (std::nothrow) CtReduceMatrixLinearMToN<In, Out, 3, 1, Real>(m);
        }
        if (M == 1 && N == 3) {
            return new (std::nothrow) CtReduceMatrixLinearMToN<In, Out, 1, 3, Real>(m);
        }
        return new (std::nothrow) CtReduceMatrixLinear<In, Out, Real>(m);
    }
    if (M == 3 && N == 3) {
        return new (std::nothrow) CtMatrixLinearMToN<In, Out, 3, 3, Real>(m);
    }
    if (M == 3 && N == 1) {
        return new (std::nothrow) CtMatrixLinearMToN<In, Out, 3, 1, Real>(m);
    }
    if (M == 1 && N == 3) {
        return new (std::nothrow) CtMatrixLinearMToN<In, Out, 1, 3, Real>(m);
    }
    return new (std::nothrow) CtMatrixLinear<In, Out, Real>(m);
}

template <class In, class Out, class Real, class Matrix>
ColorTransformer* make_affine(const Matrix& m) {
    // The extra row and column are not channels: a matrix of 4 columns and 2 rows maps 3 channels
    // to 1.
    const int M = m.cols() - 1, N = m.rows() - 1;
    if (M == 3 && N == 3) {
        return new (std::nothrow) CtMatrixAffineMToN<In, Out, 3, 3, Real>(m);
    }
    if (M == 3 && N == 1) {
        return new (std::nothrow) CtMatrixAffineMToN<In, Out, 3, 1, Real>(m);
    }
    if (M == 1 && N == 3) {
        return new (std::nothrow) CtMatrixAffineMToN<In, Out, 1, 3, Real>(m);
    }
    return new (std::nothrow) CtMatrixAffine<In, Out, Real>(m);
}

// `m` may already be converted to fixed point, so the caller's double matrix comes along and the
// reducing test is made on its exact coefficients.
template <class In, class Out, class Real, class Matrix>
ColorTransformer* make(const Matrix& m, const RstDoubleMatrix& original) {
    if (m.affine()) {
        return make_affine<In, Out, Real>(m);
    }
    return make_linear<In, Out, Real>(m, is_reducing_matrix(original));
}

ColorTransformer* create_any(const ColorOutputAttributes& a, const RstDoubleMatrix& matrix,
                             bool to_8bit) {
    if (a.output_sample_format() != 0 || (a.output_bits() != 8 && a.output_bits() != 16)) {
        rst_report(RST_E_OPTION, kPlace);
        return nullptr;
    }
    // Without its affine row and column the matrix must still have at least one input and one
    // output.
    int k = matrix.affine() ? 1 : 0;
    if (matrix.cols() - k < 1 || matrix.rows() - k < 1) {
        rst_report(RST_E_INVALID, kPlace);
        return nullptr;
    }
    // 8-bit input gives 8-bit output either way, so `to_8bit` matters only for the 16-bit cases
    // below.
    if (a.output_bits() == 8) {
        return make<UIntNBit<8>, UIntNBit<8>, RstFixed12>(RstFixedMatrix(matrix), matrix);
    }
    if (to_8bit) {
        return make<UIntNBit<16>, UIntNBit<8>, double>(matrix, matrix);
    }
    return make<UIntNBit<16>, UIntNBit<16>, double>(matrix, matrix);
}

// Called while the base class is still being constructed, hence a free function. It dereferences
// the input, so the input must not be null; create() checks that first.
ColorTransformer* transformer_for(RstRoot* input, const RstDoubleMatrix& matrix) {
    return RstTransformColorMatrix::create_transformer(RstColorAttributes(*input), matrix);
}

} // namespace

bool is_reducing_matrix(const RstDoubleMatrix& m) {
    if (m.affine()) {
        return false;
    }
    for (int i = 0; i < m.rows(); ++i) {
        double sum = 0.0;
        for (int j = 0; j < m.cols(); ++j) {
            double a = m.at(i, j);
            // Written as a negated range test so that NaN, for which every comparison is false, is
            // rejected too.
            if (!(a >= 0.0 && a <= 1.0)) {
                return false;
            }
            sum += a;
        }
        // Coefficients that pass one by one can still add up to too much: 0.25, 0.5, 0.25 sums to
        // 1 and passes, while 0.5, 0.5, 0.5 sums to 1.5 and fails.
        if (!(sum >= 0.0 && sum <= 1.0)) {
            return false;
        }
    }
    return true;
}

ColorTransformer* RstTransformColorMatrix::create_transformer(const ColorOutputAttributes& a,
                                                              const RstDoubleMatrix& matrix) {
    return create_any(a, matrix, false);
}

ColorTransformer*
RstTransformColorMatrix::create_transformer_to_8bit(const ColorOutputAttributes& a,
                                                    const RstDoubleMatrix& matrix) {
    return create_any(a, matrix, true);
}

// When the factory refuses the data, the base receives a null transformer and its initiate()
// fails.
RstTransformColorMatrix::RstTransformColorMatrix(RstRoot* input, const RstDoubleMatrix& matrix,
                                                 const RstColorType* color_type)
    : RstTransformColor(input, transformer_for(input, matrix), color_type) {}

RstRoot* RstTransformColorMatrix::create(RstRoot* input, const RstDoubleMatrix& matrix,
                                         const RstColorType* color_type) {
    RstInputGuard guard(input);
    if (!input) {
        rst_report(RST_E_INVALID, kPlace);
        return nullptr;
    }
    RstColorAttributes a(*input);
    // Three-channel input needs 3 columns, or 4 when the matrix is affine.
    if (a.output_channels() != matrix.cols() - (matrix.affine() ? 1 : 0)) {
        rst_report(RST_E_INVALID, kPlace);
        return nullptr;
    }
    // Only these depths are turned away here; another unsupported one, such as 12 bits, passes and
    // is reported by create_any().
    if (a.output_bits() == 0 || a.output_bits() == 1) {
        rst_report(RST_E_HEADER, kPlace);
        return nullptr;
    }
    // Tested after the checks, so an input that does not fit is refused even for an identity
    // matrix.
    if (matrix.is_identity()) {
        return rst_create_end(input, guard);
    }
    auto* node = new (std::nothrow) RstTransformColorMatrix(input, matrix, color_type);
    return rst_create_end(static_cast<RstRoot*>(node), guard);
}
