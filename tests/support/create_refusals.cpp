/*
 * Feeds each create in a table up to three inputs and checks how it refuses them. One helper does
 * the checking: it records the reports, calls the create, then ends the input itself to prove that
 * ownership stayed with the caller. A flag set on the input's deletion tells the two moments
 * apart: it must be clear after the refusal and set after the end.
 */
#include "tests/support/create_refusals.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "imaging/core/color_type.h"
#include "imaging/core/status.h"
#include "tests/support/raster_rig.h"

namespace kv::test {

namespace {

using Reports = std::vector<std::pair<int, std::string>>;

const RstHeader kGray(8, 4, 8, 1, rst_color_type_gray());

// One refusal over `input`, which the caller has made and `deleted` watches;
// ends the input afterwards (or what the create made of it).
void expect_refused(const CreateRefusal& row, const std::function<RstRoot*(RstRoot*)>& create,
                    RstRoot* input, const bool* deleted, const char* what) {
    StatusRecorder status;
    RstRoot* made = create(input);
    EXPECT_EQ(made, nullptr) << what;
    // The whole list is compared, so a second report fails the row as much as a wrong text does.
    EXPECT_EQ(status.reports(), (Reports{{RST_E_INVALID, row.text}})) << what;
    if (made) {
        made->end();
        return;
    }
    if (!input) {
        return;
    }
    // The assertion returns from this helper on failure, so end() is not called on a deleted node.
    ASSERT_FALSE(*deleted) << what << ": the refused input was deleted";
    input->end();
    EXPECT_TRUE(*deleted) << what << ": the refused input outlived its end";
}

} // namespace

void HeaderOnlyNode::header(RstHeader& header) const {
    header = kGray;
}

void expect_refusals(const std::vector<CreateRefusal>& rows) {
    for (const CreateRefusal& row : rows) {
        SCOPED_TRACE(row.text);
        // Only fills the parameter: with a null input the helper returns before it reads the flag.
        bool unused = false;
        expect_refused(row, row.create, nullptr, &unused, "no input");
        bool deleted = false;
        expect_refused(row, row.create, new HeaderOnlyNode(&deleted), &deleted,
                       "a node without lines");
        if (row.bad_argument) {
            auto log = std::make_shared<SourceLog>();
            // Four lines of eight bytes, matching the 8 x 4 header at one byte a pixel.
            std::vector<std::vector<uint8_t>> lines(4, std::vector<uint8_t>(8, 0x80));
            RstRoot* reader = ScriptedLines::create(kGray, std::move(lines), log);
            expect_refused(row, row.bad_argument, reader, &log->deleted, "a bad argument");
        }
    }
}

} // namespace kv::test
