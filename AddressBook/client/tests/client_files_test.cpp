// The PC-fax book file, backup and restore through the client: the default
// file as fallback, a file another writer changed, and backups at the path
// the user chose.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "AddressBook/client/tests/client_test_support.h"
#include "AddressBook/model/utf16.h"
#include "tests/support/files.h"

namespace {

using namespace client_test;

// Any stat error counts as absent, a name too long for the file system included.
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class ClientFiles : public ::testing::Test {
protected:
    std::string File(const std::string& name) const { return dir_.file(name); }
    // A PC-fax book file written by another client.
    void Written(const std::string& path, bool entries = true) {
        // A client of its own does the writing, so io_ gains no baseline from it.
        CAdrInputOutput other;
        CAdrData book;
        if (entries)
            FillPcFax(book);
        // A failed ASSERT leaves only this helper; the calling test runs on with the failure
        // recorded.
        ASSERT_EQ(other.SavePcFaxFileAs(&book, Utf8ToUtf16(path)), adr_io::kOk);
    }

    // The order of these members matters: folder_ is built from env_ and dir_, so both must be
    // declared before it.
    kv::test::TempDir dir_{"kvclient"};
    kv::test::ScopedEnv env_;
    kv::test::ScopedStringSource strings_;
    ClientFolder folder_{env_, dir_.path()};
    CAdrInputOutput io_;
    CAdrData book_;
};

// Every case must return kOk, even when nothing could be opened; the path tells the outcome. It
// comes back as the default file's path or empty, and a baseline exists only in the first case.
TEST_F(ClientFiles, OpeningWithFallbackEndsInABookOrAnEmptyPath) {
    const std::string def = Utf16ToUtf8(folder_.DefaultPath());
    const struct {
        const char* what;
        const char* named;   // "" for no path, "default" for the default file's path
        const char* present; // the default file: "none", "damaged" or "book"
        bool loaded;         // the path ends as the default file's
        size_t entries;
    } cases[] = {
        {"no path, no default file", "", "none", true, 0},
        {"no path, a damaged default", "", "damaged", false, 0},
        {"no path, a default book", "", "book", true, 3},
        {"a missing file, a default book", "missing.kvd", "book", true, 3},
        {"a missing file, no default file", "missing.kvd", "none", false, 0},
        {"a damaged file, a default book", "damaged.kvd", "book", true, 3},
        {"the default's own path, missing", "default", "none", true, 0},
        {"the default's own path, damaged", "default", "damaged", false, 0},
    };
    // Eight bytes, shorter than the 66 that an empty book's file takes, so this cannot be read as
    // a book.
    const std::vector<uint8_t> garbage = {'K', 'E', 'L', 'O', 0, 1, 2, 3};
    kv::test::write_bytes(File("damaged.kvd"), garbage);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier case may have left or created a default file, so each one starts without it.
        unlink(def.c_str());
        if (std::string(c.present) == "damaged")
            kv::test::write_bytes(def, garbage);
        else if (std::string(c.present) == "book")
            Written(def);
        CAdrInputOutput io;
        CAdrData book;
        // These three entries must be gone where 0 is expected, which shows that the open replaces
        // the book and does not add to it.
        FillPcFax(book); // what an earlier book left
        const std::string named = c.named;
        std::u16string path = named.empty()        ? u""
                              : named == "default" ? folder_.DefaultPath()
                                                   : Utf8ToUtf16(File(named));
        EXPECT_EQ(io.OpenPcFaxFile(path, book, true), adr_io::kOk);
        // The path is both input and result: "missing.kvd" with a default book present comes back
        // as the default file's path, so a later save would not go to the missing name.
        EXPECT_EQ(path, c.loaded ? folder_.DefaultPath() : u"");
        EXPECT_EQ(io.GetPcFaxBase() != nullptr, c.loaded);
        if (c.loaded) {
            EXPECT_EQ(book.m_PcFaxMembers.GetCount(), c.entries);
        }
        if (std::string(c.present) == "none" && c.loaded) {
            EXPECT_EQ(kv::test::read_bytes(def).size(), 66u); // the header alone
        }
        if (std::string(c.present) == "damaged") {
            EXPECT_EQ(kv::test::read_bytes(def), garbage); // left as it was
        }
        // A named file that is missing does not cause a default file to be created; that happens
        // only when no path or the default's own path was given.
        if (std::string(c.present) == "none" && !c.loaded) {
            EXPECT_FALSE(Exists(def));
        }
    }
}

