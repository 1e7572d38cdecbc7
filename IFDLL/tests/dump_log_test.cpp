/*
 * Drives yarnstok::CDumpLog through an options object whose paths, clock, tick and callbacks
 * belong to the test, so the exact bytes of the log file can be compared. Each test writes an INI
 * text, builds a log object from it, logs some lines and reads the file back. Two counters in the
 * fixture, raised by the log's own callbacks, show how often it tried to write and how often it
 * raised an alert. The settings text and log path must be in place before the object is built.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "IFDLL/dump_log.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using yarnstok::CDumpLog;

// Packs its arguments into a va_list, because Write takes one. Tests use it to pass level numbers
// that Error and Info cannot give.
void WriteAt(CDumpLog& log, int32_t level, uint32_t category, const char* format, ...) {
    va_list args;
    va_start(args, format);
    log.Write(level, category, format, args);
    va_end(args);
}

// Each test makes its own log object: the settings are read once per object,
// as the library's own log reads them once per process.
class DumpLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TZ", "UTC");
        // The C library keeps the zone it has already read, so a changed TZ counts only after
        // tzset. The stamps expected below are UTC.
        tzset();
        log_path_ = dir_.path() + "/state/kelovekar/libyarnstok.Log";
    }
    // An empty settings text leaves the INI file out altogether, which is how a test asks for a
    // log without settings. The callbacks capture the fixture, so the log must not outlive it.
    std::unique_ptr<CDumpLog> MakeLog(const std::string& settings) {
        if (!settings.empty())
            kv::test::write_text(dir_.file("libyarnstok.INI"), settings);
        CDumpLog::Options o;
        o.settings_path = dir_.file("libyarnstok.INI");
        o.log_path = log_path_;
        o.clock = [] { return std::time_t(1275393605); }; // 2010-06-01 12:00:05 UTC
        o.tick = [this] { return tick_.load(); };
        o.alert = [this] { ++alerts_; };
        o.before_attempt = [this] { ++attempts_; };
        return std::make_unique<CDumpLog>(std::move(o));
    }
    std::string Log() const { return kv::test::read_text(log_path_); }

    kv::test::TempDir dir_;
    kv::test::ScopedEnv env_;
    std::string log_path_;
    std::atomic<int32_t> tick_{123456};
    std::atomic<int> alerts_{0}, attempts_{0};
};

TEST_F(DumpLogTest, NoSettingsFileWritesNothingAndMakesNoFile) {
    auto log = MakeLog("");
    log->Error(CDumpLog::kGad, "x\n");
    log->Info(CDumpLog::kGeneral, "y\n");
    EXPECT_EQ(log->GetLevel(), 0);
    EXPECT_FALSE(std::ifstream(log_path_).good());
    struct stat st;
    // The missing parent folder shows that a silent log leaves nothing at all on disk, not even an
    // empty directory.
    EXPECT_NE(stat((dir_.path() + "/state").c_str(), &st), 0);
    EXPECT_EQ(attempts_, 0);
}

// Level 1 lets errors through and drops Info; Category 8 lets kGad through and drops kDevice.
// Result follows its first argument: 0 is logged as an error and so appears, while 1 is dropped
// here.
TEST_F(DumpLogTest, LevelAndCategoryFilterLines) {
    auto log = MakeLog("[DumpLog]\nLevel=1\nCategory=8\nTimeStamp=0\n");
    log->Error(CDumpLog::kGad, "gad error %d\n", 1);
    log->Info(CDumpLog::kGad, "gad info\n");
    log->Error(CDumpLog::kDevice, "device error\n");
    log->Result(0, CDumpLog::kGad, "step %s\n", "failed");
    log->Result(1, CDumpLog::kGad, "step ok\n");
    EXPECT_EQ(Log(), "[GAD] [ERR] gad error 1\n[GAD] [ERR] step failed\n");
}

TEST_F(DumpLogTest, TimeStampZeroStartsWithTheCategoryTag) {
    auto log = MakeLog("[dumplog]\nlevel = 4\nTimeStamp=0\n");
    log->Info(CDumpLog::kGeneral, "InitInstance(hInst=0x%x, nThreadID=0x%x)\n", 0x1000u, 0x2au);
    log->Info(3, "two bits\n");
    WriteAt(*log, 3, CDumpLog::kBackup, "odd level\n");
    EXPECT_EQ(Log(), "[GEN] [INF] InitInstance(hInst=0x1000, nThreadID=0x2a)\n"
                     "[???] [INF] two bits\n"
                     "[GBK] [???] odd level\n");
}

TEST_F(DumpLogTest, StampedLines) {
    auto log = MakeLog("[DumpLog]\nLevel=4\n");
    log->Error(CDumpLog::kGad, "first\n");
    // The tick fills ten characters, sign included: 123456 gives 0000123456 and -5 gives
    // -000000005. The pattern below therefore allows a minus only in the first place.
    tick_ = -5;
    log->Info(CDumpLog::kImport, "second\n");
    EXPECT_EQ(Log(), "2010/06/01-12:00:05(0000123456) [GAD] [ERR] first\n"
                     "2010/06/01-12:00:05(-000000005) [IMP] [INF] second\n");
    const std::regex line(
        R"(^\d{4}/\d\d/\d\d-\d\d:\d\d:\d\d\([-\d]\d{9}\) \[[A-Z]{3}\] \[(ERR|INF)\] .*$)");
    std::istringstream in(Log());
    for (std::string l; std::getline(in, l);)
        EXPECT_TRUE(std::regex_match(l, line)) << l;
}

TEST_F(DumpLogTest, PrivateFileInAPrivateFolder) {
    auto log = MakeLog("[DumpLog]\nLevel=1\n");
    log->Error(CDumpLog::kDevice, "phone 555-0100\n");
    struct stat st;
    ASSERT_EQ(stat(log_path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((dir_.path() + "/state/kelovekar").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(DumpLogTest, AHeldFileIsTried101TimesThenTheLogStopsAfterOneAlert) {
    auto log = MakeLog("[DumpLog]\nLevel=4\nTimeStamp=0\n");
    log->Info(CDumpLog::kGeneral, "before\n");
    ASSERT_EQ(attempts_, 1);
    // A flock belongs to the open file, not to the process, so this second descriptor blocks the
    // log even though both live in the same program.
    const int holder = open(log_path_.c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    attempts_ = 0;
    log->Error(CDumpLog::kGad, "held\n");
    EXPECT_EQ(attempts_, 101);
    EXPECT_EQ(alerts_, 1);
    EXPECT_EQ(log->GetLevel(), 0);
    // Closing the descriptor drops the lock. The next line could be written now, so its absence
    // shows that the log has switched itself off.
    close(holder);
    log->Error(CDumpLog::kGad, "after\n");
    EXPECT_EQ(attempts_, 101) << "no further line is tried";
    EXPECT_EQ(alerts_, 1);
    EXPECT_EQ(Log(), "[GEN] [INF] before\n");
}

TEST_F(DumpLogTest, AnUnwritableLogAlertsOnce) {
    // A folder at the log's path makes opening it for writing fail. Unlike a held file this is not
    // retried: one attempt, one alert, and the second line is not tried.
    log_path_ = dir_.path() + "/is-a-folder";
    ASSERT_EQ(mkdir(log_path_.c_str(), 0700), 0);
    auto log = MakeLog("[DumpLog]\nLevel=4\n");
    log->Info(CDumpLog::kGeneral, "a\n");
    log->Info(CDumpLog::kGeneral, "b\n");
    EXPECT_EQ(attempts_, 1);
    EXPECT_EQ(alerts_, 1);
}

TEST_F(DumpLogTest, TwoThreadsTearNoLine) {
    auto log = MakeLog("[DumpLog]\nLevel=4\n");
    // Long lines make mixed output likely to show. Two writers of 500 lines must give 1000 whole
    // ones; the order between the threads is left open.
    const std::string payload(300, 'p');
    auto writer = [&](char name) {
        for (int i = 0; i < 500; ++i)
            log->Info(CDumpLog::kDevice, "%c %04d %s\n", name, i, payload.c_str());
    };
    std::thread a(writer, 'A'), b(writer, 'B');
    a.join();
    b.join();
    const std::regex line(R"(^\S+\(\d{10}\) \[DEV\] \[INF\] [AB] \d{4} p{300}$)");
    std::istringstream in(Log());
    int count = 0;
    for (std::string l; std::getline(in, l); ++count)
        ASSERT_TRUE(std::regex_match(l, line)) << l.substr(0, 80);
    EXPECT_EQ(count, 1000);
    EXPECT_EQ(alerts_, 0);
}

} // namespace
