// The PC-fax book file: format, refusals, and the operations on real files.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "IFDLL/gad_file.h"
#include "IFDLL/gad_util.h"
#include "IFDLL/tests/book_fixture.h"
#include "tests/support/files.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace yarnstok;
using namespace yarnstok_test;
namespace mf = yarnstok::fields::myfax;
namespace mg = yarnstok::fields::myfax_group;
using Bytes = std::vector<uint8_t>;

// A book image built unit by unit, the way the tests describe files.
struct Units {
    Bytes b;
    // Appends one 16-bit unit, low byte first, so u(0xFFFD) adds FD FF. It returns the object
    // itself, as the other builders do, so that calls chain.
    Units& u(uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
        return *this;
    }
    Units& text(std::u16string_view s) {
        for (char16_t c : s)
            u(c);
        return *this;
    }
    // Copies the bytes as they lie in memory, with no delimiter and no change of byte order; the
    // caller adds the closing unit.
    Units& raw(const void* p, size_t n) {
        const uint8_t* q = static_cast<const uint8_t*>(p);
        b.insert(b.end(), q, q + n);
        return *this;
    }
    Units& header() { return text(CGADFile::kMagic).u(4); }
    // An entry record with the given name, every other text empty.
    Units& entry(uint16_t number, std::u16string_view name) {
        // In little-endian order this value is the units 4, 3, 4, 3, which are the closing units
        // of records and fields. A reader that looked for delimiters inside the time instead of
        // taking eight bytes would break off here.
        const uint64_t time = 0x0003000400030004ull;
        // Unit 1 tags an entry, 3 closes a field and 4 closes the record, so an empty text is just
        // its 3. The 7 is the communication mode, a plain number that is not scanned as text.
        u(1).u(number).u(3).text(name).u(3).u(3).u(3).u(3).u(7).u(3).raw(&time, 8).u(3);
        return u(3).u(4);
    }
    // Unit 2 tags a group. The member numbers follow each other without separators, with a single
    // 3 after the last, so a reader depends on count_field to know where they stop. It is written
    // as given and not taken from members, so the caller keeps the two in step.
    Units& group(uint16_t number, std::u16string_view name, std::vector<uint16_t> members,
                 uint16_t count_field) {
        const int64_t time = 4;
        u(2).u(number).u(3).text(name).u(3).raw(&time, 8).u(3).u(count_field).u(3);
        for (uint16_t m : members)
            u(m);
        return u(3).u(4);
    }
};

// The container keeps the records read before an error, which the refusal and limit tests count.
uint32_t ReadImage(const Bytes& image, CAbifData& data) {
    CGADFile f;
    f.OpenMemory(image);
    return f.ReadAll(data);
}

Bytes WriteImage(const CAbifData& data) {
    CGADFile f;
    f.OpenMemory({});
    // ASSERT macros cannot be used in a function that returns a value, so a failed write is
    // recorded here and the content is still returned.
    EXPECT_EQ(f.WriteAll(data), ABIF_OK);
    return f.MemoryContent();
}

TEST(GADFormat, EmptyBookIsTheHeaderAlone) {
    CAbifData empty;
    const Bytes image = WriteImage(empty);
    EXPECT_EQ(image, Units().header().b);
    // 66 bytes are 33 units: 32 of the magic and the closing 4.
    EXPECT_EQ(image.size(), 66u);
    CAbifData back;
    // The container starts out filled, so the zero counts below show that reading replaces its old
    // content rather than adding to it.
    FillMyFaxBook(back, 3, 1);
    EXPECT_EQ(ReadImage(image, back), ABIF_OK);
    EXPECT_EQ(back.MyFax().GetCount(), 0);
    EXPECT_EQ(back.MyFaxGroup().GetCount(), 0);
}

TEST(GADFormat, FullBookRoundTripsFieldForField) {
    CAbifData book;
    FillMyFaxBook(book, 500, 500);
    const Bytes image = WriteImage(book);
    CAbifData back;
    ASSERT_EQ(ReadImage(image, back), ABIF_OK);
    EXPECT_TRUE(back.IsEqual(book, ABIF_KIND_MYFAX));
    ASSERT_EQ(back.MyFax().GetCount(), 500);
    // Compares the whole record byte by byte, which is stricter than going through single fields.
    EXPECT_EQ(std::memcmp(&back.MyFax().GetAt(7), &book.MyFax().GetAt(7), sizeof(CAbifMyFaxData)),
              0);
    EXPECT_EQ(WriteImage(back), image);
}