TEST_F(ClientFiles, WithoutDocumentsFolderThereIsNoDefault) {
    kv::test::TempDir other("kvclient");
    kv::test::ScopedEnv env;
    // io_ was built while the fixture's folder was in force, so the empty path below also shows
    // that the default is looked up when the file is opened, not when the client is made.
    ClientFolder bare(env, other.path(), false);
    EXPECT_EQ(CAdrInputOutput::GetDefaultPcFaxPath(), u"");
    std::u16string path;
    EXPECT_EQ(io_.OpenPcFaxFile(path, book_, true), adr_io::kOk);
    EXPECT_EQ(path, u"");
    EXPECT_FALSE(Exists(other.file("default.kvd")));
    EXPECT_FALSE(Exists("default.kvd")); // never a name relative to the working folder
}

TEST_F(ClientFiles, WithoutFallbackAFileThatCannotBeReadGives6) {
    kv::test::write_bytes(File("damaged.kvd"), {1, 2, 3});
    for (const char* name : {"damaged.kvd", "missing.kvd"}) {
        SCOPED_TRACE(name);
        std::u16string path = Utf8ToUtf16(File(name));
        EXPECT_EQ(io_.OpenPcFaxFile(path, book_, false), adr_io::kReadFailed);
        EXPECT_EQ(io_.GetPcFaxBase(), nullptr);
    }
}

// Another writer changed the file since it was read: the library asks its
// string 1; Cancel gives 5 and leaves the file and the baseline as they were.
TEST_F(ClientFiles, SavingOverAnotherWritersChangeAsksFirst) {
    const std::string path = File("book.kvd");
    Written(path);
    std::u16string name = Utf8ToUtf16(path);
    ASSERT_EQ(io_.OpenPcFaxFile(name, book_, false), adr_io::kOk);
    AbifData* const baseline = io_.GetPcFaxBase();
    {
        // The second client reads the same file and saves entry 9 into it, so the file no longer
        // matches the baseline that io_ holds.
        CAdrInputOutput other;
        CAdrData theirs;
        std::u16string p = name;
        ASSERT_EQ(other.OpenPcFaxFile(p, theirs, false), adr_io::kOk);
        CAdrMemberPcFax m;
        m.SetId(9);
        m.SetName(u"Theirs");
        theirs.SetPcFaxMember(&m);
        ASSERT_EQ(other.SavePcFaxFile(name, theirs), adr_io::kOk);
    }
    // Taken after the other client's save, as the state that a cancelled save must leave byte for
    // byte.
    const std::vector<uint8_t> theirs = kv::test::read_bytes(path);
    CAdrMemberPcFax mine;
    mine.SetId(8);
    mine.SetName(u"Mine");
    book_.SetPcFaxMember(&mine);

    folder_.Script("1 CANCEL\n");
    EXPECT_EQ(io_.SavePcFaxFile(name, book_), adr_io::kWriteFailed);
    EXPECT_EQ(folder_.Logged("1\tCANCEL"), 1u);
    EXPECT_EQ(kv::test::read_bytes(path), theirs);
    EXPECT_EQ(io_.GetPcFaxBase(), baseline);
    // Still the three entries first read: neither entry 9 from the file nor the unsaved entry 8
    // has reached the baseline.
    EXPECT_EQ(ABIFData_GetCount_MyFax(baseline), 3);

    folder_.Script("1 OK\n");
    EXPECT_EQ(io_.SavePcFaxFile(name, book_), adr_io::kOk);
    // Only the pointers are compared, since a successful save puts a new container in place of the
    // old one, which should not be read from here on.
    EXPECT_NE(io_.GetPcFaxBase(), baseline);
    CAdrInputOutput reader;
    CAdrData back;
    ASSERT_EQ(reader.LoadPcFaxFile(back, name), adr_io::kOk);
    EXPECT_NE(back.m_PcFaxMembers.Lookup(8), nullptr);
}

