#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "imaging/core/memory_storage.h"
#include "imaging/pdf/tests/mrc_page_support.h"
#include "imaging/pdf/write_pdf_mrc.h"

namespace {

using namespace pdf_test;

// The page writer reduces and codes the golden canvas's layers as the
// manager's own MRC tests do by hand: the same file, byte for byte.
TEST(WritePdfMrc, TheGoldenCanvasComesOutAsTheManagerDrivenByHandWritesIt) {
    const std::string expected = golden_mrc_document();
    RstWritePDFManager::set_clock(&fixed_time);
    MemoryOutputStorage storage;
    RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, false);
    RstWritePDFKuqOption option(200, false, 0);
    auto* w = static_cast<RstWritePDFMRC*>(
        RstWritePDFMRC::create(golden_canvas().release(), m, nullptr, &option));
    ASSERT_NE(w, nullptr);
    int steps = 0;
    while (w->write() != 0) {
        ++steps;
    }
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(w->status(), 1);
    w->end();
    EXPECT_EQ(RstWriteMultiPageManager::release(m), 1);
    RstWritePDFManager::set_clock(nullptr);
    EXPECT_EQ(storage_bytes(storage), expected);
}

} // namespace
