// Small dense matrices of the colour conversions: 3x3 linear maps and 4x4
// homogeneous (affine) maps whose last column holds offsets.
//
// Every sum of products is added smallest term first, so that small terms are
// not lost against large ones. An inverse remembers the values it was made
// from: inverting it again gives those values back exactly.
#pragma once

#include <optional>
#include <vector>

class RstDoubleMatrix {
public:
    // Copies rows x cols values (row-major), or sets them all to 0.0 when
    // `values` is null.
    RstDoubleMatrix(int rows, int cols, const double* values, bool affine);
    RstDoubleMatrix(int rows, int cols, bool affine = false);
    RstDoubleMatrix(const RstDoubleMatrix&) = default;
    RstDoubleMatrix& operator=(const RstDoubleMatrix&) = default;
    RstDoubleMatrix(RstDoubleMatrix&&) = default;
    RstDoubleMatrix& operator=(RstDoubleMatrix&&) = default;
    ~RstDoubleMatrix() = default;

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    bool affine() const { return affine_; }
    void set_affine(bool affine) { affine_ = affine; }
    bool empty() const { return values_.empty(); }

    double at(int i, int j) const { return values_[static_cast<size_t>(i) * cols_ + j]; }
    // Writable element; changing values through it drops the origin.
    double& at(int i, int j) {
        drop_origin();
        return values_[static_cast<size_t>(i) * cols_ + j];
    }
    const double* values() const { return values_.data(); }
    bool has_origin() const { return has_origin_; }
    const std::vector<double>* origin() const { return has_origin_ ? &origin_ : nullptr; }

    // this = this x right. The caller guarantees cols() == right.rows().
    void multiply(const RstDoubleMatrix& right);
    void scale(double factor);
    // Square and exactly 1.0 on the diagonal, 0.0 elsewhere.
    bool is_identity() const;
    // The determinant of a 3x3 matrix, or of the upper-left 3x3 block of a 4x4
    // (homogeneous) matrix; none for any other size.
    std::optional<double> determinant() const;
    // A new matrix owned by the caller, or null: not square, not 3x3 or 4x4,
    // or singular. A 4x4 matrix is inverted as homogeneous (last row 0 0 0 1).
    RstDoubleMatrix* inverse() const;
    // (rows + 1) x (cols + 1), the new last row 0 ... 0 1; affine false.
    RstDoubleMatrix homogeneous() const;
    // The upper-left (rows - 1) x (cols - 1) block; affine false.
    RstDoubleMatrix reduced() const;

private:
    int rows_ = 0;
    int cols_ = 0;
    std::vector<double> values_;
    std::vector<double> origin_; // the inverted values, when has_origin_
    bool has_origin_ = false;
    bool affine_ = false;

    void drop_origin() {
        origin_.clear();
        has_origin_ = false;
    }
};

RstDoubleMatrix operator*(const RstDoubleMatrix& left, const RstDoubleMatrix& right);

// Adds the terms in order of ascending magnitude (the terms are reordered).
double rst_ordered_sum(double* terms, int count);

// The inverse of a 3x3 block given row-major in `a` (nine values) into `out`;
// false when its determinant is exactly 0.0.
bool rst_invert_3x3(const double* a, double* out);