TEST_F(ClientFiles, SaveAsWithoutABookGives1) {
    EXPECT_EQ(io_.SavePcFaxFileAs(nullptr, Utf8ToUtf16(File("x.kvd"))), adr_io::kNoBook);
    // The folder does not exist, so the file cannot be created; neither failed save leaves a
    // baseline behind.
    EXPECT_EQ(io_.SavePcFaxFileAs(&book_, Utf8ToUtf16(File("no/such/folder/x.kvd"))),
              adr_io::kWriteFailed);
    EXPECT_EQ(io_.GetPcFaxBase(), nullptr);
}

// Backups land at the very path chosen, however long, and restore to the
// book that was saved; neither touches the baselines.
TEST_F(ClientFiles, ARestoredBackupEqualsTheBookSaved) {
    std::string folder = dir_.path();
    // Each round adds 61 characters, in parts of 60 because file systems limit the length of a
    // single name. A start of 20 grows through 81, 142 and 203 to 264.
    while (folder.size() < 250)
        folder += "/" + std::string(60, 'f');
    std::filesystem::create_directories(folder);
    // The 5 stands for the slash and ".kvb". With a folder of 264 characters the name gets 31
    // letters, and 264 + 1 + 31 + 4 makes 300.
    std::string path = folder + "/" + std::string(300 - folder.size() - 5, 'b') + ".kvb";
    ASSERT_EQ(Utf8ToUtf16(path).size(), 300u);
    // Answers for the four file dialogs below, in the order they are asked: a backup and a restore
    // that go through, then one of each cancelled.
    folder_.Script("file save " + path + "\nfile open " + path +
                   "\nfile save CANCEL\n"
                   "file open CANCEL\n");
    std::u16string pc = Utf8ToUtf16(File("pc.kvd"));
    Written(File("pc.kvd"));
    ASSERT_EQ(io_.OpenPcFaxFile(pc, book_, false), adr_io::kOk);
    AbifData* const pc_base = io_.GetPcFaxBase();
    FillPrinter(book_);

    ASSERT_EQ(io_.Backup(book_), adr_io::kOk);
    EXPECT_TRUE(Exists(path));
    // A path cut at 260 characters would have put the backup under this shorter name.
    EXPECT_FALSE(Exists(path.substr(0, 260)));
    EXPECT_EQ(folder_.Logged("file\tsave\t" + path + "\tkvb\tBackup File for ZT MF(*.kvb)"), 1u);
    CAdrData restored;
    ASSERT_EQ(io_.Restore(restored), adr_io::kOk);
    EXPECT_TRUE(SamePrinterBook(restored, book_));
    // The saved book held PC-fax entries as well, so the count of 0 shows that a backup carries
    // the printer kinds alone.
    EXPECT_EQ(restored.m_PcFaxMembers.GetCount(), 0u);
    EXPECT_EQ(io_.GetPcFaxBase(), pc_base);
    EXPECT_EQ(io_.GetPrinterBase(), nullptr);

    EXPECT_EQ(io_.Backup(book_), adr_io::kCancelled);
    EXPECT_EQ(io_.Restore(restored), adr_io::kCancelled);
    // This is an intact PC-fax book file, so it is refused for its kind and not for damage.
    folder_.Script("file open " + File("pc.kvd") + "\n");
    CAdrInputOutput io;
    EXPECT_EQ(io.Restore(restored), adr_io::kReadFailed); // not a backup
    // Neither the cancelled nor the refused restore has changed the book passed in.
    EXPECT_TRUE(SamePrinterBook(restored, book_));
}

} // namespace
