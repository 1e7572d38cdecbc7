// Objects of the wrong kind wherever a page leads the reader: each is
// refused with the code of a damaged file, or skipped where other readers
// skip it, and none is taken for what it is not. The bare "stream" keyword
// matters most: it parses to an object of a stream's kind with no data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/pdfread/pdf_imt_nodes.h"
#include "imaging/pdfread/tests/pdf_wrong_kind_support.h"
#include "imaging/pdfread/tests/pdfread_test_support.h"

using namespace pdfread_test;

namespace {

TEST(PdfWrongKind, IsRefusedOrSkippedNeverFollowed) {
    for (const KindCase& c : wrong_kind_cases()) {
        SCOPED_TRACE(c.name);
        const PageRun r = run_bytes(kind_document(c.page_entries, c.objects), 1);
        ASSERT_EQ(r.open, 0);
        EXPECT_EQ(r.read, c.read);
        if (c.read != 0) {
            continue;
        }
        EXPECT_EQ(r.load, c.load);
        if (c.load == 0) {
            EXPECT_EQ(r.objects.size(), c.nodes);
            ASSERT_EQ(r.end.size(), 2u);
            EXPECT_EQ(r.end[1], uint32_t(c.nodes + 1));
        }
    }
}

} // namespace
