// The CCITT coders refuse a missing input and a node that delivers no lines
// with -2 and their own texts.
#include <gtest/gtest.h>

#include "imaging/bilevel/decode_ccitt_bw_to_rle.h"
#include "imaging/bilevel/encode_mh.h"
#include "tests/support/create_refusals.h"

namespace {

TEST(BilevelCreateRefusals, EveryCreateOverLinesRefusesWhatDeliversNone) {
    kv::test::expect_refusals({
        {"RstDecodeMH::create()", [](RstRoot* in) { return RstDecodeMH::create(in); }},
        {"RstDecodeMR::create()", [](RstRoot* in) { return RstDecodeMR::create(in); }},
        {"RstDecodeMMR::create()", [](RstRoot* in) { return RstDecodeMMR::create(in); }},
        {"RstEncodeMH::create()", [](RstRoot* in) { return RstEncodeMH::create(in); }},
        {"RstEncodeMR::create()", [](RstRoot* in) { return RstEncodeMR::create(in); }},
        {"RstEncodeMMR::create()", [](RstRoot* in) { return RstEncodeMMR::create(in); }},
    });
}

} // namespace
