/*
 * Checks the wrapper around a library loaded at run time, first with paths that load nothing and
 * then with the fake library named by KV_FAKE_VMZAPI.
 */
#include "pushscan/vmz_api.h"

#include <gtest/gtest.h>

namespace {

TEST(VmzApi, MissingLibraryAnswersAsAbsent) {
    for (const char* path : {"", "/nonexistent/libvmzapi.so"}) {
        CVmzApi api{std::string(path)};
        EXPECT_FALSE(api.IsLoaded());
        EXPECT_FALSE(api.IsAvailable());
        EXPECT_EQ(api.GetInformation(1), "");
        EXPECT_FALSE(api.CreateFromImageFile("a.tif", "a.vmz"));
        EXPECT_FALSE(api.CreateBinder("b.vmz", 0));
        // Inserting and merging answer true even with no library, unlike the create calls, so true
        // from them does not prove that a file was written.
        EXPECT_TRUE(api.InsertIntoBinder("b.vmz", "a.vmz"));
        EXPECT_TRUE(api.MergeFiles({"a.vmz"}, "c.vmz"));
        EXPECT_FALSE(api.RunProgram());
    }
}

TEST(VmzApi, BoundLibraryGetsTheRecordsItExpects) {
    CVmzApi api{std::string(KV_FAKE_VMZAPI)};
    ASSERT_TRUE(api.IsLoaded());
    EXPECT_TRUE(api.IsAvailable());
    EXPECT_EQ(api.GetInformation(6), "info-6");
    EXPECT_TRUE(api.CreateBinder("b.vmz", 7));
    // Only the second argument differs from the call before, so the refusal shows that it reaches
    // the library and that the answer comes back.
    EXPECT_FALSE(api.CreateBinder("b.vmz", 8));
    EXPECT_TRUE(api.InsertIntoBinder("b.vmz", "a.vmz")) << "inserted after the last document";
    EXPECT_FALSE(api.CreateFromImageFile("a.tif", "a.vmz")) << "entry point missing: false";
    EXPECT_TRUE(api.MergeFiles({}, "c.vmz"));
}

} // namespace
