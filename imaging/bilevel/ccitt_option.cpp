/*
 * Implements the virtual clone() of the CCITT options through one shared helper.
 */
#include "imaging/bilevel/ccitt_option.h"

#include <new>

#include "imaging/core/status.h"

namespace {

// T is the concrete class, so its derived fields are copied too. Returns null after reporting a
// failed allocation.
template <class T> RstCodingOption* clone_or_report(const T& option, const char* text) {
    T* copy = new (std::nothrow) T(option);
    if (!copy) {
        rst_report(RST_E_NOMEM, text);
    }
    return copy;
}

} // namespace

RstCodingOption* RstMHOption::clone() const {
    return clone_or_report(*this, "RstMHOption::clone()");
}

RstCodingOption* RstMROption::clone() const {
    return clone_or_report(*this, "RstMROption::clone()");
}

RstCodingOption* RstMMROption::clone() const {
    return clone_or_report(*this, "RstMMROption::clone()");
}
