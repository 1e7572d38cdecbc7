// The Vmz saver's documents, read by the Vmz tests' own reader.
#include "common/savers/vmz_page_saver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/savers/tests/saver_test_support.h"
#include "tests/support/image_compare.h"
#include "tests/support/run_tool.h"

namespace fs = std::filesystem;

namespace {

using saver_test::FixedClock;

// Runs the saver in the fixture's folder and passes the finished document to a separate Python
// reader, whose text output the tests search.
class VmzSaver : public saver_test::DocumentSaverTest {
protected:
    // The reader's key=value lines, or its complaint.
    std::string read(const std::string& name) const {
        kv::test::ToolResult r =
            kv::test::run_tool({kv::test::python(),
                                std::string(KV_SOURCE_DIR) + "/imaging/formats/tests/vmz_reader.py",
                                "read", dir_ + "/" + name});
        // The leading newline lets a search such as "\npages=3\n" match a whole line even when it
        // is the first one printed.
        return r.ok() ? "\n" + r.out : "error: " + r.err;
    }
};

TEST_F(VmzSaver, OneDocumentPerEventWithEveryPage) {
    {
        CVmzPageSaver saver(&clock_, "ZT Pelvorant M5570 QD Scanner");
        // A failed ASSERT inside the helper only returns from the helper; this wrapper ends the
        // test as well.
        ASSERT_NO_FATAL_FAILURE(save_three_page_event(saver, "vmz"));
    }
    ASSERT_EQ(files(), std::vector<std::string>{"120314101507-001.vmz"});
    const std::string r = read("120314101507-001.vmz");
    EXPECT_NE(r.find("\npages=3\n"), std::string::npos) << r;
    EXPECT_NE(r.find("\nobjects=6\n"), std::string::npos) << r;
    EXPECT_NE(r.find("page.0.dpi=100\n"), std::string::npos) << r;
    EXPECT_NE(r.find(" - ZT Pelvorant M5570 QD Scanner\n"), std::string::npos) << r;
}

TEST_F(VmzSaver, RefusedPageKeepsTheEarlierPagesInACompleteFile) {
    CVmzPageSaver saver(&clock_, "M5570 QD");
    ASSERT_TRUE(saver.SetFolder(dir_));
    ASSERT_TRUE(save(saver, 160, 200, 24, 100));
    // A bilevel page 8 pixels wide is more than a Vmz page can be.
    EXPECT_FALSE(save(saver, 8, 200, 1, 100));
    // Finish has not been called here, yet the document is already listed: the refused page itself
    // closes it with the one page saved before.
    ASSERT_EQ(saver.WrittenFiles().size(), 1u);
    const std::string r = read("120314101507-001.vmz");
    EXPECT_NE(r.find("\npages=1\n"), std::string::npos) << r;
}

TEST_F(VmzSaver, FullDiskLeavesNoFileCountedAsSaved) {
    // The helper accepts a failure either from one of up to three page saves or from Finish, since
    // buffered output may meet the full disk late.
    expect_full_disk_leaves_nothing<CVmzPageSaver>("M5570 QD");
}

} // namespace
