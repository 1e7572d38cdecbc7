// The matrix transformers: each output sample is a sum of products of the
// input samples and a coefficient row, plus an offset in the affine kinds,
// clipped to the output range and rounded to nearest (halves up).
//
// 8-bit to 8-bit data is done in fixed point with 12 fraction bits (one
// integer product per coefficient); the other depth pairs in double. The
// coefficients relate normalised samples and are scaled once to raw units.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "imaging/color/color_transformer.h"
#include "imaging/color/composers.h"
#include "imaging/color/double_matrix.h"
#include "imaging/color/fixed_matrix.h"

// Arithmetic of one Real type: the matrix that holds it and how sums are
// formed, clipped and rounded.
template <class Real> struct CtMatrixArithmetic;

// Coefficients are integers in steps of 1/4096, so a sum of coefficient times raw sample carries
// 12 fraction bits until finish removes them.
template <> struct CtMatrixArithmetic<RstFixed12> {
    using Matrix = RstFixedMatrix;
    using Sum = int64_t; // wide enough for any coefficient times a sample
    static Sum coefficient(const Matrix& m, int i, int j) { return m.at(i, j); }
    // Clips first, then adds half a unit and shifts. For 8-bit output max is 255 * 4096 = 1044480:
    // a sum of 6144 (1.5) becomes 8192 and gives 2, while 1050000 is clipped to 1044480 and gives
    // 255. Clipping first keeps negative sums away from the shift and stops the added half from
    // lifting a result past max_value.
    template <class Out> static int finish(Sum s) {
        constexpr Sum max = Sum(Out::max_value) << RST_FIXED_SHIFT;
        s = s < 0 ? 0 : (s > max ? max : s);
        return int((s + (Sum(1) << (RST_FIXED_SHIFT - 1))) >> RST_FIXED_SHIFT);
    }
};

template <> struct CtMatrixArithmetic<double> {
    using Matrix = RstDoubleMatrix;
    using Sum = double;
    static Sum coefficient(const Matrix& m, int i, int j) { return m.at(i, j); }
    // The cast truncates towards zero, which rounds to nearest only for sums that are not
    // negative, so the clip at 0.0 has to come first. With 8-bit output 254.4 gives 254 and 254.5
    // gives 255; a sum clipped to 255 becomes 255.5 and truncates back to 255.
    template <class Out> static int finish(Sum s) {
        constexpr double max = Out::max_value;
        s = s < 0.0 ? 0.0 : (s > max ? max : s);
        return int(s + 0.5);
    }
};

template <class In, class Out, class Real>
using CtDefaultComposer = UnaryFunctionComposer2<Clipper<Real, Out>, NearestRounder<Real, Out>>;

// Shared part: N x M coefficients already scaled to raw sample units.
template <class In, class Out, class Real, class Composer = CtDefaultComposer<In, Out, Real>>
class CtMatrix : public CtColorTransformerMToN<In, Out> {
public:
    using A = CtMatrixArithmetic<Real>;
    using Matrix = typename A::Matrix;
    using Base = CtColorTransformerMToN<In, Out>;
    using typename Base::InPtr;
    using typename Base::OutPtr;

    // Range scale of the linear coefficients: max(Out) / max(In) in doubles;
    // the fixed-point pair is 8 to 8 and needs none.
    static Matrix scaled(const Matrix& block) {
        Matrix m(block);
        if constexpr (std::is_same_v<Real, double>) {
            // From 8 to 16 bits the factor is 65535 / 255 = 257, from 16 to 8 bits it is 1 / 257.
            // Equal ranges skip scale, which would also drop the matrix's origin.
            double factor = double(Out::max_value) / double(In::max_value);
            if (factor != 1.0) {
                m.scale(factor);
            }
        }
        return m;
    }

    // A matrix has one column per input channel and one row per output channel, hence cols before
    // rows in the Base call.
    CtMatrix(const Matrix& block)
        : Base(block.cols(), block.rows()), coefficients_(scaled(block)),
          accumulators_(size_t(block.rows())) {}
    CtMatrix(const CtMatrix& o) = default;

