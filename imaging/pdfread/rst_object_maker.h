// A node that makes one object instead of delivering lines: a page reader
// whose product is a whole canvas rather than a raster.
#pragma once

#include "imaging/core/node.h"
#include "imaging/core/status.h"

template <class T> class RstObjectMaker : public RstRoot {
public:
    using RstRoot::end;

    // A maker delivers no lines, so it has no raster header to give.
    void header(RstHeader&) const override { rst_report(RST_FAIL, "RstObjectMaker<T>::header()"); }
    bool initiate() override { return true; }
    // The object, owned by the caller; null after a report.
    virtual T make() = 0;
};
