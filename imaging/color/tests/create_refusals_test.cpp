// The colour creates that read lines themselves refuse a missing input and a
// node that delivers no lines with -2 and their own texts.
#include <gtest/gtest.h>

#include "imaging/color/lab_conversion.h"
#include "tests/support/create_refusals.h"

namespace {

TEST(ColorCreateRefusals, EveryCreateOverLinesRefusesWhatDeliversNone) {
    kv::test::expect_refusals({
        {"RstConvertLabToiLab::create()",
         [](RstRoot* in) { return RstConvertLabToiLab::create(in); }},
    });
}

} // namespace
