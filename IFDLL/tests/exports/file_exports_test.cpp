// The PC-fax book and backup exports as callers see them.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "yarnstok.h"

namespace {

std::u16string U16(const std::string& s) {
    return std::u16string(s.begin(), s.end()); // test paths are ASCII
}

class FileExports : public ::testing::Test {
protected:
    // Puts one record in a PC-fax list (MyFax) and one in a machine list (Fax). Each file format
    // carries only one of the two kinds, so the counts after reading back tell which lists
    // travelled.
    void SetUp() override {
        env.set("KV_REGISTRY_DIR", dir.path());
        data = ABIFData_Create();
        CAbifMyFaxData r = {};
        r.number = 1;
        r.name[0] = u'A';
        ASSERT_EQ(ABIFData_Add_MyFax(data, 1, &r), ABIF_OK);
        CAbifFaxData f = {};
        f.number = 3;
        f.name[0] = u'F';
        ASSERT_EQ(ABIFData_Add_Fax(data, 1, &f), ABIF_OK);
    }
    void TearDown() override { ABIFData_Delete(data); }

    kv::test::TempDir dir;
    kv::test::ScopedEnv env;
    AbifData* data = nullptr;
};

// The container is valid in each call, so the null path is what gets reported. Lock has no result
// code and answers with a null pointer instead.
TEST_F(FileExports, NullPathsAreRefused) {
    EXPECT_EQ(AbifGADFile_Read(nullptr, data, 0), ABIF_ERR_NULL_ARGUMENT);
    EXPECT_EQ(AbifGADFile_Write(nullptr, data, 0), ABIF_ERR_NULL_ARGUMENT);
    EXPECT_EQ(AbifGADFile_Add(nullptr, data, 0), ABIF_ERR_NULL_ARGUMENT);
    EXPECT_EQ(AbifGADFile_Update(nullptr, data, data, data, 0), ABIF_ERR_NULL_ARGUMENT);
    EXPECT_EQ(AbifGADFile_Lock(nullptr), nullptr);
    EXPECT_EQ(Abif_PabBackup(nullptr, data, 0), ABIF_ERR_NULL_ARGUMENT);
    EXPECT_EQ(Abif_PabRestore(nullptr, data, 0), ABIF_ERR_NULL_ARGUMENT);
}

TEST_F(FileExports, BookAndLockThroughTheExports) {
    const std::u16string book = U16(dir.file("book.kvd"));
    ASSERT_EQ(AbifGADFile_Write(book.c_str(), data, 0), ABIF_OK);
    AbifGADLock* lock = AbifGADFile_Lock(book.c_str());
    ASSERT_NE(lock, nullptr);
    // A held lock stops writing even for the program that took it: Write returns 32. Reading the
    // same book still works, as the next call shows.
    EXPECT_EQ(AbifGADFile_Write(book.c_str(), data, 0), 32u);
    AbifData* back = ABIFData_Create();
    EXPECT_EQ(AbifGADFile_Read(book.c_str(), back, 0), ABIF_OK);
    EXPECT_EQ(ABIFData_GetCount_MyFax(back), 1);
    EXPECT_EQ(ABIFData_GetCount_Fax(back), 0) << "only the PC-fax lists are in the book";
    // After this call the book can be written again, which the last write of the test proves.
    AbifGADFile_Unlock(lock);
    AbifGADFile_Unlock(lock); // a second time: no longer a handle, ignored
    EXPECT_EQ(AbifGADFile_Write(book.c_str(), data, 0), ABIF_OK);
    ABIFData_Delete(back);
}

// The mirror image of the book test: the backup brings back the Fax record with its number 3 and
// leaves MyFax empty.
TEST_F(FileExports, BackupAndRestoreThroughTheExports) {
    const std::u16string kvb = U16(dir.file("book.kvb"));
    ASSERT_EQ(Abif_PabBackup(kvb.c_str(), data, 0), ABIF_OK);
    AbifData* back = ABIFData_Create();
    ASSERT_EQ(Abif_PabRestore(kvb.c_str(), back, 0), ABIF_OK);
    EXPECT_EQ(ABIFData_GetCount_Fax(back), 1);
    EXPECT_EQ(ABIFData_GetCount_MyFax(back), 0) << "PC-fax lists do not travel";
    CAbifFaxData f;
    ASSERT_EQ(ABIFData_GetAt_Fax(back, 0, &f), ABIF_OK);
    EXPECT_EQ(f.number, 3);
    // The container already holds a restored record here. A missing file gives the result 2, the
    // same as an update in a folder that does not exist.
    EXPECT_EQ(Abif_PabRestore(U16(dir.file("missing.kvb")).c_str(), back, 0), 2u);
    ABIFData_Delete(back);
}

} // namespace
