// The share-data file: its exact bytes, what the reader refuses and sets
// aside, the records the writer leaves out, and a write that fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "AddressBook/share/tests/share_test_support.h"
#include "platform/registry/registry.h"
#include "tests/support/files.h"
#include "tests/support/unprivileged.h"

namespace {

using namespace share_test;

// Two lower-case digits for each byte, the high half first, so 0x1c becomes "1c". Nothing is put
// between the bytes, and a failed comparison prints readable text.
std::string Hex(const std::vector<uint8_t>& b) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s.push_back(digits[c >> 4]);
        s.push_back(digits[c & 15]);
    }
    return s;
}

// Answers false on every stat failure, not only for a missing file, so a folder that cannot be
// searched also counts as absent.
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The writer takes its records from the history that shares_ was built on, so a test fills
// history_ through List and then calls WriteShareData.
class ShareDataFile : public SharesFixture {
protected:
    void List(std::initializer_list<CAdrShareData> records) {
        CAdrArray<CAdrShareData> list;
        for (const CAdrShareData& s : records)
            list.Add(std::make_unique<CAdrShareData>(s));
        history_.SetShareList(list);
    }
};

// The forty bytes are one record. With an empty user and password the data is 13 bytes of version
// string, 1 flag byte, 5 and 5 bytes for the two empty strings and 2 for the count. These 26 bytes
// are padded to 32, and the length block adds 8.
TEST_F(ShareDataFile, AnEmptyListWritesTheFortyBytesOfAHeaderAlone) {
    ASSERT_TRUE(shares_.WriteShareData());
    const std::vector<uint8_t> bytes = kv::test::read_bytes(DataPath());
    // The text holds only under the default key. The fixture gives each test its own registry
    // folder, so no key setting gets in the way.
    EXPECT_EQ(Hex(bytes), "1c09ff39e40c6a9d368f5c5a932938b2c3744cd40d53228817981f64089ef123"
                          "0d7b2c7ea78158c2");
    struct stat st;
    ASSERT_EQ(stat(DataPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // it holds passwords
    EXPECT_TRUE(Shown().empty());
}

TEST_F(ShareDataFile, RecordsReadBackWithTheirFieldsAndScanUser) {
    // The reader drops a scan user whose account is missing, so the account has to exist before
    // the file is read back.
    system_.accounts = {u"ZT_ab12CD34"};
    shares_.m_nScanUser = 1;
    shares_.m_strScanUser = u"ZT_ab12CD34";
    shares_.m_strScanPassword = u"";
    // The second record has both flags off and a share name outside ASCII, so neither the flags
    // nor the UTF-16 text can come back right by being left at a default.
    List({Share(3, u"SCAN_AB12CD34$"), Share(32, u"\u5171\u6709", false, false)});
    ASSERT_TRUE(shares_.WriteShareData());

    CQuillmereShares fresh(history_, system_);
    // fresh works on the same history_ as shares_. Without emptying the list here, the records
    // checked below could be the ones List put there and not those from the file.
    history_.SetShareList(CAdrArray<CAdrShareData>());
    ASSERT_TRUE(fresh.ReadShareData());
    EXPECT_EQ(fresh.m_nScanUser, 1);
    EXPECT_EQ(fresh.m_strScanUser, u"ZT_ab12CD34");
    EXPECT_EQ(fresh.m_strScanPassword, u"");
    const CAdrArray<CAdrShareData>& list = history_.ShareList();
    ASSERT_EQ(list.GetSize(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        CAdrShareData want =
            i == 0 ? Share(3, u"SCAN_AB12CD34$") : Share(32, u"\u5171\u6709", false, false);
        EXPECT_TRUE(list[i]->IsEqual(&want, 1)) << i; // share number 0, create-user 0
    }
}

TEST_F(ShareDataFile, TheWriterLeavesOutRecordsWithoutServerOrShareName) {
    CAdrShareData no_share = Share(5, u"");
    // Share(0, "B") lacks the server and no_share lacks the share name. Records 1 and 7 stay, in
    // list order, and so land at places 0 and 1.
    List({Share(1, u"A"), Share(0, u"B"), no_share, Share(7, u"C")});
    ASSERT_TRUE(shares_.WriteShareData());
    CShareDataContents c;
    ASSERT_EQ(ReadBack(c), ShareDataStatus::kOk);
    ASSERT_EQ(c.m_Records.size(), 2u); // the header's count matches
    EXPECT_EQ(c.m_Records[0].m_nServerId, 1);
    EXPECT_EQ(c.m_Records[1].m_nServerId, 7);
}

// A scan-service user is kept only when the file says the editor made it
// and the account is still there.
TEST_F(ShareDataFile, AScanUserWithoutAccountIsForgotten) {
    // The user survives only with both conditions met. If either the flag or the account is
    // missing, the reader clears the flag, the name and the password together.
    const struct {
        uint8_t flag;
        bool account;
        int32_t scan_user;
    } cases[] = {{1, true, 1}, {1, false, 0}, {0, true, 0}};
    for (const auto& c : cases) {
        // The trace number shows both inputs: 11 is flag and account, 10 the flag alone, 1 the
        // account alone.
        SCOPED_TRACE(int(c.flag) * 10 + c.account);
        system_.accounts.clear();
        if (c.account)
            system_.accounts.insert(u"ZT_ab12CD34");
        shares_.m_nScanUser = c.flag;
        shares_.m_strScanUser = u"ZT_ab12CD34";
        shares_.m_strScanPassword = u"pw";
        ASSERT_TRUE(shares_.WriteShareData());
        CQuillmereShares fresh(history_, system_);
        ASSERT_TRUE(fresh.ReadShareData());
        EXPECT_EQ(fresh.m_nScanUser, c.scan_user);
        EXPECT_EQ(fresh.m_strScanUser, c.scan_user ? u"ZT_ab12CD34" : u"");
        EXPECT_EQ(fresh.m_strScanPassword, c.scan_user ? u"pw" : u"");
    }
}

// Files the reader refuses: another version is set aside silently and
// changes nothing; a damaged file shows 191 and forgets everything. Either
// way the file is kept as Data.dat.bad, never deleted.
TEST_F(ShareDataFile, RefusedFilesAreSetAsideAndDamagedOnesForgotten) {
    const std::vector<uint8_t> key = ShareDataKey();
    // The plain bytes of a header record in file order. With an eight-character version they come
    // to 13 + 1 + 16 + 7 + 2 = 39 bytes. The count is free to disagree with the records that
    // follow.
    auto header = [&](const std::string& version, uint16_t count) {
        std::vector<uint8_t> d;
        PutString(d, version);
        d.push_back(1);
        PutString(d, "ZT_ab12CD34");
        PutString(d, "pw");
        PutU16(d, count);
        return d;
    };
    // The plain bytes of a share record, 69 in all. The share name is written by hand as 'S' and a
    // zero, so its true length is 2, and a caller can claim another one through share_name_length.
    auto share = [&](uint16_t id, uint32_t share_name_length) {
        std::vector<uint8_t> d = {1, 1};
        PutU16(d, id);
        PutString(d, "PC");
        PutString(d, "\\scans");
        PutU32(d, share_name_length);
        d.insert(d.end(), {'S', 0});
        PutString(d, "/home/u/scans");
        PutString(d, "ZT_ab12CD34");
        PutString(d, "pw");
        return d;
    };
    auto file = [&](std::initializer_list<std::vector<uint8_t>> records) {
        std::vector<uint8_t> out;
        for (const auto& r : records)
            out.insert(out.end(), r.begin(), r.end());
        return out;
    };
    // The length block states the size before padding: 39 for the header, although 40 encrypted
    // bytes follow it.
    auto rec = [&](const std::vector<uint8_t>& d) { return Record(d, uint32_t(d.size()), key); };
    std::vector<uint8_t> cut = file({rec(header("Ver1.0.0", 4)), rec(share(1, 2)), rec(share(2, 2)),
                                     rec(share(3, 2)), rec(share(4, 2))});
    // The header takes 8 + 40 = 48 bytes and each share record 8 + 72 = 80, so the third share
    // record starts at 48 + 160 = 208. Cutting at 221 leaves its length block whole and only 5 of
    // its data bytes.
    const size_t third = rec(header("Ver1.0.0", 4)).size() + 2 * rec(share(1, 2)).size();
    cut.resize(third + 13); // inside the third share record
    // Written below with its true length and padded to 1008 bytes, so the file is complete and the
    // record is not cut short.
    std::vector<uint8_t> over(1001, 0);
    // For the string case, 43 bytes of the share record remain after the share name's length
    // field, so a claimed length of 60 runs past the end of the record.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool damaged;
    } cases[] = {
        {"one version character off", file({rec(header("Ver1.0.1", 0))}), false},
        {"cut inside record 3", cut, true},
        {"a record of 1001 bytes", file({rec(header("Ver1.0.0", 1)), Record(over, 1001, key)}),
         true},
        {"a string past its record", file({rec(header("Ver1.0.0", 1)), rec(share(1, 60))}), true},
        {"a record missing", file({rec(header("Ver1.0.0", 2)), rec(share(1, 2))}), true},
        {"a length block cut short", std::vector<uint8_t>(5, 0x41), true},
        {"under another key",
         file({Record(header("Ver1.0.0", 0), uint32_t(header("Ver1.0.0", 0).size()),
                      ShareDataKeyBytes("Other"))}),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prompt_->shown.clear();
        // The round before moved its file away, so each round puts a new one in place.
        PutFile(c.bytes);
        // Values in memory that the file does not contain. They show afterwards whether the reader
        // kept the old state or cleared it.
        shares_.m_nScanUser = 1;
        shares_.m_strScanUser = u"kept";
        List({Share(9, u"in memory")});
        EXPECT_FALSE(shares_.ReadShareData());
        EXPECT_FALSE(Exists(DataPath()));
        // The same .bad name serves every round, so a file set aside earlier has to be replaced by
        // the present one, byte for byte.
        EXPECT_EQ(kv::test::read_bytes(DataPath() + ".bad"), c.bytes);
        if (c.damaged) {
            EXPECT_EQ(Shown(), std::vector<uint32_t>{191});
            EXPECT_EQ(shares_.m_nScanUser, 0);
            EXPECT_EQ(shares_.m_strScanUser, u"");
            EXPECT_EQ(history_.ShareList().GetSize(), 0u);
        } else {
            EXPECT_TRUE(Shown().empty());
            EXPECT_EQ(shares_.m_nScanUser, 1);
            EXPECT_EQ(shares_.m_strScanUser, u"kept");
            EXPECT_EQ(history_.ShareList().GetSize(), 1u);
        }
    }
    // No file: nothing changes.
    prompt_->shown.clear();
    // The last round left nothing at DataPath(). A missing file counts as success, unlike a
    // refused one.
    EXPECT_TRUE(shares_.ReadShareData());
    EXPECT_TRUE(Shown().empty());
}

TEST_F(ShareDataFile, TheKeyIsASettingAndAFileReadsOnlyUnderItsOwn) {
    kv::registry::Key key;
    ASSERT_EQ(kv::registry::create_key(kv::registry::Hive::current_user, kShareDataKeyPath, key),
              0);
    // Set before the write, because writer and reader both take the key from this setting. It
    // lands in the fixture's own registry folder.
    ASSERT_EQ(key.set(kShareDataKeyValue, kv::registry::Value::string("Another key")), 0);
    List({Share(2, u"S")});
    ASSERT_TRUE(shares_.WriteShareData());
    CShareDataContents c;
    ASSERT_EQ(ReadBack(c), ShareDataStatus::kOk); // ShareDataKey() reads the setting
    const std::vector<uint8_t> bytes = kv::test::read_bytes(DataPath());
    // The same bytes under the default key come out as damaged. A wrong key has no status of its
    // own.
    EXPECT_EQ(DecodeShareData(bytes.data(), bytes.size(), ShareDataKeyBytes("Rimbolt"), c),
              ShareDataStatus::kDamaged);
    // Without the value the default key applies again, so the file written under the other key can
    // no longer be read.
    ASSERT_EQ(key.delete_value(kShareDataKeyValue), 0);
    EXPECT_FALSE(shares_.ReadShareData()); // refused under the default key
    EXPECT_TRUE(Exists(DataPath() + ".bad"));
}

// A folder the user cannot write: the old file stays whole, 61315 is shown
// and the write answers false.
TEST_F(ShareDataFile, AFailedWriteKeepsTheOldFile) {
    List({Share(1, u"A")});
    ASSERT_TRUE(shares_.WriteShareData());
    const std::vector<uint8_t> before = kv::test::read_bytes(DataPath());
    // The folder's text ends in a separator. The loop cuts it off first and then takes away one
    // level at a time, up to and including the temporary folder.
    const std::string folder = shares_.GetShareDataFolder();
    const kv::test::UnprivilegedUser user = kv::test::unprivileged_user();
    // The child must reach the folder: every level is given to it.
    for (std::string p = folder.substr(0, folder.size() - 1); p.size() >= dir_.path().size();
         p = p.substr(0, p.rfind('/')))
        ASSERT_EQ(chown(p.c_str(), user.uid, user.gid), 0) << p;
    // The file is readable by its owner alone, and the child has to read it to compare its bytes.
    ASSERT_EQ(chown(DataPath().c_str(), user.uid, user.gid), 0);
    // Mode 0500 lets the owner enter and list the folder but not create or rename anything in it.
    // The file itself stays writable, so a writer that overwrote it in place would succeed here
    // and fail the test.
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    // The child reports through the returned text, where an empty one means success, and the
    // parent checks it below.
    const std::string failure = kv::test::run_unprivileged([&]() -> std::string {
        List({Share(1, u"A"), Share(2, u"B")});
        if (shares_.WriteShareData())
            return "the write answered true";
        if (Shown() != std::vector<uint32_t>{61315})
            return "message 61315 not shown once";
        if (kv::test::read_bytes(DataPath()) != before)
            return "the old file changed";
        return "";
    });
    // Gives write access back before the checks, whatever the child answered.
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(kv::test::read_bytes(DataPath()), before);
}

} // namespace
