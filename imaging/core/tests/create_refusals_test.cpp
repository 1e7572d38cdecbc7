// The core creates over lines refuse a missing input, a node that delivers no
// lines and their own bad arguments with -2 and their own texts.
#include <gtest/gtest.h>

#include <cstdint>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/byte_decode.h"
#include "imaging/core/color_type.h"
#include "imaging/core/compose.h"
#include "imaging/core/nested_process.h"
#include "imaging/core/packbits.h"
#include "imaging/core/push_pull_bridge.h"
#include "imaging/core/push_write.h"
#include "imaging/core/rle_convert.h"
#include "imaging/core/unpackbits.h"
#include "imaging/core/write_code.h"
#include "imaging/core/write_raw.h"
#include "tests/support/create_refusals.h"

namespace {

// Gives the bridge's create a usable writer, so that a refusal there is due to the input or to a
// null writer passed on purpose.
class DiscardingPushWriter : public RstPushWrite {
public:
    explicit DiscardingPushWriter(OutputStorage* output)
        : RstPushWrite(output, RstHeader(8, 4, 8, 1, rst_color_type_gray()), 0, 0) {}
    // 8 is the byte count of one line under the header above: 8 pixels of 8 bits.
    int write(const uint8_t*) override { return 8; }
};

// Each entry pairs the expected failure text with a create called on the input it is handed. A
// second function, where present, spoils one of the create's own arguments instead: a part height,
// line size or capacity of 0, a null writer, or an output without memory.
TEST(CoreCreateRefusals, EveryCreateOverLinesRefusesWhatDeliversNone) {
    // Serves both as the storage's memory and as the target of RstWriteMemory. Four lines of 8
    // bytes need 32, so its size is no reason to refuse.
    uint8_t block[256];
    ByteArrayOutputStorage storage(block, sizeof block);
    // An output over no memory, the bad argument for RstWriteCode.
    ByteArrayOutputStorage failed(nullptr, 0);
    DiscardingPushWriter writer(&storage);
    // Same shape as the writer's header.
    const RstHeader gray(8, 4, 8, 1, rst_color_type_gray());
    // The functions hold the locals above by reference, so those must be declared before this
    // call. A new create over lines belongs in this table, with a second function if it has
    // arguments of its own to refuse.
    kv::test::expect_refusals({
        {"RstReinterpret::create()", [&](RstRoot* in) { return RstReinterpret::create(in, gray); }},
        {"RstNestedProcessRaw::create()",
         [](RstRoot* in) { return RstNestedProcessRaw::create(in, 2); },
         [](RstRoot* in) { return RstNestedProcessRaw::create(in, 0); }},
        {"RstNestedProcessCode::create()",
         [](RstRoot* in) { return RstNestedProcessCode::create(in, 16); }},
        {"RstPackBits::create()", [](RstRoot* in) { return RstPackBits::create(in); }},
        {"RstUnPackBits::create()", [](RstRoot* in) { return RstUnPackBits::create(in); }},
        {"RstByteDecode::create()", [](RstRoot* in) { return RstByteDecode::create(in); }},
        {"RstEncodeRLE::create()", [](RstRoot* in) { return RstEncodeRLE::create(in); }},
        {"RstDecodeRLE::create()", [](RstRoot* in) { return RstDecodeRLE::create(in); }},
        {"RstPushPullWriteBridge::create()",
         [&](RstRoot* in) { return RstPushPullWriteBridge::create(in, &writer, &storage); },
         [&](RstRoot* in) { return RstPushPullWriteBridge::create(in, nullptr, &storage); }},
        {"RstWriteCode::create()",
         [&](RstRoot* in) { return RstWriteCode::create(in, &storage, false); },
         [&](RstRoot* in) { return RstWriteCode::create(in, &failed, false); }},
        {"RstWriteRaw::create()",
         [&](RstRoot* in) { return RstWriteRaw::create(in, &storage, 8, false, false); },
         [&](RstRoot* in) { return RstWriteRaw::create(in, &storage, 0, false, false); }},
        {"RstWriteMemory::create",
         [&](RstRoot* in) { return RstWriteMemory::create(in, block, 8, int(sizeof block)); },
         [&](RstRoot* in) { return RstWriteMemory::create(in, block, 8, 0); }},
    });
}

} // namespace
