// The Vmz writer's creates over the page's lines refuse a missing input and a
// node that delivers no lines with -2 and their own texts.
#include <gtest/gtest.h>

#include "imaging/formats/write_vmz_src_tee.h"
#include "tests/support/create_refusals.h"

namespace {

TEST(FormatsCreateRefusals, EveryCreateOverLinesRefusesWhatDeliversNone) {
    kv::test::expect_refusals({
        {"RstWriteVMZSRCTee::create()", [](RstRoot* in) { return RstWriteVMZSRCTee::create(in); }},
        {"RstWriteVMZSRCPace::create()",
         [](RstRoot* in) { return RstWriteVMZSRCPace::create(in); }},
    });
}

} // namespace
