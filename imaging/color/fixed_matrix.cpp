/*
 * Does matrix arithmetic on raw integers in units of 1/4096 and goes through doubles where an
 * inverse is needed. An inverted matrix carries the values it came from, so inverting it again
 * restores them exactly instead of rounding twice. Any change to the elements has to drop that
 * stored origin, as scale() does.
 */
#include "imaging/color/fixed_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/color/double_matrix.h"

int32_t rst_fixed_from_double(double v) {
    double scaled = std::trunc(v * 4096.0);
    // The negated test also catches NaN, for which every comparison is false; the inner test then
    // sends NaN to 0 and low values to INT32_MIN. Both range checks must precede the cast, which
    // is undefined for values outside int32_t.
    if (!(scaled > -2147483648.0)) { // NaN and values below the range
        return scaled < 0 ? INT32_MIN : 0;
    }
    if (scaled > 2147483647.0) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(scaled);
}

double rst_fixed_to_double(int32_t raw) {
    return raw * 0.000244140625;
}

int32_t rst_fixed_mul(int32_t x, int32_t y) {
    // The product needs 64 bits before the shift: 1.5 * 1.5 is 6144 * 6144 = 37748736, and shifted
    // by 12 that gives 9216, or 2.25.
    int64_t p = static_cast<int64_t>(x) * y;
    // Arithmetic shift: floor division by 4096. Results past 32 bits wrap as
    // the 32-bit arithmetic of the format does.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(p >> RST_FIXED_SHIFT)));
}

RstFixedMatrix::RstFixedMatrix(int rows, int cols, const int32_t* values, bool affine)
    : rows_(rows), cols_(cols), affine_(affine) {
    // A zero or negative dimension gives an empty matrix, and `values` is then not read.
    size_t n = rows > 0 && cols > 0 ? static_cast<size_t>(rows) * cols : 0;
    if (values) {
        values_.assign(values, values + n);
    } else {
        values_.assign(n, 0);
    }
}

RstFixedMatrix::RstFixedMatrix(const RstDoubleMatrix& m)
    : RstFixedMatrix(m.rows(), m.cols(), nullptr, m.affine()) {
    for (size_t k = 0; k < values_.size(); ++k) {
        values_[k] = rst_fixed_from_double(m.values()[k]);
    }
}

void RstFixedMatrix::scale(int32_t factor) {
    for (int32_t& v : values_) {
        v = rst_fixed_mul(v, factor);
    }
    // The stored origin belongs to the unscaled values; kept, it would make inverse() return a
    // wrong matrix.
    drop_origin();
}

std::optional<int32_t> RstFixedMatrix::determinant() const {
    if (!((rows_ == 3 && cols_ == 3) || (rows_ == 4 && cols_ == 4))) {
        return std::nullopt;
    }
    auto e = [&](int i, int j) { return at(i, j); };
    auto term = [](int32_t a, int32_t b, int32_t c) {
        return rst_fixed_mul(rst_fixed_mul(a, b), c);
    };
    // The subtracted terms are widened before negation, since -INT32_MIN does not fit in 32 bits.
    int64_t terms[6] = {
        term(e(0, 0), e(1, 1), e(2, 2)),           term(e(0, 1), e(1, 2), e(2, 0)),
        term(e(0, 2), e(1, 0), e(2, 1)),           -int64_t{term(e(0, 0), e(1, 2), e(2, 1))},
        -int64_t{term(e(0, 1), e(1, 0), e(2, 2))}, -int64_t{term(e(0, 2), e(1, 1), e(2, 0))},
    };
    std::sort(terms, terms + 6, [](int64_t a, int64_t b) { return std::llabs(a) < std::llabs(b); });
    uint32_t sum = 0; // 32-bit arithmetic, wrapping without undefined behaviour
    for (int64_t t : terms) {
        sum += static_cast<uint32_t>(t);
    }
    return static_cast<int32_t>(sum);
}

RstFixedMatrix* RstFixedMatrix::inverse() const {
    // The origin has the transposed dimensions. The result gets the present values as its own
    // origin, so repeated inversion switches between the same two matrices. The caller owns the
    // returned object.
    if (has_origin_) {
        RstFixedMatrix* result = new RstFixedMatrix(cols_, rows_, origin_.data(), affine_);
        result->origin_ = values_;
        result->has_origin_ = true;
        return result;
    }
    if (rows_ != cols_ || (rows_ != 3 && rows_ != 4)) {
        return nullptr;
    }
    std::optional<int32_t> det = determinant();
    // The test uses the truncated fixed-point determinant, so small matrices count as singular: a
    // diagonal of 0.05 is raw 204, 204 * 204 gives 10, and 10 * 204 gives 0.
    if (!det || *det == 0) {
        return nullptr;
    }
    RstDoubleMatrix d(rows_, cols_, affine_);
    for (int i = 0; i < rows_; ++i) {
        for (int j = 0; j < cols_; ++j) {
            d.at(i, j) = rst_fixed_to_double(at(i, j));
        }
    }
    RstDoubleMatrix* inv = d.inverse();
    if (!inv) {
        return nullptr;
    }
    RstFixedMatrix* result = new RstFixedMatrix(*inv);
    delete inv;
    result->affine_ = affine_;
    result->origin_ = values_;
    result->has_origin_ = true;
    return result;
}

RstFixedMatrix RstFixedMatrix::reduced() const {
    // Drops the last row and column, so 4x4 becomes 3x3 without its offset column; an empty
    // dimension stays 0.
    int r = rows_ > 0 ? rows_ - 1 : 0;
    int c = cols_ > 0 ? cols_ - 1 : 0;
    RstFixedMatrix result(r, c, nullptr, false);
    for (int i = 0; i < r; ++i) {
        for (int j = 0; j < c; ++j) {
            result.values_[static_cast<size_t>(i) * c + j] = at(i, j);
        }
    }
    return result;
}
