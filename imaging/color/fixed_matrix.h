// The colour matrix in fixed point with 12 fraction bits (value x 4096 kept
// as a signed 32-bit integer), the form in which the 8-bit matrix
// transformers hold their coefficients.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

class RstDoubleMatrix;

// Fixed-point helpers on raw values (units of 1/4096).
constexpr int RST_FIXED_SHIFT = 12;
constexpr int32_t RST_FIXED_ONE = 1 << RST_FIXED_SHIFT;
// A double to fixed point: times 4096, truncated toward zero.
int32_t rst_fixed_from_double(double v);
double rst_fixed_to_double(int32_t raw);
// floor(x * y / 4096), the product of two fixed-point values.
int32_t rst_fixed_mul(int32_t x, int32_t y);

class RstFixedMatrix {
public:
    // Copies rows x cols raw values, or zeros when `values` is null.
    RstFixedMatrix(int rows, int cols, const int32_t* values, bool affine);
    // Element by element conversion of a double matrix (truncated toward zero).
    explicit RstFixedMatrix(const RstDoubleMatrix& m);
    RstFixedMatrix(const RstFixedMatrix&) = default;
    RstFixedMatrix& operator=(const RstFixedMatrix&) = default;
    RstFixedMatrix(RstFixedMatrix&&) = default;
    RstFixedMatrix& operator=(RstFixedMatrix&&) = default;
    ~RstFixedMatrix() = default;

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    bool affine() const { return affine_; }
    void set_affine(bool affine) { affine_ = affine; }
    int32_t at(int i, int j) const { return values_[static_cast<size_t>(i) * cols_ + j]; }
    const int32_t* values() const { return values_.data(); }
    bool has_origin() const { return has_origin_; }

    // Every element becomes the fixed-point product of itself and `factor`.
    void scale(int32_t factor);
    // Upper-left 3x3 of a 3x3 or 4x4 matrix; none for other sizes.
    std::optional<int32_t> determinant() const;
    // Same rules as RstDoubleMatrix::inverse, the arithmetic done in doubles.
    RstFixedMatrix* inverse() const;
    RstFixedMatrix reduced() const;

private:
    int rows_ = 0;
    int cols_ = 0;
    std::vector<int32_t> values_;
    std::vector<int32_t> origin_; // the inverted values, when has_origin_
    bool has_origin_ = false;
    bool affine_ = false;

    void drop_origin() {
        origin_.clear();
        has_origin_ = false;
    }
};
