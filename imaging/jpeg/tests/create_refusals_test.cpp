// The JPEG creates over lines refuse a missing input and a node that
// delivers no lines with -2 and their own texts.
#include <gtest/gtest.h>

#include "imaging/jpeg/write_jpeg.h"
#include "tests/support/create_refusals.h"

namespace {

TEST(JPEGCreateRefusals, EveryCreateOverLinesRefusesWhatDeliversNone) {
    kv::test::expect_refusals({
        {"RstEncodeJPEG::create()", [](RstRoot* in) { return RstEncodeJPEG::create(in, nullptr); }},
    });
}

} // namespace
