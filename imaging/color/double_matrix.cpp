/*
 * Implements products, determinants and inverses for small matrices of doubles. Products,
 * determinants and inverse offsets are summed through rst_ordered_sum. A computed inverse carries
 * the values it came from as its origin, so inverting it again exchanges the two without any
 * arithmetic. multiply and scale drop the origin, because it would no longer belong to the changed
 * values.
 */
#include "imaging/color/double_matrix.h"

#include <algorithm>
#include <cmath>

double rst_ordered_sum(double* terms, int count) {
    // Small terms add up before they meet a large one: 1, 1 and 1e16 give 1e16 + 2, while starting
    // from 1e16 would round each 1 away.
    std::sort(terms, terms + count, [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        sum += terms[i];
    }
    return sum;
}

namespace {

// Sarrus' rule over a row-major block with row stride `stride`.
double determinant_3x3(const double* a, int stride) {
    // With a stride of 4 this reads the upper-left block of a 4x4 matrix in place.
    auto e = [&](int i, int j) { return a[i * stride + j]; };
    double terms[6] = {
        e(0, 0) * e(1, 1) * e(2, 2),  e(0, 1) * e(1, 2) * e(2, 0),  e(0, 2) * e(1, 0) * e(2, 1),
        -e(0, 0) * e(1, 2) * e(2, 1), -e(0, 1) * e(1, 0) * e(2, 2), -e(0, 2) * e(1, 1) * e(2, 0),
    };
    return rst_ordered_sum(terms, 6);
}

} // namespace

bool rst_invert_3x3(const double* a, double* out) {
    double det = determinant_3x3(a, 3);
    // The test is exact, so a nearly singular block passes and gives very large entries. On false,
    // out is not written.
    if (det == 0.0) {
        return false;
    }
    auto e = [&](int i, int j) { return a[i * 3 + j]; };
    // Transposed cofactors: element (i, j) of the inverse is cofactor (j, i).
    double adj[9] = {
        e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1), e(0, 2) * e(2, 1) - e(0, 1) * e(2, 2),
        e(0, 1) * e(1, 2) - e(0, 2) * e(1, 1), e(1, 2) * e(2, 0) - e(1, 0) * e(2, 2),
        e(0, 0) * e(2, 2) - e(0, 2) * e(2, 0), e(0, 2) * e(1, 0) - e(0, 0) * e(1, 2),
        e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0), e(0, 1) * e(2, 0) - e(0, 0) * e(2, 1),
        e(0, 0) * e(1, 1) - e(0, 1) * e(1, 0),
    };
    // All nine cofactors are complete before the first store, so out may be the same array as a.
    for (int k = 0; k < 9; ++k) {
        out[k] = adj[k] / det;
    }
    return true;
}

RstDoubleMatrix::RstDoubleMatrix(int rows, int cols, const double* values, bool affine)
    : rows_(rows), cols_(cols), affine_(affine) {
    // A size of zero or less in either direction gives an empty matrix.
    size_t n = rows > 0 && cols > 0 ? static_cast<size_t>(rows) * cols : 0;
    if (values) {
        values_.assign(values, values + n);
    } else {
        values_.assign(n, 0.0);
    }
}

RstDoubleMatrix::RstDoubleMatrix(int rows, int cols, bool affine)
    : RstDoubleMatrix(rows, cols, nullptr, affine) {}

void RstDoubleMatrix::multiply(const RstDoubleMatrix& right) {
    // The product is built aside because each element still needs the old values; this also lets
    // right be this very matrix.
    std::vector<double> result(static_cast<size_t>(rows_) * right.cols_);
    std::vector<double> terms(cols_);
    for (int i = 0; i < rows_; ++i) {
        for (int j = 0; j < right.cols_; ++j) {
            // The terms are filled anew for each element, since the ordered sum sorts them in
            // place.
            for (int k = 0; k < cols_; ++k) {
                terms[k] = at(i, k) * right.at(k, j);
            }
            result[static_cast<size_t>(i) * right.cols_ + j] = rst_ordered_sum(terms.data(), cols_);
        }
    }
    values_.swap(result);
    cols_ = right.cols_;
    drop_origin();
}