TEST(GADFormat, WritesSortedWithoutReorderingTheCaller) {
    CAbifData book;
    std::mt19937 rng(3);
    // Added out of order on purpose. The file must hold 1, 3, 5, so index 0 reads back as 1 and
    // index 2 as 5, while the caller's own list still starts with 5.
    for (uint16_t n : {5, 1, 3}) {
        const CAbifMyFaxData r = MyFaxEntry(rng, n);
        book.MyFax().Add(1, &r);
    }
    CAbifData back;
    ASSERT_EQ(ReadImage(WriteImage(book), back), ABIF_OK);
    EXPECT_EQ(GetField(&back.MyFax().GetAt(0), mf::number), 1);
    EXPECT_EQ(GetField(&back.MyFax().GetAt(2), mf::number), 5);
    EXPECT_EQ(GetField(&book.MyFax().GetAt(0), mf::number), 5);
    EXPECT_FALSE(book.MyFax().IsValid());
}

TEST(GADFormat, ControlUnitsInTextsBecomeReplacementCharacters) {
    CAbifData book;
    CAbifMyFaxData r = {};
    SetField(&r, mf::number, 1);
    // Units 3 and 4 close fields and records, so written unchanged they would end the name early.
    // Each becomes one U+FFFD, which keeps the length: five units go in and five come back.
    SetField(&r, mf::name, u"A\u0003B\u0004C");
    SetField(&r, mf::note, u"\u0004");
    book.MyFax().Add(1, &r);
    CAbifData back;
    ASSERT_EQ(ReadImage(WriteImage(book), back), ABIF_OK);
    EXPECT_EQ(GetField(&back.MyFax().GetAt(0), mf::name), u"A\uFFFDB\uFFFDC");
    EXPECT_EQ(GetField(&back.MyFax().GetAt(0), mf::note), u"\uFFFD");
}

TEST(GADFormat, RawFieldsMayHoldControlUnitValues) {
    // Uses the longest name and the largest group that still read; the next test shows that 33
    // units or 31 members are refused.
    const std::u16string name32(32, u'N');
    std::vector<uint16_t> members30;
    for (uint16_t i = 0; i < 30; ++i)
        members30.push_back(uint16_t(i % 5)); // 0 to 4: every control unit
    const Bytes image = Units().header().entry(3, name32).group(4, u"G", members30, 30).b;
    CAbifData back;
    ASSERT_EQ(ReadImage(image, back), ABIF_OK);
    ASSERT_EQ(back.MyFax().GetCount(), 1);
    EXPECT_EQ(GetField(&back.MyFax().GetAt(0), mf::name), name32);
    EXPECT_EQ(GetField(&back.MyFax().GetAt(0), mf::update_time), 0x0003000400030004ll);
    EXPECT_EQ(GetField(&back.MyFax().GetAt(0), mf::comm_mode), 7);
    ASSERT_EQ(back.MyFaxGroup().GetCount(), 1);
    EXPECT_EQ(GetMemberCount(&back.MyFaxGroup().GetAt(0), mg::members), 30);
}

struct Refusal {
    const char* what;
    Bytes image;
    int kept; // entries read before the refusal
};

TEST(GADFormat, RefusesWhatIsNotABook) {
    std::u16string magic_lower(CGADFile::kMagic);
    magic_lower[0] = u'k';
    const Bytes good = Units().header().entry(1, u"One").b;
    Bytes cut = Units().header().entry(1, u"One").entry(2, u"Two").b;
    // Five bytes are two and a half units: the closing 4, the 3 before it and half of the 3 before
    // that are lost, so the second entry ends in the middle of a unit.
    cut.resize(cut.size() - 5);
    const std::vector<Refusal> cases = {
        {"magic in another case", Units().text(magic_lower).u(4).b, 0},
        {"a unit before the end of header", Units().text(CGADFile::kMagic).u(1).u(4).b, 0},
        {"no end of header", Units().text(CGADFile::kMagic).b, 0},
        {"empty file", Bytes{}, 0},
        {"a 33-unit name", Units().header().entry(1, u"One").entry(2, std::u16string(33, u'x')).b,
         1},
        {"31 members", Units(good).group(1, u"G", std::vector<uint16_t>(31, 1), 31).b, 1},
        {"an unknown tag", Units(good).u(5).b, 1},
        {"a file cut inside a record", cut, 1},
        {"a missing end unit", Units(good).u(1).u(2).u(3).u(3).u(3).u(3).u(3).u(0).u(3).b, 1},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        CAbifData back;
        EXPECT_EQ(ReadImage(c.image, back), ABIF_ERR_FILE_FORMAT);
        // A refusal does not undo earlier work. With the 33-unit name in the second entry, the
        // first one has already been added and stays.
        EXPECT_EQ(back.MyFax().GetCount(), c.kept);
    }
}

