/*
 * Checks the errno table against written-out numbers, so that a changed constant is noticed too,
 * and checks an error built from a real failed open.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/winerror/winerror.h"

namespace {

using namespace kv::winerror;

TEST(WinError, NumbersThatCallersTestFor) {
    const struct {
        int error;
        uint32_t code;
    } cases[] = {
        {0, 0},
        {ENOENT, 2},
        {ENOTDIR, 3},
        {EACCES, 5},
        {EPERM, 5},
        {EWOULDBLOCK, 32},
        {EBUSY, 32},
        {EEXIST, 80},
        {ENOSPC, 112},
        {EDQUOT, 112},
        {EROFS, 19},
        {ENAMETOOLONG, 206},
        {EPROTO, ERROR_GEN_FAILURE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromErrno(c.error), c.code) << "errno " << c.error;
}

TEST(WinError, FileErrorFromAFailedOpen) {
    const char* path = "/nonexistent-folder-kv/file";
    // The folder itself is missing, which open reports as ENOENT just like a missing file. The
    // code is therefore 2, not 3, which the table gives for ENOTDIR.
    ASSERT_LT(open(path, O_RDONLY), 0);
    FileError e = FileError::FromErrno(errno, "open", path);
    EXPECT_EQ(e.code(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(e.error_number(), ENOENT) << "callers with numbers of their own map the errno";
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
}

} // namespace