    bool is_valid() const override { return true; }
    const Matrix& coefficients() const { return coefficients_; }

protected:
    Matrix coefficients_;
    // Scratch sums, one per output channel, which CtMatrixLinear::transform overwrites for each
    // pixel. They belong to the object, so two threads must not run that transform on one
    // instance; a clone has its own.
    std::vector<typename A::Sum> accumulators_;
};

// Linear kinds keep the matrix as handed in for make_inverse.
template <class In, class Out, class Real, class Composer = CtDefaultComposer<In, Out, Real>>
class CtMatrixLinear : public CtMatrix<In, Out, Real, Composer> {
public:
    using Base = CtMatrix<In, Out, Real, Composer>;
    using typename Base::A;
    using typename Base::InPtr;
    using typename Base::Matrix;
    using typename Base::OutPtr;

    // unscaled_ copies the matrix before range scaling. Inverting coefficients_ instead would
    // carry the range factor into the inverse and, for a scaled double matrix, lose the origin
    // that gives the exact way back.
    explicit CtMatrixLinear(const Matrix& m) : Base(m), unscaled_(m) {}

    void transform(InPtr in, OutPtr out, uint32_t n) override {
        const int m = this->input_channels_;
        const int nout = this->output_channels_;
        auto* acc = this->accumulators_.data();
        for (uint32_t p = 0; p < n; ++p, in += m, out += nout) {
            // The first column assigns instead of adding, which clears the sums of the previous
            // pixel. The matrix therefore needs at least one column.
            for (int j = 0; j < nout; ++j) {
                acc[j] = A::coefficient(this->coefficients_, j, 0) * typename A::Sum(in[0]);
            }
            // Adds input k to all outputs before moving to input k + 1. Each output still receives
            // its products in the order 0, 1, 2, as in CtMatrixLinearMToN; for doubles that order
            // affects rounding, so change both together.
            for (int k = 1; k < m; ++k) {
                for (int j = 0; j < nout; ++j) {
                    acc[j] += A::coefficient(this->coefficients_, j, k) * typename A::Sum(in[k]);
                }
            }
            for (int j = 0; j < nout; ++j) {
                out[j] = static_cast<typename Base::OutTraits::stored_type>(
                    A::template finish<Out>(acc[j]));
            }
        }
    }
    CtInverseResult make_inverse() const override;
    ColorTransformer* clone() const override { return new CtMatrixLinear(*this); }
    const Matrix& unscaled() const { return unscaled_; }

protected:
    Matrix unscaled_;
};

// Does the arithmetic of the general kind for channel counts known at compile time, with constant
// loop bounds and a plain coefficient array instead of matrix access per product.
template <class In, class Out, int M, int N, class Real,
          class Composer = CtDefaultComposer<In, Out, Real>>
class CtMatrixLinearMToN : public CtMatrixLinear<In, Out, Real, Composer> {
public:
    using Base = CtMatrixLinear<In, Out, Real, Composer>;
    using typename Base::A;
    using typename Base::InPtr;
    using typename Base::Matrix;
    using typename Base::OutPtr;

    // Reads coefficients_, which the base has already range-scaled, and not m itself. The size is
    // not checked here: m must be N x M, or the loops do not match the matrix.
    explicit CtMatrixLinearMToN(const Matrix& m) : Base(m) {
        for (int j = 0; j < N; ++j) {
            for (int k = 0; k < M; ++k) {
                c_[j][k] = A::coefficient(this->coefficients_, j, k);
            }
        }
    }
    // Output j is stored before row j + 1 reads the input, so in and out must not overlap. The
    // general kind differs: it gathers all sums of a pixel before storing the first.
    void transform(InPtr in, OutPtr out, uint32_t n) override {
        for (uint32_t p = 0; p < n; ++p, in += M, out += N) {
            for (int j = 0; j < N; ++j) {
                typename A::Sum s = c_[j][0] * typename A::Sum(in[0]);
                for (int k = 1; k < M; ++k) {
                    s += c_[j][k] * typename A::Sum(in[k]);
                }
                out[j] =
                    static_cast<typename Base::OutTraits::stored_type>(A::template finish<Out>(s));
            }
        }
    }
    CtInverseResult make_inverse() const override;
    ColorTransformer* clone() const override { return new CtMatrixLinearMToN(*this); }

private:
    // Held as Sum, so the fixed-point kind has its coefficients widened to 64 bits before the
    // pixel loop starts.
    typename A::Sum c_[N][M];
};