RstDoubleMatrix operator*(const RstDoubleMatrix& left, const RstDoubleMatrix& right) {
    RstDoubleMatrix product(left);
    product.multiply(right);
    return product;
}

void RstDoubleMatrix::scale(double factor) {
    for (double& v : values_) {
        v *= factor;
    }
    drop_origin();
}

bool RstDoubleMatrix::is_identity() const {
    if (rows_ != cols_) {
        return false;
    }
    for (int i = 0; i < rows_; ++i) {
        for (int j = 0; j < cols_; ++j) {
            // Compared without tolerance, though -0.0 counts as 0.0. An empty 0 x 0 matrix passes
            // as identity.
            if (at(i, j) != (i == j ? 1.0 : 0.0)) {
                return false;
            }
        }
    }
    return true;
}

std::optional<double> RstDoubleMatrix::determinant() const {
    if (!((rows_ == 3 && cols_ == 3) || (rows_ == 4 && cols_ == 4))) {
        return std::nullopt;
    }
    // For a 4x4 matrix with last row 0 0 0 1 the block's determinant is that of the whole matrix.
    return determinant_3x3(values_.data(), cols_);
}

RstDoubleMatrix* RstDoubleMatrix::inverse() const {
    // Values and origin change places, so a matrix inverted twice returns bit for bit, without
    // division or a test for singularity.
    if (has_origin_) {
        RstDoubleMatrix* result = new RstDoubleMatrix(cols_, rows_, origin_.data(), affine_);
        result->origin_ = values_;
        result->has_origin_ = true;
        return result;
    }
    if (rows_ != cols_ || (rows_ != 3 && rows_ != 4)) {
        return nullptr;
    }
    double block[9];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            block[i * 3 + j] = at(i, j);
        }
    }
    double inv[9];
    if (!rst_invert_3x3(block, inv)) {
        return nullptr;
    }
    // Copying first brings along the size, the affine flag and, for 4x4, the last row; the block
    // and the offsets are then overwritten.
    RstDoubleMatrix* result = new RstDoubleMatrix(*this);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            result->values_[i * cols_ + j] = inv[i * 3 + j];
        }
    }
    if (rows_ == 4) {
        // The new offset is minus the inverted block times the old offset: y = 2x + 0.5 inverts to
        // x = 0.5y - 0.25.
        for (int i = 0; i < 3; ++i) {
            double terms[3] = {inv[i * 3 + 0] * at(0, 3), inv[i * 3 + 1] * at(1, 3),
                               inv[i * 3 + 2] * at(2, 3)};
            result->values_[i * 4 + 3] = -rst_ordered_sum(terms, 3);
        }
        // The last row stays as copied.
    }
    result->origin_ = values_;
    result->has_origin_ = true;
    return result;
}

RstDoubleMatrix RstDoubleMatrix::homogeneous() const {
    RstDoubleMatrix result(rows_ + 1, cols_ + 1, false);
    for (int i = 0; i < rows_; ++i) {
        for (int j = 0; j < cols_; ++j) {
            result.values_[static_cast<size_t>(i) * (cols_ + 1) + j] = at(i, j);
        }
    }
    // The constructor has zeroed everything else, so only the corner is left to set: element 15
    // when a 3x3 matrix grows to 4x4.
    result.values_[static_cast<size_t>(rows_) * (cols_ + 1) + cols_] = 1.0;
    return result;
}

RstDoubleMatrix RstDoubleMatrix::reduced() const {
    // Clamped at zero, so reducing an empty matrix does not yield a negative size. The dropped
    // last column holds the offsets, which a caller must read from the full matrix.
    int r = rows_ > 0 ? rows_ - 1 : 0;
    int c = cols_ > 0 ? cols_ - 1 : 0;
    RstDoubleMatrix result(r, c, false);
    for (int i = 0; i < r; ++i) {
        for (int j = 0; j < c; ++j) {
            result.values_[static_cast<size_t>(i) * c + j] = at(i, j);
        }
    }
    return result;
}
