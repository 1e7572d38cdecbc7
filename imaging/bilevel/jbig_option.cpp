/*
 * Duplicates T.85 and T.43 option objects behind a base-class pointer: each clone copies all
 * fields, and a failed allocation is reported and comes back as null.
 */
#include "imaging/bilevel/jbig_option.h"

#include <new>

#include "imaging/core/status.h"

RstCodingOption* RstEncodeJBIGT85Option::clone() const {
    auto* copy = new (std::nothrow) RstEncodeJBIGT85Option(*this);
    if (!copy) {
        rst_report(RST_E_NOMEM, "RstEncodeJBIGT85Option::clone()");
    }
    return copy;
}

RstCodingOption* RstEncodeJBIGT43Option::clone() const {
    auto* copy = new (std::nothrow) RstEncodeJBIGT43Option(*this);
    if (!copy) {
        rst_report(RST_E_NOMEM, "RstEncodeJBIGT43Option::clone()");
    }
    return copy;
}