// Matrices whose coefficients and row sums all lie in 0..1: the same
// arithmetic, told apart by their type.
template <class In, class Out, class Real, class Composer = CtDefaultComposer<In, Out, Real>>
class CtReduceMatrixLinear : public CtMatrixLinear<In, Out, Real, Composer> {
public:
    using CtMatrixLinear<In, Out, Real, Composer>::CtMatrixLinear;
    // Without this override a clone would be a plain CtMatrixLinear and lose the type that tells
    // it apart. make_inverse stays inherited and does return the plain kind, since an inverse need
    // not keep to 0..1: a coefficient of 0.5 turns into 2.
    ColorTransformer* clone() const override { return new CtReduceMatrixLinear(*this); }
};

template <class In, class Out, int M, int N, class Real,
          class Composer = CtDefaultComposer<In, Out, Real>>
class CtReduceMatrixLinearMToN : public CtMatrixLinearMToN<In, Out, M, N, Real, Composer> {
public:
    using CtMatrixLinearMToN<In, Out, M, N, Real, Composer>::CtMatrixLinearMToN;
    ColorTransformer* clone() const override { return new CtReduceMatrixLinearMToN(*this); }
};

// Affine kinds: the homogeneous (N+1) x (M+1) matrix; column M holds offsets
// in normalised output units.
template <class In, class Out, class Real, class Composer = CtDefaultComposer<In, Out, Real>>
class CtMatrixAffine : public CtMatrix<In, Out, Real, Composer> {
public:
    using Base = CtMatrix<In, Out, Real, Composer>;
    using typename Base::A;
    using typename Base::InPtr;
    using typename Base::Matrix;
    using typename Base::OutPtr;

    // reduced() strips the last row and column, so a 4 x 4 matrix gives three inputs and three
    // outputs. The base range-scales that block only; the offsets come from the full matrix.
    explicit CtMatrixAffine(const Matrix& full)
        : Base(full.reduced()), full_matrix_(full), offsets_(size_t(this->output_channels_)) {
        // Offsets relate to the output range alone, so they are multiplied by max(Out) and not by
        // the ratio of the ranges. With 8-bit output a stored 0.5 becomes 127.5 in double, or 2048
        // * 255 = 522240 in fixed point, which is 127.5 in steps of 1/4096.
        const int m = this->input_channels_;
        for (int j = 0; j < this->output_channels_; ++j) {
            // Exactly max(Out) times the stored offset.
            offsets_[j] = A::coefficient(full, j, m) * typename A::Sum(Out::max_value);
        }
    }

    void transform(InPtr in, OutPtr out, uint32_t n) override {
        const int m = this->input_channels_;
        const int nout = this->output_channels_;
        for (uint32_t p = 0; p < n; ++p, in += m, out += nout) {
            for (int j = 0; j < nout; ++j) {
                // Starts from the offset and then adds the products in input order.
                // CtMatrixAffineMToN follows the same order, which matters for the rounding of
                // double sums.
                typename A::Sum s = offsets_[j];
                for (int k = 0; k < m; ++k) {
                    s += A::coefficient(this->coefficients_, j, k) * typename A::Sum(in[k]);
                }
                out[j] =
                    static_cast<typename Base::OutTraits::stored_type>(A::template finish<Out>(s));
            }
        }
    }
    CtInverseResult make_inverse() const override;
    ColorTransformer* clone() const override { return new CtMatrixAffine(*this); }
    const Matrix& full_matrix() const { return full_matrix_; }

protected:
    Matrix full_matrix_;
    std::vector<typename A::Sum> offsets_;
};

template <class In, class Out, int M, int N, class Real,
          class Composer = CtDefaultComposer<In, Out, Real>>
class CtMatrixAffineMToN : public CtMatrixAffine<In, Out, Real, Composer> {
public:
    using Base = CtMatrixAffine<In, Out, Real, Composer>;
    using typename Base::A;
    using typename Base::InPtr;
    using typename Base::Matrix;
    using typename Base::OutPtr;