// A book needs no end marker. In the second image the 0 where a tag would stand ends the reading,
// and the 9 after it is never looked at, although an unknown tag such as 5 is an error.
TEST(GADFormat, AFileEndingAfterAWholeRecordReads) {
    for (const Bytes& image :
         {Units().header().entry(1, u"One").b, Units().header().entry(1, u"One").u(0).u(9).b}) {
        CAbifData back;
        EXPECT_EQ(ReadImage(image, back), ABIF_OK);
        EXPECT_EQ(back.MyFax().GetCount(), 1);
    }
}

TEST(GADFormat, AFullListStopsTheReadWithLimit) {
    CAbifData back;
    // The limit set on the container holds for reading too: entry 1 fills the list, and entry 2
    // stops the read with a limit error, not a format error.
    back.MyFax().SetLimit(1);
    EXPECT_EQ(ReadImage(Units().header().entry(1, u"A").entry(2, u"B").b, back), ABIF_ERR_LIMIT);
    EXPECT_EQ(back.MyFax().GetCount(), 1);
}

// Operations on files.
class GADUtil : public ::testing::Test {
protected:
    // Points the registry directory at the test's own folder and clears any prompt script from the
    // outer environment. The path is only a name at this stage; no book exists until a test writes
    // one.
    void SetUp() override {
        env.set("KV_REGISTRY_DIR", dir.path());
        env.unset("KV_PROMPT_SCRIPT");
        path = dir.file("book.kvd");
    }
    // Treats names that start with a dot, other than the two directory entries, as temporary
    // files. The companion book.kvd.lock does not start with one and so is not counted.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        DIR* d = opendir(dir.path().c_str());
        while (dirent* e = readdir(d))
            if (e->d_name[0] == '.' && std::strcmp(e->d_name, ".") != 0 &&
                std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
        return names;
    }

    // Members are destroyed in reverse order, so env goes before the directory its variable names.
    kv::test::TempDir dir;
    kv::test::ScopedEnv env;
    std::string path;
};

TEST_F(GADUtil, ReadOfAMissingFileGivesTwoAndKeepsTheContainer) {
    CAbifData data;
    FillMyFaxBook(data, 2, 1);
    // A file that cannot be opened fails before the container is touched, so the two entries
    // survive, unlike a successful read, which replaces the content.
    EXPECT_EQ(CGADUtil::Read(path, data), 2u);
    EXPECT_EQ(data.MyFax().GetCount(), 2);
    EXPECT_EQ(CGADUtil::Read(dir.path(), data), 5u); // a folder
}

