// The backup file: its layout, restore's checks and bounds, and the safety
// of the write.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "IFDLL/blowfish.h"
#include "IFDLL/pab_util.h"
#include "IFDLL/tests/book_fixture.h"
#include "platform/registry/registry.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace yarnstok;
using namespace yarnstok_test;
using Bytes = std::vector<uint8_t>;

constexpr std::time_t kNow = 1797331440; // 2026-12-15 10:44 UTC
// The mask given to IsEqual. It leaves out the PC fax lists: a book holding them still equals its
// restored copy, which has none.
constexpr uint32_t kDeviceKinds = 0x3E000;

// Reads a big-endian word: bytes 00 10 00 07 give 0x00100007. The casts come before the shifts
// because a plain byte would be promoted to signed int, and 0x80 or more shifted by 24 would reach
// the sign bit. The caller must make sure that four bytes are there.
uint32_t Word(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
// The inverse of Word: the shifts run 24, 16, 8, 0, so the highest byte goes first.
void SetWord(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// Gives each test its own directory, registry and backup path, with the time zone fixed to UTC so
// that the stamps in the file are predictable.
class PabUtil : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("KV_REGISTRY_DIR", dir.path());
        tz = std::make_unique<kv::test::ScopedEnv>();
        tz->set("TZ", "UTC");
        tzset();
        path = dir.file("book.kvb");
    }
    void TearDown() override {
        // The zone override is dropped by hand, since the members are destroyed only after
        // TearDown and tzset must run with the old TZ back in place.
        tz.reset();
        tzset();
    }

    // Where the header starts: after the UEL and the four lines.
    static size_t HeaderAt(const Bytes& file) {
        // The UEL is 9 bytes, ESC and eight characters. The four lines of our own files take 6 +
        // 33 + 42 + 30 = 111 bytes, which puts the header at 120. The count is fixed at four, so a
        // file with extra lines would give a wrong offset, and one with fewer newlines would be
        // read past its end.
        size_t lines = 0, at = 9;
        while (lines < 4)
            if (file[at++] == '\n')
                ++lines;
        return at;
    }
    // Rewrites the header check (and the data check when data_too) after a change.
    static void Reseal(Bytes& file, bool data_too) {
        // The data check at h + 48 lies within the 15 words that the header check sums, so it has
        // to be set first. With data_too the file must hold the full length stated at h + 44.
        const size_t h = HeaderAt(file);
        if (data_too)
            SetWord(file, h + 48, CPabUtil::WordSum(file.data() + h + 64, Word(file, h + 44) / 4));
        SetWord(file, h + 60, CPabUtil::WordSum(file.data() + h, 15));
    }
    // The file with its data block deciphered and the cipher word 0.
    static Bytes Plain(Bytes file) {
        // Works on its own copy. The data check covers the bytes as stored, so deciphering changes
        // it, and both checks are made anew at the end. The key is the one in force now, so the
        // file must have been written with the same one.
        const size_t h = HeaderAt(file);
        CBlowfish bf(CBlowfish::kBigEndian);
        const std::vector<uint8_t> key = CPabUtil::BackupKey();
        bf.SetKey(key.data(), int(key.size()));
        bf.Decode(file.data() + h + 64, file.data() + h + 64, Word(file, h + 44));
        SetWord(file, h + 56, 0);
        Reseal(file, true);
        return file;
    }
    // Lists the names starting with a dot, other than the directory's own two entries. The tests
    // use it to see that a failed backup leaves no such file behind.
    std::vector<std::string> Hidden() const {
        std::vector<std::string> names;
        DIR* d = opendir(dir.path().c_str());
        while (dirent* e = readdir(d))
            if (e->d_name[0] == '.' && std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
        return names;
    }

    kv::test::TempDir dir;
    kv::test::ScopedEnv env;
    // Held by pointer so that TearDown can end it before env and dir.
    std::unique_ptr<kv::test::ScopedEnv> tz;
    std::string path;
};

TEST_F(PabUtil, PacketSizesAtTheFixedCapacities) {
    CAbifData empty;
    uint64_t sizes[8];
    CPabUtil::PacketSizes(empty, sizes);
    // With no records the eight packets already take 848 bytes in all.
    EXPECT_EQ(std::vector<uint64_t>(sizes, sizes + 8),
              (std::vector<uint64_t>{242, 22, 434, 22, 80, 16, 16, 16}));
    uint64_t length = 0;
    // A null buffer asks for the length alone. 896 is 48 more than the sum of the packets and a
    // multiple of the 8-byte cipher block.
    EXPECT_EQ(CPabUtil::MakeBackupData(empty, nullptr, &length), ABIF_OK);
    EXPECT_EQ(length, 896u);

    CAbifData one;
    CAbifEMailData e = {};
    SetField(&e, fields::email::number, 1);
    one.EMail().Add(1, &e);
    CPabUtil::PacketSizes(one, sizes);
    // One record takes 2 bytes off the first packet, 242 to 240, and adds 102 to the second, 22 to
    // 124.
    EXPECT_EQ(sizes[0], 240u);
    EXPECT_EQ(sizes[1], 124u);
}

TEST_F(PabUtil, FileLayoutAndCheckWords) {
    CAbifData book;
    FillDeviceBook(book, false);
    ASSERT_EQ(CPabUtil::DoBackup(path, book, kNow), ABIF_OK);
    const Bytes file = kv::test::read_bytes(path);
    const std::string text(file.begin(), file.end());
    EXPECT_EQ(text.substr(0, 9), "\x1b%-12345X");
    EXPECT_EQ(text.substr(9, 6 + 33 + 42 + 30),
              "@PJL\r\n@PJL COMMENT BUILD=202612151044\r\n"
              "@PJL COMMENT VERSION:BACKUP=202612151044\r\n@PJL ENTER LANGUAGE=DOWNLOAD\r\n");
    const size_t h = HeaderAt(file);
    // The length is given because the NUL padding counts: 13 characters and three zero bytes.
    // Without it the string would end at the first zero.
    EXPECT_EQ(text.substr(h, 16), std::string("VOSKO-KVO-WOD\0\0\0", 16));
    EXPECT_EQ(text.substr(h + 16, 16), std::string("202612151044\0\0\0\0", 16));
    EXPECT_EQ(Word(file, h + 32), 0x00100007u);
    EXPECT_EQ(Word(file, h + 56), 2u);
    const uint32_t length = Word(file, h + 44);
    // Blowfish works on blocks of 8 bytes, so the data block is a whole number of them.
    EXPECT_EQ(length % 8, 0u);
    // A 64-byte header, the data, then the 9 bytes of the closing UEL.
    EXPECT_EQ(file.size(), h + 64 + length + 9);
    EXPECT_EQ(Word(file, h + 48), CPabUtil::WordSum(file.data() + h + 64, length / 4));
    // 15 words are the 60 bytes in front of the check word, which does not count itself.
    EXPECT_EQ(Word(file, h + 60), CPabUtil::WordSum(file.data() + h, 15));
    EXPECT_EQ(text.substr(file.size() - 9), "\x1b%-12345X");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PabUtil, AFullBookRoundTripsWithoutThePcFaxLists) {
    CAbifData book;
    FillDeviceBook(book, true);
    FillMyFaxBook(book, 3, 1);
    kv::test::write_bytes(path, {'o', 'l', 'd'});
    // The old file is readable by all, so the mode checked below shows that a backup does not take
    // over the mode of the file it replaces.
    chmod(path.c_str(), 0644);
    ASSERT_EQ(CPabUtil::DoBackup(path, book, kNow), ABIF_OK);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "server passwords never go out world-readable";
    CAbifData back;
    // The target starts with PC fax records of its own. Restore replaces the whole container, so
    // they must be gone even though the file carries none.
    FillMyFaxBook(back, 2, 0);
    ASSERT_EQ(CPabUtil::DoRestore(path, back), ABIF_OK);
    EXPECT_TRUE(back.IsEqual(book, kDeviceKinds));
    EXPECT_EQ(back.MyFax().GetCount(), 0);
    EXPECT_EQ(back.MyFaxGroup().GetCount(), 0);
    EXPECT_TRUE(back.IsValid());

    // The same through a plain (cipher 0) file, with extra lines.
    Bytes plain = Plain(kv::test::read_bytes(path));
    // The lines go in after the first @PJL line, outside the header and data, so no check word
    // changes. The middle one is the shortest possible: a lone @ ended by LF without CR.
    const std::string extra = "@PJL SET COPIES=1\r\n@\n@PJL COMMENT X\r\n";
    plain.insert(plain.begin() + 9 + 6, extra.begin(), extra.end());
    kv::test::write_bytes(path, plain);
    CAbifData again;
    ASSERT_EQ(CPabUtil::DoRestore(path, again), ABIF_OK);
    EXPECT_TRUE(again.IsEqual(book, kDeviceKinds));
}

TEST_F(PabUtil, BooksOverTheCapacitiesAreRefusedBeforeWriting) {
    kv::test::write_bytes(path, {'o', 'l', 'd'});
    CAbifData book;
    FillDeviceBook(book, true);
    CAbifFaxGroupData extra = {};
    SetField(&extra, fields::fax_group::number, 7);
    // The list's own limit is raised first, so that the extra group gets in and it is DoBackup
    // that has to refuse the book.
    book.FaxGroup().SetLimit(7);
    book.FaxGroup().Add(1, &extra);
    EXPECT_EQ(CPabUtil::DoBackup(path, book, kNow), ABIF_ERR_LIMIT);
    EXPECT_EQ(kv::test::read_bytes(path), (Bytes{'o', 'l', 'd'}));
    EXPECT_TRUE(Hidden().empty());

    // A number used twice cannot make a delete list: no data block, no file.
    CAbifData twice;
    CAbifFaxData f = {};
    SetField(&f, fields::fax::number, 4);
    twice.Fax().Add(1, &f);
    twice.Fax().Add(1, &f);
    EXPECT_EQ(CPabUtil::DoBackup(path, twice, kNow), ABIF_ERR_FAILED);
    EXPECT_EQ(kv::test::read_bytes(path), (Bytes{'o', 'l', 'd'}));
    EXPECT_TRUE(Hidden().empty());
}

struct Damage {
    const char* what;
    // A plain function pointer is enough, as the lambdas below capture nothing. The offset is
    // found before the damage is done.
    void (*apply)(Bytes& file, size_t header);
    uint32_t result;
    // True where restore refuses on the lines or the header, before touching the container; false
    // where it gets as far as the data block.
    bool container_kept; // else emptied
};

TEST_F(PabUtil, RestoreRefusesDamagedFiles) {
    CAbifData book;
    FillDeviceBook(book, false);
    ASSERT_EQ(CPabUtil::DoBackup(path, book, kNow), ABIF_OK);
    const Bytes good = kv::test::read_bytes(path);
    // Where a header field is changed, the header check is made right again, so that the field
    // itself is what gets refused and not the sum.
    const std::vector<Damage> cases = {
        {"header check off by one",
         [](Bytes& f, size_t h) { SetWord(f, h + 60, Word(f, h + 60) + 1); }, ABIF_ERR_FILE_FORMAT,
         true},
        {"another identifier",
         [](Bytes& f, size_t h) {
             // Byte 13 is the first of the three zero bytes after the name, so the padding is
             // compared too.
             f[h + 13] = 'X';
             Reseal(f, false);
         },
         ABIF_ERR_FILE_FORMAT, true},
        {"another format word",
         [](Bytes& f, size_t h) {
             SetWord(f, h + 32, 0x00100008);
             Reseal(f, false);
         },
         ABIF_ERR_FILE_FORMAT, true},
        {"no UEL", [](Bytes& f, size_t) { f[0] = 'X'; }, ABIF_ERR_FILE_FORMAT, true},
        {"a line without @", [](Bytes& f, size_t) { f[9 + 6] = '#'; }, ABIF_ERR_FILE_FORMAT, true},
        {"data length past the file",
         [](Bytes& f, size_t h) {
             // A multiple of 8, so the block size is no ground for refusal. Adding the header's
             // offset to it would wrap in 32 bits. The data check stays as it was, since there are
             // no such bytes to sum.
             SetWord(f, h + 44, 0xFFFFFFF8);
             Reseal(f, false);
         },
         ABIF_ERR_FILE_FORMAT, true},
        {"bad data check",
         [](Bytes& f, size_t h) {
             SetWord(f, h + 48, Word(f, h + 48) ^ 1);
             Reseal(f, false);
         },
         ABIF_ERR_FILE_FORMAT, false},
        {"unknown cipher",
         [](Bytes& f, size_t h) {
             // Neither 0, plain, nor 2, the value our own backups carry.
             SetWord(f, h + 56, 1);
             Reseal(f, false);
         },
         ABIF_ERR_FILE_FORMAT, false},
        {"a header cut short", [](Bytes& f, size_t h) { f.resize(h + 40); }, ABIF_ERR_FILE_FORMAT,
         true},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = good;
        c.apply(file, HeaderAt(file));
        kv::test::write_bytes(path, file);
        CAbifData data;
        // Three e-mail records are in place beforehand, so a count of 3 afterwards means untouched
        // and 0 means emptied.
        FillDeviceBook(data, false, 5);
        EXPECT_EQ(CPabUtil::DoRestore(path, data), c.result);
        EXPECT_EQ(data.EMail().GetCount(), c.container_kept ? 3 : 0);
    }
}

TEST_F(PabUtil, RestoreWithoutTheClosingUelKeepsTheBook) {
    CAbifData book;
    FillDeviceBook(book, false);
    ASSERT_EQ(CPabUtil::DoBackup(path, book, kNow), ABIF_OK);
    Bytes file = kv::test::read_bytes(path);
    // Cuts exactly the closing UEL. The data is parsed before the end is looked at, so the error
    // comes back with a filled container: a failed restore does not imply an empty book.
    file.resize(file.size() - 9);
    kv::test::write_bytes(path, file);
    CAbifData back;
    EXPECT_EQ(CPabUtil::DoRestore(path, back), ABIF_ERR_FILE_FORMAT);
    EXPECT_TRUE(back.IsEqual(book, kDeviceKinds));
}

TEST_F(PabUtil, AHugeLineIsRefusedUnread) {
    Bytes file = {0x1B, '%', '-', '1', '2', '3', '4', '5', 'X', '@'};
    // One line of over a megabyte that starts with @ as it should, so only its length speaks
    // against it.
    file.resize(file.size() + (1 << 20), 'P');
    file.push_back('\n');
    kv::test::write_bytes(path, file);
    CAbifData data;
    EXPECT_EQ(CPabUtil::DoRestore(path, data), ABIF_ERR_FILE_FORMAT);
    // Files that stop right after the UEL, or after one good line, and never reach a header.
    for (const char* ending : {"", "@PJL\r\n"}) {
        const std::string text = std::string("\x1B%-12345X") + ending;
        const Bytes cut(text.begin(), text.end());
        kv::test::write_bytes(path, cut);
        EXPECT_EQ(CPabUtil::DoRestore(path, data), ABIF_ERR_FILE_FORMAT)
            << "ends after: " << ending;
    }
}

TEST_F(PabUtil, RestoreOfAMissingFileGivesTwo) {
    CAbifData data;
    EXPECT_EQ(CPabUtil::DoRestore(dir.file("none.kvb"), data), 2u);
    // A backup into a folder that does not exist gives the same 2 as restoring a missing file.
    EXPECT_EQ(CPabUtil::DoBackup(dir.file("no/such/folder.kvb"), data, kNow), 2u);
}

TEST_F(PabUtil, AnotherKeyReadsOnlyItsOwnFiles) {
    CAbifData book;
    FillDeviceBook(book, false);
    ASSERT_EQ(CPabUtil::DoBackup(path, book, kNow), ABIF_OK);
    kv::registry::Key key;
    ASSERT_EQ(kv::registry::create_key(kv::registry::Hive::current_user,
                                       "Software\\Kelo Vekar\\Yarnstok", key),
              0);
    // The key is looked up at each call, so the value counts from the next backup or restore on.
    ASSERT_EQ(key.set("BackupKey", kv::registry::Value::binary({1, 2, 3, 4, 5, 6, 7, 8})), 0);
    CAbifData back;
    // The check words cover the stored bytes and match whatever the key. The refusal comes from
    // what the wrong key deciphers to.
    EXPECT_EQ(CPabUtil::DoRestore(path, back), ABIF_ERR_FILE_FORMAT);
    EXPECT_EQ(back.EMail().GetCount(), 0);
    const std::string other = dir.file("other.kvb");
    ASSERT_EQ(CPabUtil::DoBackup(other, book, kNow), ABIF_OK);
    EXPECT_EQ(CPabUtil::DoRestore(other, back), ABIF_OK);
    EXPECT_TRUE(back.IsEqual(book, kDeviceKinds));
    // Without the value the first key applies again, and the two files change places.
    ASSERT_EQ(key.delete_value("BackupKey"), 0);
    EXPECT_EQ(CPabUtil::DoRestore(path, back), ABIF_OK);
    EXPECT_EQ(CPabUtil::DoRestore(other, back), ABIF_ERR_FILE_FORMAT);
}

TEST_F(PabUtil, ABackupFailingMidwayLeavesThePreviousFile) {
    CAbifData small, big;
    FillDeviceBook(small, false);
    FillDeviceBook(big, true);
    ASSERT_EQ(CPabUtil::DoBackup(path, small, kNow), ABIF_OK);
    const Bytes before = kv::test::read_bytes(path);
    int result_pipe[2];
    ASSERT_EQ(pipe(result_pipe), 0);
    // The size limit holds for a whole process, so it is set in a child and the test runner can
    // still write its files.
    const pid_t child = fork();
    if (child == 0) {
        // By default this signal kills the process at the limit. Ignored, it lets the write fail
        // with an error that DoBackup can report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16 * 1024, 16 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        const uint32_t r = CPabUtil::DoBackup(path, big, kNow);
        (void)!write(result_pipe[1], &r, sizeof r);
        // Leaves without running destructors, which would remove the temporary directory the
        // parent still needs.
        _exit(0);
    }
    uint32_t r = 0;
    // Waits until the child has sent its result, which comes after DoBackup has returned and
    // cleaned up.
    ASSERT_EQ(read(result_pipe[0], &r, sizeof r), ssize_t(sizeof r));
    int status = 0;
    waitpid(child, &status, 0);
    close(result_pipe[0]);
    close(result_pipe[1]);
    EXPECT_EQ(r, 112u);
    EXPECT_EQ(kv::test::read_bytes(path), before);
    EXPECT_TRUE(Hidden().empty());
}

// Mutations of a plain file, its check words made right again so that the
// parser behind them is reached: no crash, overread or runaway allocation
// (ASan watches), and one of the parse's own results (a group over its
// member limit is the packets' ABIF_ERR_DEVICE_DATA).
TEST_F(PabUtil, MutatedFilesNeverCrashTheRestore) {
    CAbifData book;
    FillDeviceBook(book, false);
    ASSERT_EQ(CPabUtil::DoBackup(path, book, kNow), ABIF_OK);
    const Bytes plain = Plain(kv::test::read_bytes(path));
    const size_t h = HeaderAt(plain);
    // A fixed seed makes the same 1500 files on every run, so a failing round can be repeated.
    std::mt19937 rng(11);
    for (int round = 0; round < 1500; ++round) {
        Bytes f = plain;
        const int changes = 1 + int(rng() % 4);
        for (int k = 0; k < changes; ++k) {
            // Offsets start behind the header and run to the end of the file, so the closing UEL
            // can be hit as well.
            const size_t at = h + 64 + rng() % (f.size() - h - 64);
            // At least a third of the bytes become 0xFF, which turns counts and lengths into
            // extreme values more often than chance would.
            f[at] = rng() % 3 == 0 ? uint8_t(0xFF) : uint8_t(rng());
        }
        // About one file in eight is also cut short at a random point behind the header.
        if (rng() % 8 == 0)
            f.resize(h + 64 + rng() % (f.size() - h - 64));
        // Summing needs the whole stated block to be present. A file cut inside it keeps its old
        // check words and tests the bounds instead.
        if (f.size() >= h + 64 + Word(f, h + 44))
            Reseal(f, true);
        kv::test::write_bytes(path, f);
        CAbifData data;
        const uint32_t r = CPabUtil::DoRestore(path, data);
        ASSERT_TRUE(r == ABIF_OK || r == ABIF_ERR_FILE_FORMAT || r == ABIF_ERR_FAILED ||
                    r == ABIF_ERR_LIMIT || r == ABIF_ERR_DEVICE_DATA)
            << std::hex << r;
    }
}

} // namespace