    // full is the (N+1) x (M+1) matrix, but c_ takes only the scaled N x M block; the offsets stay
    // in the base's offsets_, already in raw output units.
    explicit CtMatrixAffineMToN(const Matrix& full) : Base(full) {
        for (int j = 0; j < N; ++j) {
            for (int k = 0; k < M; ++k) {
                c_[j][k] = A::coefficient(this->coefficients_, j, k);
            }
        }
    }
    // As in the linear fixed-size kind, outputs are stored while later rows still read the input,
    // so the two buffers must not overlap.
    void transform(InPtr in, OutPtr out, uint32_t n) override {
        for (uint32_t p = 0; p < n; ++p, in += M, out += N) {
            for (int j = 0; j < N; ++j) {
                typename A::Sum s = this->offsets_[j];
                for (int k = 0; k < M; ++k) {
                    s += c_[j][k] * typename A::Sum(in[k]);
                }
                out[j] =
                    static_cast<typename Base::OutTraits::stored_type>(A::template finish<Out>(s));
            }
        }
    }
    CtInverseResult make_inverse() const override;
    ColorTransformer* clone() const override { return new CtMatrixAffineMToN(*this); }

private:
    typename A::Sum c_[N][M];
};

// --- inverses: types and channel counts exchanged, built from the kept
// matrix's inverse (which remembers the matrix it came from).

template <class In, class Out, class Real, class Composer>
CtInverseResult CtMatrixLinear<In, Out, Real, Composer>::make_inverse() const {
    // The new matrix belongs to inv and goes away on return, after the transformer has copied it.
    // For double matrices null means singular, or a size other than 3 x 3 and 4 x 4.
    RstOwnerPtr<Matrix> inv(unscaled_.inverse());
    if (!inv) {
        return CtInverseResult(nullptr, CtInverseResult::NO_INVERSE);
    }
    // The inverse is unscaled too, and the new object applies its own factor for the exchanged
    // types. From 8 to 16 bits a coefficient of 2 is held as 514, so 10 gives 5140; the inverse
    // 0.5 is held as 0.5 / 257 and brings 5140 back to 10.
    return CtInverseResult(new CtMatrixLinear<Out, In, Real>(*inv.get()), CtInverseResult::MADE);
}

template <class In, class Out, int M, int N, class Real, class Composer>
CtInverseResult CtMatrixLinearMToN<In, Out, M, N, Real, Composer>::make_inverse() const {
    // Settled at compile time, so unequal counts never instantiate the exchanged transformer
    // below.
    if constexpr (M != N) {
        return CtInverseResult(nullptr, CtInverseResult::NO_INVERSE);
    } else {
        RstOwnerPtr<Matrix> inv(this->unscaled_.inverse());
        if (!inv) {
            return CtInverseResult(nullptr, CtInverseResult::NO_INVERSE);
        }
        return CtInverseResult(new CtMatrixLinearMToN<Out, In, N, M, Real>(*inv.get()),
                               CtInverseResult::MADE);
    }
}

template <class In, class Out, class Real, class Composer>
CtInverseResult CtMatrixAffine<In, Out, Real, Composer>::make_inverse() const {
    // Inverts the whole homogeneous matrix, not the reduced block, because the inverse needs
    // offsets of its own.
    RstOwnerPtr<Matrix> inv(full_matrix_.inverse());
    if (!inv) {
        return CtInverseResult(nullptr, CtInverseResult::NO_INVERSE);
    }
    // The inverse's offsets are in normalised units of In, now the output type, so the new
    // object's constructor multiplies them by max(In).
    return CtInverseResult(new CtMatrixAffine<Out, In, Real>(*inv.get()), CtInverseResult::MADE);
}

template <class In, class Out, int M, int N, class Real, class Composer>
CtInverseResult CtMatrixAffineMToN<In, Out, M, N, Real, Composer>::make_inverse() const {
    if constexpr (M != N) {
        return CtInverseResult(nullptr, CtInverseResult::NO_INVERSE);
    } else {
        // Uses the base's full_matrix_, since c_ and offsets_ are already in raw units and hold no
        // last row.
        RstOwnerPtr<Matrix> inv(this->full_matrix_.inverse());
        if (!inv) {
            return CtInverseResult(nullptr, CtInverseResult::NO_INVERSE);
        }
        return CtInverseResult(new CtMatrixAffineMToN<Out, In, N, M, Real>(*inv.get()),
                               CtInverseResult::MADE);
    }
}
