// The exports as callers see them: only yarnstok.h and libyarnstok.so.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "IFDLL/tests/exports/list_api_support.h"
#include "yarnstok.h"

namespace {

using yarnstok_test::AllLists;
using yarnstok_test::ListApi;

// Fills count records of size bytes with the low byte of each generator value. The fixed seed
// gives the same bytes on every run, so a failure can be repeated.
std::vector<uint8_t> RandomRecords(size_t size, int count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(size * size_t(count));
    for (uint8_t& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

// Handles that must be refused without being read.
std::vector<AbifData*> BadHandles() {
    AbifData* freed = ABIFData_Create();
    ABIFData_Delete(freed);
    // Static, so that the address still points at real memory after the function returns. The last
    // two pointers are bare numbers that must not be followed.
    static int not_a_container[64];
    return {nullptr, freed, reinterpret_cast<AbifData*>(not_a_container),
            reinterpret_cast<AbifData*>(uintptr_t(0xDEADBEEF0)),
            reinterpret_cast<AbifData*>(uintptr_t(1))};
}

TEST(Exports, BadHandlesAreRefusedByEveryContainerExport) {
    // 536870922 is 0x2000000A, written out to pin the number callers see. The count exports return
    // errors in the same int32_t as a count, so a positive result alone does not mean that there
    // are records.
    EXPECT_EQ(ABIFData_GetCount_Fax(nullptr), 536870922);
    const std::vector<uint8_t> record(1000, 0);
    std::vector<uint8_t> out(1000);
    for (AbifData* bad : BadHandles()) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(bad));
        for (const ListApi& l : AllLists()) {
            SCOPED_TRACE(l.name);
            EXPECT_EQ(l.add(bad, 1, record.data()), ABIF_ERR_BAD_HANDLE);
            EXPECT_EQ(l.get_at(bad, 0, out.data()), ABIF_ERR_BAD_HANDLE);
            // With both the handle and the destination bad, the handle's error wins, so the
            // container is checked first.
            EXPECT_EQ(l.get_at(bad, 0, nullptr), ABIF_ERR_BAD_HANDLE);
            EXPECT_EQ(l.get_count(bad), int32_t(ABIF_ERR_BAD_HANDLE));
            EXPECT_EQ(l.set_limit(bad, 5), ABIF_ERR_BAD_HANDLE);
        }
        ABIFData_Delete(bad); // ignored
    }
}

// Offers each list one record more than its default limit in a single call. The call reports
// ABIF_ERR_LIMIT, yet the records that fit are stored: an add over the limit is partial, not
// undone.
TEST(Exports, NewContainersHaveTheDefaultLimits) {
    AbifData* d = ABIFData_Create();
    ASSERT_NE(d, nullptr);
    for (const ListApi& l : AllLists()) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(l.get_count(d), 0);
        const std::vector<uint8_t> records = RandomRecords(l.record_size, l.default_limit + 1, 1);
        EXPECT_EQ(l.add(d, l.default_limit + 1, records.data()), ABIF_ERR_LIMIT);
        EXPECT_EQ(l.get_count(d), l.default_limit);
    }
    ABIFData_Delete(d);
}

TEST(Exports, RecordsComeBackByteIdenticalInTheirOrder) {
    AbifData* d = ABIFData_Create();
    uint32_t seed = 10;
    for (const ListApi& l : AllLists()) {
        SCOPED_TRACE(l.name);
        // A default limit can be below 3, as the subject list's limit of 1 is, and asking for more
        // would turn the add into a limit error.
        const int n = std::min(l.default_limit, 3);
        // A new seed for each list gives it different bytes, so records that landed in another
        // list of the same container would not compare equal.
        const std::vector<uint8_t> in = RandomRecords(l.record_size, n, seed++);
        ASSERT_EQ(l.add(d, n, in.data()), ABIF_OK);
        for (int i = 0; i < n; ++i) {
            // The 16 spare bytes are filled with 0xCC, and the first of them is checked after the
            // copy. A copy that ran over the record's end would change it without leaving the
            // vector.
            std::vector<uint8_t> out(l.record_size + 16, 0xCC);
            ASSERT_EQ(l.get_at(d, i, out.data()), ABIF_OK);
            EXPECT_EQ(
                0, std::memcmp(out.data(), in.data() + size_t(i) * l.record_size, l.record_size));
            EXPECT_EQ(out[l.record_size], 0xCC) << "nothing past the record";
        }
    }
    ABIFData_Delete(d);
}

