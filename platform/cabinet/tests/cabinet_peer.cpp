/*
 * Checks cabinet unpacking against cabinets written by gcab, a separate implementation, so that
 * reader and writer cannot share a mistake. The fixture gives each test its own directory: inputs
 * are written at its top, while TMPDIR points to a tmp folder below, so counting the entries there
 * shows exactly what the unpacking code leaves behind. One test follows a successful extraction
 * through to its cleanup, the other goes through the failures.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/cabinet/cabinet.h"
#include "platform/cabinet/tests/make_cabinet.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kv::cabinet::Extract;
using kv::cabinet::TempFile;

class CabinetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body is not run, so the members left unset
        // below are not used.
        if (!kv::cabinet::test::have_gcab())
            GTEST_SKIP() << "gcab is not installed (scripts/setup.sh installs it)";
        temp_ = std::make_unique<kv::test::TempDir>("kv-cab");
        dir_ = temp_->path();
        fs::create_directories(dir_ + "/tmp");
        env_.set("TMPDIR", dir_ + "/tmp"); // where the unpacked files go
    }
    std::string write(const std::string& name, const std::string& text) {
        std::string p = dir_ + "/" + name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Folders count as well as files: one live TempFile makes 2, its folder and the file inside.
    size_t files_in_tmp() const {
        size_t n = 0;
        for (auto it = fs::recursive_directory_iterator(dir_ + "/tmp");
             it != fs::recursive_directory_iterator(); ++it)
            ++n;
        return n;
    }
    std::unique_ptr<kv::test::TempDir> temp_;
    kv::test::ScopedEnv env_;
    std::string dir_;
};

TEST_F(CabinetTest, FirstMemberOnlyIntoAPrivateFile) {
    // At 200000 bytes the text is larger than one cabinet data block (at most 32768 bytes
    // unpacked), so the member spans several. The letters at every 61st byte vary (a at 0, j at
    // 61, s at 122), so lost or swapped blocks would show in the comparison.
    std::string big(200000, 'x');
    for (size_t i = 0; i < big.size(); i += 61)
        big[i] = char('a' + i % 26);
    for (bool compress : {true, false}) {
        SCOPED_TRACE(compress ? "MSZIP" : "stored");
        std::string first = write("first.txt", big);
        std::string second = write("second.txt", "second member");
        std::string cab = dir_ + "/lang.cab";
        ASSERT_TRUE(kv::cabinet::test::make_cabinet(cab, {first, second}, compress));
        EXPECT_TRUE(kv::cabinet::is_cabinet(cab));

        TempFile out;
        std::string member;
        ASSERT_EQ(kv::cabinet::extract_first_member(cab, "BTN", out, &member), Extract::done);
        EXPECT_EQ(member, "first.txt");
        EXPECT_EQ(read(out.path()), big);
        EXPECT_EQ(fs::path(out.path()).filename().string().rfind("BTN", 0), 0u);
        struct stat st;
        ASSERT_EQ(stat(out.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(stat(fs::path(out.path()).parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(files_in_tmp(), 2u); // the folder and the first member, nothing else

        // Reading out after the move is deliberate: TempFile promises that a moved-from object is
        // empty. The count must then fall to 0, or the next pass of the loop would not find
        // exactly 2.
        TempFile moved = std::move(out);
        EXPECT_TRUE(out.empty());
        moved.reset();
        EXPECT_EQ(files_in_tmp(), 0u);
    }
}

TEST_F(CabinetTest, FailuresLeaveNothingBehind) {
    std::string text = write("plain.ini", "[Resource]\n4103=x\n");
    TempFile out;
    EXPECT_EQ(kv::cabinet::extract_first_member(text, "BTN", out), Extract::not_cabinet);
    EXPECT_EQ(kv::cabinet::extract_first_member(dir_ + "/missing", "BTN", out),
              Extract::not_cabinet);

    // A cabinet whose data block is damaged: the header opens, unpacking fails.
    std::string member = write("member.ini", "[Resource]\n4103=from cabinet\n; padding padding\n");
    std::string cab = dir_ + "/bad.cab";
    ASSERT_TRUE(kv::cabinet::test::make_cabinet(cab, {member}, false));
    std::string bytes = read(cab);
    // The member was stored uncompressed, so its text can be found in the cabinet's bytes.
    // Flipping one bit turns p (0x70) into P (0x50): every size and offset stays valid, and only
    // the data no longer matches its checksum.
    size_t at = bytes.find("padding");
    ASSERT_NE(at, std::string::npos);
    bytes[at] ^= 0x20;
    write("bad.cab", bytes);
    EXPECT_TRUE(kv::cabinet::is_cabinet(cab));
    EXPECT_EQ(kv::cabinet::extract_first_member(cab, "BTN", out), Extract::failed);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(files_in_tmp(), 0u);
}

} // namespace
