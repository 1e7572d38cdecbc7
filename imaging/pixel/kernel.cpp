/*
 * Gives a kernel its own copy of a weight array: copying and assignment go through set(), which
 * checks the window, allocates and copies.
 */
#include "imaging/pixel/kernel.h"

#include <cstring>
#include <limits>
#include <new>

#include "imaging/core/status.h"

RstKernel::RstKernel(const RstKernel& other) : RstFilterWindow() {
    if (other.coefficients_) {
        set(other.width, other.height, other.anchor_x, other.anchor_y, other.coefficients_);
    }
}

RstKernel& RstKernel::operator=(const RstKernel& other) {
    if (this != &other) {
        if (other.coefficients_) {
            set(other.width, other.height, other.anchor_x, other.anchor_y, other.coefficients_);
        } else {
            // Assigning from a kernel without coefficients drops the old ones and still takes over
            // the window.
            delete[] coefficients_;
            coefficients_ = nullptr;
            static_cast<RstFilterWindow&>(*this) = other;
        }
    }
    return *this;
}

RstKernel::~RstKernel() {
    delete[] coefficients_;
}

void RstKernel::set(uint32_t w, uint32_t h, uint32_t ax, uint32_t ay, const int32_t* values) {
    const char* where = "RstKernel::set()";
    if (!values || w == 0 || h == 0 || ax >= w || ay >= h) {
        rst_report(RST_E_INVALID, where);
        return;
    }
    // The source may be this kernel's own array (a self-copy through set).
    int32_t* old = coefficients_;
    coefficients_ = nullptr;
    width = w;
    height = h;
    anchor_x = ax;
    anchor_y = ay;
    size_t count = size_t(w) * size_t(h);
    // The product above may have wrapped; the first test catches that by division, before the
    // count is used. The last one holds the number of weights to INT32_MAX.
    bool fits = size_t(w) <= std::numeric_limits<size_t>::max() / size_t(h) &&
                count <= std::numeric_limits<size_t>::max() / sizeof(int32_t) &&
                count <= size_t(std::numeric_limits<int32_t>::max());
    int32_t* fresh = fits ? new (std::nothrow) int32_t[count] : nullptr;
    if (!fresh) {
        delete[] old;
        rst_report(RST_E_NOMEM, where);
        return;
    }
    std::memcpy(fresh, values, count * sizeof(int32_t));
    // Freed after the copy, because `values` may point into this very array.
    delete[] old;
    coefficients_ = fresh;
}