// Two records make 0 and 1 the valid indexes. Index 99 with a null destination must report the
// null, not the index; with a real destination, -1, 2 and INT32_MIN are all index errors and 1
// succeeds.
TEST(Exports, GetAtChecksTheDestinationBeforeTheIndex) {
    AbifData* d = ABIFData_Create();
    CAbifFaxData fax[2] = {};
    ASSERT_EQ(ABIFData_Add_Fax(d, 2, fax), ABIF_OK);
    CAbifFaxData out;
    const struct {
        int32_t index;
        bool null_destination;
        AbifResult result;
    } cases[] = {
        {99, true, ABIF_ERR_NULL_ARGUMENT},
        {-1, true, ABIF_ERR_NULL_ARGUMENT},
        {0, true, ABIF_ERR_NULL_ARGUMENT},
        {-1, false, ABIF_ERR_INDEX},
        {2, false, ABIF_ERR_INDEX},
        {INT32_MIN, false, ABIF_ERR_INDEX},
        {1, false, ABIF_OK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ABIFData_GetAt_Fax(d, c.index, c.null_destination ? nullptr : &out), c.result)
            << c.index;
    EXPECT_EQ(ABIFData_Add_Fax(d, 1, nullptr), ABIF_ERR_NULL_ARGUMENT);
    ABIFData_Delete(d);
}

// The list starts with a limit of 1, so of two subjects only A is kept. A limit of -1 then lets
// both in, making 3. A limit of 0 refuses the next one but removes nothing.
TEST(Exports, SubjectLimitAndLimitSetters) {
    AbifData* d = ABIFData_Create();
    CAbifEMailSubjectData subjects[2] = {};
    subjects[0].text[0] = u'A';
    subjects[1].text[0] = u'B';
    EXPECT_EQ(ABIFData_Add_EMailSubject(d, 2, subjects), ABIF_ERR_LIMIT);
    ASSERT_EQ(ABIFData_GetCount_EMailSubject(d), 1);
    CAbifEMailSubjectData out;
    ASSERT_EQ(ABIFData_GetAt_EMailSubject(d, 0, &out), ABIF_OK);
    EXPECT_EQ(out.text[0], u'A');

    EXPECT_EQ(ABIFData_SetLimit_EMailSubject(d, -1), ABIF_OK);
    EXPECT_EQ(ABIFData_Add_EMailSubject(d, 2, subjects), ABIF_OK);
    EXPECT_EQ(ABIFData_GetCount_EMailSubject(d), 3);
    EXPECT_EQ(ABIFData_SetLimit_EMailSubject(d, 0), ABIF_OK);
    EXPECT_EQ(ABIFData_Add_EMailSubject(d, 1, subjects), ABIF_ERR_LIMIT);
    EXPECT_EQ(ABIFData_GetCount_EMailSubject(d), 3) << "records beyond a lowered limit stay";
    ABIFData_Delete(d);
}

// Pairs each bad container with arguments that are otherwise good or null, and expects the
// handle's error every time. The valid container is used afterwards to reach the checks that come
// later.
TEST(Exports, WorkNotInTheLibraryYetChecksEveryContainerFirst) {
    AbifData* good = ABIFData_Create();
    AbifData* freed = ABIFData_Create();
    ABIFData_Delete(freed);
    char16_t device[260] = {};
    char16_t passcode[5] = {};
    const char16_t* path = u"/nonexistent/book.kvd";
    for (AbifData* bad : {static_cast<AbifData*>(nullptr), freed}) {
        EXPECT_EQ(AbifGADFile_Read(path, bad, 0), ABIF_ERR_BAD_HANDLE);
        EXPECT_EQ(AbifGADFile_Write(path, bad, 0), ABIF_ERR_BAD_HANDLE);
        EXPECT_EQ(AbifGADFile_Add(path, bad, 0), ABIF_ERR_BAD_HANDLE);
        // The bad handle stands in the middle here and last in the device update, so checking only
        // the first container would not be enough.
        EXPECT_EQ(AbifGADFile_Update(path, good, bad, good, 0), ABIF_ERR_BAD_HANDLE);
        // The device is null as well, yet the container's error is returned. The same call with a
        // good container, further down, reports the null argument.
        EXPECT_EQ(AbifDevice_ReadData(nullptr, bad, 0, passcode), ABIF_ERR_BAD_HANDLE);
        EXPECT_EQ(AbifDevice_UpdateData(device, good, good, bad, 0, passcode), ABIF_ERR_BAD_HANDLE);
        EXPECT_EQ(Abif_Import(0, u"", 14, bad, 0x200), ABIF_ERR_BAD_HANDLE);
        EXPECT_EQ(Abif_Export(path, 1, bad, 0), ABIF_ERR_BAD_HANDLE);
        EXPECT_EQ(Abif_PabBackup(path, bad, 0), ABIF_ERR_BAD_HANDLE);
        EXPECT_EQ(Abif_PabRestore(path, bad, 0), ABIF_ERR_BAD_HANDLE);
    }
    EXPECT_EQ(AbifGADFile_Update(path, good, good, good, 0), 2u) << "the folder does not exist";
    EXPECT_EQ(AbifDevice_GetStatus(nullptr, 0), ABIF_ERR_NULL_ARGUMENT);
    EXPECT_EQ(AbifDevice_CertificationPassword(nullptr, 31, passcode), ABIF_ERR_NULL_ARGUMENT);
    EXPECT_EQ(AbifDevice_ReadData(nullptr, good, 8, passcode), ABIF_ERR_NULL_ARGUMENT);
    // The read now reaches the device layer; with no device it fails, never succeeds.
    EXPECT_NE(AbifDevice_ReadData(device, good, 8, passcode), ABIF_OK);
    // Locking reports failure only through a null pointer, and Unlock accepts that null, so a
    // caller may pass the result on unchecked.
    EXPECT_EQ(AbifGADFile_Lock(path), nullptr);
    AbifGADFile_Unlock(nullptr);
    // An address that did not come from Lock must be ignored, just as a foreign container handle
    // is.
    static int not_a_lock[8];
    AbifGADFile_Unlock(reinterpret_cast<AbifGADLock*>(not_a_lock));
    ABIFData_Delete(good);
}

TEST(Exports, EncodeAndDecode) {
    const uint8_t key[] = {0x3E, 0x61, 0xC4, 0x0D, 0x92, 0xB7, 0x58};
    const uint8_t data[4] = {1, 2, 3, 4};
    uint8_t out[16], in_place[8] = {1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE};
    std::memset(out, 0xAA, sizeof out);
    // Four bytes are padded with zeros to a block of eight, and the return value is the padded
    // length. The output buffer must therefore have room for the rounded-up size, not just for the
    // input's.
    EXPECT_EQ(Abif_Encode(key, 7, out, data, 4), 8);
    EXPECT_EQ(out[8], 0xAA) << "8 bytes written, no more";
    // Source and destination may be the same buffer, provided it has room for the padding. The
    // 0xEE bytes after the data must not leak into the result, which has to match the
    // separate-buffer one.
    EXPECT_EQ(Abif_Encode(key, 7, in_place, in_place, 4), 8);
    EXPECT_EQ(0, std::memcmp(out, in_place, 8));
    uint8_t back[8];
    Abif_Decode(key, 7, back, out, 8);
    // Decoding gives back the padding too. The original length of 4 is not stored anywhere, so the
    // caller has to remember it.
    const uint8_t padded[8] = {1, 2, 3, 4, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(back, padded, 8));
    // An input length of 0 returns 0, with no block of padding added.
    EXPECT_EQ(Abif_Encode(key, 7, out, data, 16 - 16), 0);

    // Key length 0 or below: nothing written, nothing read.
    uint8_t untouched[8];
    std::memset(untouched, 0x55, 8);
    EXPECT_EQ(Abif_Encode(key, 0, untouched, data, 4), 0);
    EXPECT_EQ(Abif_Encode(key, -1, untouched, data, 4), 0);
    Abif_Decode(key, 0, untouched, out, 8);
    for (uint8_t b : untouched)
        EXPECT_EQ(b, 0x55);
}

TEST(Exports, SetUpCallsSucceed) {
    EXPECT_EQ(Abif_Initialize(0x20804), ABIF_OK);
    EXPECT_EQ(Abif_SetHelpFileName(u"/usr/share/kelovekar/help/Book.chm"), ABIF_OK);
    EXPECT_EQ(Abif_SetHelpFileName(nullptr), ABIF_OK);
}

} // namespace