TEST_F(GADUtil, WriteReplacesTheBookAndLeavesNoTemporaryFile) {
    CAbifData book;
    FillMyFaxBook(book, 20, 5);
    ASSERT_EQ(CGADUtil::Write(path, book), ABIF_OK);
    // Set between the two saves, so the second one has to carry the mode over to the file it puts
    // in place.
    chmod(path.c_str(), 0640);
    ASSERT_EQ(CGADUtil::Write(path, book), ABIF_OK);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the book keeps its permissions
    CAbifData back;
    ASSERT_EQ(CGADUtil::Read(path, back), ABIF_OK);
    EXPECT_TRUE(back.IsEqual(book, ABIF_KIND_MYFAX));
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(GADUtil, WriteThroughASymbolicLinkKeepsTheLink) {
    CAbifData book;
    FillMyFaxBook(book, 2, 0);
    const std::string real = dir.file("real.kvd");
    kv::test::write_bytes(real, {});
    ASSERT_EQ(symlink(real.c_str(), path.c_str()), 0);
    ASSERT_EQ(CGADUtil::Write(path, book), ABIF_OK);
    struct stat st;
    // lstat looks at the link itself, where stat would follow it and never report a link. A save
    // that renamed its new file over this path would leave a regular file here and the real book
    // empty.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    CAbifData back;
    ASSERT_EQ(CGADUtil::Read(real, back), ABIF_OK);
    EXPECT_EQ(back.MyFax().GetCount(), 2);
}

TEST_F(GADUtil, ALockHandleKeepsWritersOutButNotReaders) {
    CAbifData book;
    FillMyFaxBook(book, 3, 1);
    ASSERT_EQ(CGADUtil::Write(path, book), ABIF_OK);
    // The lock is held by this same process, and the writes below are still refused. The locking
    // must therefore work per handle; ordinary POSIX record locks never conflict within one
    // process.
    CGADFile* lock = CGADUtil::Lock(path);
    ASSERT_NE(lock, nullptr);
    CAbifData result, back;
    EXPECT_EQ(CGADUtil::Write(path, book), 32u);
    EXPECT_EQ(CGADUtil::Update(path, book, book, result, 0), 32u);
    EXPECT_EQ(CGADUtil::Add(path, book), 32u);
    EXPECT_EQ(CGADUtil::Lock(path), nullptr);
    EXPECT_EQ(CGADUtil::Read(path, back), ABIF_OK);
    EXPECT_EQ(back.MyFax().GetCount(), 3);
    CGADUtil::Unlock(lock);
    EXPECT_EQ(CGADUtil::Write(path, book), ABIF_OK);
}

TEST_F(GADUtil, ALockHeldByAnotherProcessGivesSharingViolation) {
    CAbifData book;
    FillMyFaxBook(book, 3, 1);
    ASSERT_EQ(CGADUtil::Write(path, book), ABIF_OK);
    // The child reports over the first pipe that it has tried the lock, and waits on the second
    // until the parent has finished its checks, so no sleeps are needed.
    int held[2], release[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    if (child == 0) {
        CGADFile* lock = CGADUtil::Lock(path);
        const char ok = lock != nullptr ? 'y' : 'n';
        (void)!write(held[1], &ok, 1);
        char c;
        (void)!read(release[0], &c, 1);
        CGADUtil::Unlock(lock);
        // Leaves without running exit handlers or flushing stdio buffers copied from the parent,
        // and never returns into the test runner, which would run the remaining tests twice.
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(held[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    EXPECT_EQ(CGADUtil::Write(path, book), 32u);
    CAbifData back;
    EXPECT_EQ(CGADUtil::Read(path, back), ABIF_OK);
    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    // Waiting for the child's exit ensures that its Unlock is done; without this the next write
    // could still meet the lock.
    waitpid(child, &status, 0);
    EXPECT_EQ(CGADUtil::Write(path, book), ABIF_OK);
    for (int fd : {held[0], held[1], release[0], release[1]})
        close(fd);
}

// The companion lock file is the writer's own: made 0600, and never opened
// through a link or as anything but a regular file. Planted ones are
// refused, their targets untouched, and readers read on without them.
TEST_F(GADUtil, APlantedLockFileIsRefusedAndItsTargetUntouched) {
    CAbifData book;
    FillMyFaxBook(book, 3, 1);
    ASSERT_EQ(CGADUtil::Write(path, book), ABIF_OK);
    struct stat st {};
    ASSERT_EQ(lstat((path + ".lock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const Bytes saved = kv::test::read_bytes(path);

    const std::string target = dir.file("target");
    const struct {
        const char* what;
        std::function<void(const std::string& lock)> plant;
        bool target_exists;
    } cases[] = {
        {"a link to a file of the victim's",
         [&](const std::string& lock) {
             kv::test::write_text(target, "keep me\n");
             // Set explicitly so that the umask plays no part. If the lock code followed the link
             // and applied its own 0600, the check at the end would see the difference.
             ASSERT_EQ(chmod(target.c_str(), 0644), 0);
             ASSERT_EQ(symlink(target.c_str(), lock.c_str()), 0);
         },
         true},
        {"a link to a file that does not exist yet",
         [&](const std::string& lock) { ASSERT_EQ(symlink(target.c_str(), lock.c_str()), 0); },
         false},
        {"a FIFO", [&](const std::string& lock) { ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string lock = path + ".lock";
        // symlink and mkfifo fail on a name that exists, so the previous case's files go first. In
        // the first round this also removes the lock file the opening Write made.
        unlink(lock.c_str());
        unlink(target.c_str());
        c.plant(lock);
        EXPECT_NE(CGADUtil::Write(path, book), ABIF_OK);
        EXPECT_EQ(CGADUtil::Lock(path), nullptr);
        CAbifData back;
        EXPECT_EQ(CGADUtil::Read(path, back), ABIF_OK);
        EXPECT_EQ(back.MyFax().GetCount(), 3);
        EXPECT_EQ(kv::test::read_bytes(path), saved);
        if (c.target_exists) {
            EXPECT_EQ(kv::test::read_text(target), "keep me\n");
            ASSERT_EQ(stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0644u);
        } else {
            // Opening a dangling link with O_CREAT creates the file it points to, so the target's
            // absence shows that the link was not followed. In the FIFO case there was no target
            // to begin with.
            EXPECT_NE(access(target.c_str(), F_OK), 0) << "the link's target was made";
        }
    }
}

// A writer puts the new book in place under an exclusive range lock on the
// companion file; a reader waits for it instead of reading across it.
TEST_F(GADUtil, ReadWaitsForTheRangeLockOfAWriter) {
    CAbifData book;
    FillMyFaxBook(book, 3, 1);
    ASSERT_EQ(CGADUtil::Write(path, book), ABIF_OK);
    // Opened without O_CREAT, so this relies on the Write above having made the companion file.
    const int fd = open((path + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The braces zero the other fields: l_start 0 begins the range at the first byte, and
    // F_OFD_SETLK requires l_pid to be 0.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 0xFFFFFFFF;
    // This kind of lock belongs to the open file description, not to the process, so it also
    // blocks a Read called from the same process.
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Closing the only descriptor drops the lock, and that lets the waiting reader go on.
        close(fd);
    });
    const auto t0 = std::chrono::steady_clock::now();
    CAbifData back;
    EXPECT_EQ(CGADUtil::Read(path, back), ABIF_OK);
    // The clock starts after the thread does, so part of the 300 ms may already be gone; asking
    // for 250 allows for that.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(250));
    EXPECT_EQ(back.MyFax().GetCount(), 3);
    // A std::thread that is still joinable when destroyed ends the program.
    writer.join();
}

TEST_F(GADUtil, ASaveFailingMidwayLeavesThePreviousBook) {
    CAbifData small, big;
    FillMyFaxBook(small, 2, 1);
    FillMyFaxBook(big, 500, 500);
    ASSERT_EQ(CGADUtil::Write(path, small), ABIF_OK);
    const Bytes before = kv::test::read_bytes(path);
    int result_pipe[2];
    ASSERT_EQ(pipe(result_pipe), 0);
    // The size limit applies to the whole process and an unprivileged one cannot raise its hard
    // limit again, so it is set in a child that is thrown away.
    const pid_t child = fork();
    if (child == 0) {
        // Passing the limit raises SIGXFSZ, which kills the process by default. Ignored, it lets
        // the write call fail with an error that Write can return.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        const uint32_t r = CGADUtil::Write(path, big);
        (void)!write(result_pipe[1], &r, sizeof r);
        _exit(0);
    }
    uint32_t r = 0;
    ASSERT_EQ(read(result_pipe[0], &r, sizeof r), ssize_t(sizeof r));
    int status = 0;
    waitpid(child, &status, 0);
    close(result_pipe[0]);
    close(result_pipe[1]);
    EXPECT_EQ(r, 112u); // ERROR_DISK_FULL
    // The old bytes and the absence of dot files show that the failed save worked on a separate
    // file and removed it again.
    EXPECT_EQ(kv::test::read_bytes(path), before);
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(GADUtil, UpdateWritesAnUnchangedFileWithoutAsking) {
    kv::test::ScopedRecordingPrompt prompt;
    CAbifData baseline, edited, result;
    FillMyFaxBook(baseline, 4, 2);
    FillMyFaxBook(edited, 6, 3, 9);
    ASSERT_EQ(CGADUtil::Write(path, baseline), ABIF_OK);
    // The file still equals the baseline, so there is no conflict to ask about, even in the asking
    // mode.
    EXPECT_EQ(CGADUtil::Update(path, baseline, edited, result, ABIF_UPDATE_ASK), ABIF_OK);
    EXPECT_TRUE(prompt->shown.empty());
    EXPECT_TRUE(result.IsEqual(edited, ABIF_KIND_MYFAX));
}

TEST_F(GADUtil, UpdateOfAChangedFileAsksOnceAndCancelKeepsIt) {
    kv::test::ScopedRecordingPrompt prompt;
    CAbifData baseline, other, edited, result;
    FillMyFaxBook(baseline, 4, 2);
    FillMyFaxBook(other, 5, 2, 2);
    FillMyFaxBook(edited, 6, 3, 9);
    // The file holds neither the baseline nor the edit, as if someone else had saved since the
    // baseline was read.
    ASSERT_EQ(CGADUtil::Write(path, other), ABIF_OK);
    const Bytes theirs = kv::test::read_bytes(path);

    prompt->answers = {kv::ui::IDCANCEL};
    EXPECT_EQ(CGADUtil::Update(path, baseline, edited, result, ABIF_UPDATE_ASK),
              ABIF_ERR_CANCELLED);
    ASSERT_EQ(prompt->shown.size(), 1u);
    EXPECT_EQ(prompt->shown[0].message_id, 1u);
    EXPECT_EQ(prompt->shown[0].buttons, kv::ui::Buttons::ok_cancel);
    EXPECT_EQ(kv::test::read_bytes(path), theirs);

    // This mode answers the conflict itself: the same result as Cancel, the file untouched and the
    // prompt count still 1.
    EXPECT_EQ(CGADUtil::Update(path, baseline, edited, result, ABIF_UPDATE_KEEP_CHANGED),
              ABIF_ERR_CANCELLED);
    EXPECT_EQ(kv::test::read_bytes(path), theirs);
    EXPECT_EQ(prompt->shown.size(), 1u);

    prompt->answers = {kv::ui::IDOK};
    EXPECT_EQ(CGADUtil::Update(path, baseline, edited, result, ABIF_UPDATE_ASK), ABIF_OK);
    EXPECT_EQ(prompt->shown.size(), 2u);
    EXPECT_TRUE(result.IsEqual(edited, ABIF_KIND_MYFAX));
}

TEST_F(GADUtil, UpdateWritesANewOrEmptyFileAndReturnsTheReadBack) {
    kv::test::ScopedRecordingPrompt prompt;
    CAbifData baseline, edited, result;
    FillMyFaxBook(baseline, 4, 2);
    FillMyFaxBook(edited, 6, 3, 9);
    // The file does not exist yet, and this mode refuses changed files, so success shows that a
    // missing file does not count as changed. The empty file below is treated alike.
    EXPECT_EQ(CGADUtil::Update(path, baseline, edited, result, ABIF_UPDATE_KEEP_CHANGED), ABIF_OK);
    EXPECT_TRUE(result.IsEqual(edited, ABIF_KIND_MYFAX));
    kv::test::write_bytes(path, {});
    EXPECT_EQ(CGADUtil::Update(path, baseline, edited, result, ABIF_UPDATE_KEEP_CHANGED), ABIF_OK);
    EXPECT_TRUE(prompt->shown.empty());
}

TEST_F(GADUtil, UpdateTreatsAForeignFileLikeAChangedBook) {
    kv::test::ScopedRecordingPrompt prompt;
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                       0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    const std::string png_path = dir.file("picture.kvd");
    kv::test::write_bytes(png_path, png);
    // The baseline stays empty. If the failed read of the picture passed for an empty book, the
    // two would match and the picture would be overwritten without a question.
    CAbifData baseline, edited, result;
    FillMyFaxBook(edited, 2, 1);
    EXPECT_EQ(CGADUtil::Update(png_path, baseline, edited, result, ABIF_UPDATE_KEEP_CHANGED),
              ABIF_ERR_CANCELLED);
    EXPECT_EQ(kv::test::read_bytes(png_path), png);
    prompt->answers = {kv::ui::IDCANCEL};
    EXPECT_EQ(CGADUtil::Update(png_path, baseline, edited, result, ABIF_UPDATE_ASK),
              ABIF_ERR_CANCELLED);
    EXPECT_EQ(prompt->shown.size(), 1u);
    EXPECT_EQ(kv::test::read_bytes(png_path), png);
}

CAbifMyFaxData Entry(uint16_t number, const char16_t* name, const char16_t* phone) {
    CAbifMyFaxData r = {};
    SetField(&r, mf::number, number);
    SetField(&r, mf::name, name);
    SetField(&r, mf::phone, phone);
    return r;
}

TEST_F(GADUtil, AddRefusesADuplicateNameAndNumber) {
    CAbifData book, add;
    const CAbifMyFaxData existing[] = {Entry(1, u"Ann", u"100"), Entry(3, u"Bob", u"300")};
    book.MyFax().Add(2, existing);
    ASSERT_EQ(CGADUtil::Write(path, book), ABIF_OK);
    const Bytes before = kv::test::read_bytes(path);
    // Name and phone both match Bob's entry; the different number 7 does not save it. One
    // duplicate refuses the call and leaves the file as it was.
    const CAbifMyFaxData dup = Entry(7, u"Bob", u"300");
    add.MyFax().Add(1, &dup);
    EXPECT_EQ(CGADUtil::Add(path, add), ABIF_ERR_DUPLICATE);
    EXPECT_EQ(kv::test::read_bytes(path), before);

    CAbifData other;
    // The same name with another phone is accepted. Its number 1 is taken by Ann, so it gets the
    // free number 2 between 1 and 3 and reads back at index 1.
    const CAbifMyFaxData same_name = Entry(1, u"Bob", u"301");
    other.MyFax().Add(1, &same_name);
    EXPECT_EQ(CGADUtil::Add(path, other), ABIF_OK);
    CAbifData back;
    ASSERT_EQ(CGADUtil::Read(path, back), ABIF_OK);
    ASSERT_EQ(back.MyFax().GetCount(), 3);
    EXPECT_EQ(GetField(&back.MyFax().GetAt(1), mf::number), 2);
    EXPECT_EQ(GetField(&back.MyFax().GetAt(1), mf::phone), u"301");
}

TEST_F(GADUtil, AddedGroupsFollowTheirEntriesNewNumbers) {
    CAbifData book, add;
    const CAbifMyFaxData existing[] = {Entry(1, u"Ann", u"100"), Entry(2, u"Bob", u"200")};
    book.MyFax().Add(2, existing);
    ASSERT_EQ(CGADUtil::Write(path, book), ABIF_OK);
    const CAbifMyFaxData added[] = {Entry(1, u"Cy", u"1"), Entry(5, u"Di", u"5")};
    add.MyFax().Add(2, added);
    CAbifMyFaxGroupData g = {};
    SetField(&g, mg::number, 1);
    // The book already uses 1 and 2, so Cy goes from 1 to 3 and Di from 5 to 4. Members 5 and 1
    // become 4 and 3, 9 is dropped, and the group reads back in ascending order as 3, 4.
    SetMembers(&g, mg::members, {5, 1, 9}); // 9 names no added entry
    add.MyFaxGroup().Add(1, &g);
    EXPECT_EQ(CGADUtil::Add(path, add), ABIF_OK);
    CAbifData back;
    ASSERT_EQ(CGADUtil::Read(path, back), ABIF_OK);
    ASSERT_EQ(back.MyFax().GetCount(), 4);
    EXPECT_EQ(GetField(&back.MyFax().GetAt(2), mf::name), u"Cy");
    EXPECT_EQ(GetField(&back.MyFax().GetAt(2), mf::number), 3);
    EXPECT_EQ(GetField(&back.MyFax().GetAt(3), mf::number), 4);
    ASSERT_EQ(back.MyFaxGroup().GetCount(), 1);
    EXPECT_EQ(GetMembers(&back.MyFaxGroup().GetAt(0), mg::members), (std::vector<uint16_t>{3, 4}));
}

TEST_F(GADUtil, AddLeavesABookThatDoesNotReadToItsEnd) {
    // The entry reads, but the 9 after it is no known tag. Saving only what could be read would
    // lose the rest, so Add refuses and the bytes stay.
    Bytes broken = Units().header().entry(1, u"One").u(9).b;
    kv::test::write_bytes(path, broken);
    CAbifData add;
    FillMyFaxBook(add, 2, 0);
    EXPECT_EQ(CGADUtil::Add(path, add), ABIF_ERR_FILE_FORMAT);
    EXPECT_EQ(kv::test::read_bytes(path), broken);
    const std::string fresh = dir.file("new.kvd");
    // A missing file is no error for Add: it starts a new book holding just the added entries.
    EXPECT_EQ(CGADUtil::Add(fresh, add), ABIF_OK);
    CAbifData back;
    EXPECT_EQ(CGADUtil::Read(fresh, back), ABIF_OK);
    EXPECT_EQ(back.MyFax().GetCount(), 2);
}

} // namespace
