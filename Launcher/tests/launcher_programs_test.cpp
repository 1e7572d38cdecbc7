// Starting the buttons' programs: paths from the machine hive, argument
// vectors passed whole, failures reported; and the program's own start-up
// decisions that need no display.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>

#include "Launcher/about_dlg.h"
#include "Launcher/program_start.h"
#include "Launcher/version_info.h"
#include "launcher_test_support.h"
#include "platform/registry/registry.h"
#include "tests/support/files.h"
#include "tests/support/recorded_starts.h"
#include "tests/support/run_tool.h"
#include "tests/support/x_desktop.h"

namespace {

using launcher_test::Sandbox;
namespace fs = std::filesystem;

// The buffer is read only when getcwd succeeded; on failure the result is an empty text.
std::string Cwd() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// The started program writes its record in its own time, so the file is polled until it holds n
// starts. After 90 seconds the last reading is returned even if short, so callers must check the
// size before indexing.
std::vector<kv::test::RecordedStart> WaitForStarts(const std::string& file, size_t n) {
    std::vector<kv::test::RecordedStart> starts;
    kv::test::WaitUntil(
        [&] {
            starts = kv::test::ReadRecordedStarts(file);
            return starts.size() >= n;
        },
        std::chrono::seconds(90));
    return starts;
}

TEST(LauncherPrograms, ArgumentsReachTheProgramWholeAndInOrder) {
    Sandbox box;
    kv::test::ScopedEnv env;
    const std::string record = box.dir() + "/starts";
    env.set("KV_RECORD_ARGV_FILE", record);
    const std::string target = kv::test::RecordArgvProgram();
    // Spaces, quotes, shell characters, a long name, multi-byte text and a leading dash would be
    // split, expanded or cut if the arguments were joined into one command line. No files at all
    // must leave just the program's own name.
    const std::vector<std::vector<std::string>> drops = {
        {},
        {"/home/u/a b.kvd", "/home/u/c\"d.kvd"},
        {"/tmp/x\" \"--y", "/tmp/$(id).kvd", "/tmp/`id`;.kvd"},
        {"/tmp/" + std::string(300, 'n') + ".kvd"}, // past the old 260-unit cut
        {"/tmp/한글 이름.kvd", "-n.kvd"},
    };
    for (const auto& files : drops) {
        // Without this the previous round's record would satisfy the wait at once, and its
        // arguments would be compared with this round's.
        fs::remove(record);
        ASSERT_TRUE(launcher::StartProgram(launcher::DropArgv(target, files)));
        auto starts = WaitForStarts(record, 1);
        ASSERT_EQ(starts.size(), 1u);
        // argv[0] is the program itself, so the two-file case expects three entries: the target,
        // then both files in the order dropped.
        std::vector<std::string> expected = {target};
        expected.insert(expected.end(), files.begin(), files.end());
        EXPECT_EQ(starts[0].argv, expected);
        EXPECT_EQ(starts[0].cwd, Cwd()) << "the Launcher's folder";
    }
}

TEST(LauncherPrograms, FailedStartsAreReported) {
    Sandbox box;
    const std::string plain = box.dir() + "/not-a-program";
    kv::test::write_text(plain, "#!/bin/sh\n");
    // With no execute bit for anyone, even root is refused, so the mode alone makes this otherwise
    // valid script fail.
    chmod(plain.c_str(), 0644);
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"empty", ""},
        {"missing", box.dir() + "/missing"},
        {"not executable", plain},
        {"a folder", box.dir()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so a non-zero value afterwards comes from this start and not from
        // the set-up or the case before.
        errno = 0;
        EXPECT_FALSE(launcher::StartProgram({c.path}));
        EXPECT_NE(errno, 0);
    }
    // A vector without even a program name is refused too; here only the result is checked, not
    // errno.
    EXPECT_FALSE(launcher::StartProgram({}));
}

// One key store is changed between the reads, so a path remembered from an earlier read would fail
// the next check. The id 57370 follows the first path given to SetPrograms, and 2 the second.
TEST(LauncherPrograms, PathsAreReadFromTheMachineHiveEachTime) {
    Sandbox box;
    EXPECT_EQ(launcher::ReadProgramPath(57370), "") << "no key";
    box.SetPrograms("/opt/kv/bin/quillmere", "");
    EXPECT_EQ(launcher::ReadProgramPath(57370), "/opt/kv/bin/quillmere");
    // The key exists by now and SetPrograms left the empty path out, so this is a missing value,
    // not a missing key.
    EXPECT_EQ(launcher::ReadProgramPath(2), "") << "no value";
    box.SetPrograms("", "/opt/kv/bin/kestrowe");
    EXPECT_EQ(launcher::ReadProgramPath(2), "/opt/kv/bin/kestrowe");
    // 260 units and the terminator fill the value's buffer; one more does not fit.
    const std::string fits = "/" + std::string(259, 'p');
    // The first path is 1 + 259 = 260 characters, the second 1 + 260 = 261.
    box.SetPrograms(fits, "/" + std::string(260, 'p'));
    EXPECT_EQ(launcher::ReadProgramPath(57370), fits);
    // A path that is too long reads as empty; cut to 260 characters it could name some other file.
    EXPECT_EQ(launcher::ReadProgramPath(2), "");
    box.DeletePrograms();
    EXPECT_EQ(launcher::ReadProgramPath(57370), "");
}

TEST(LauncherVersion, FirstTranslationWithAProductVersionAsStored) {
    using namespace launcher;
    static constexpr VersionTranslation translations[] = {{0x0409, 0x04B0}, {0x0412, 0x03B5}};
    static constexpr VersionString first[] = {{"FileVersion", "9, 9, 9, 9"}};
    static constexpr VersionString second[] = {{"ProductVersion", "3, 7, 2, 1"}};
    // A table's name is its translation's two numbers as four hex digits each: 0x0409 and 0x04B0
    // give 040904b0. The first table holds no ProductVersion, so the search has to go on to the
    // second.
    static constexpr VersionStringTable tables[] = {{"040904b0", first}, {"041203b5", second}};
    EXPECT_EQ(ProductVersionOf({translations, tables}), std::optional<std::string>("3, 7, 2, 1"));
    // A table whose translation is not listed is not looked at.
    static constexpr VersionTranslation only_first[] = {{0x0409, 0x04B0}};
    EXPECT_EQ(ProductVersionOf({only_first, tables}), std::nullopt);
    EXPECT_EQ(QueryVersionValue({translations, tables}, "\\StringFileInfo\\040904b0\\FileVersion"),
              std::optional<std::string>("9, 9, 9, 9"));
    EXPECT_EQ(ProductVersionOf(LauncherVersionRecord()), std::optional<std::string>("1, 0, 0, 1"));

    EXPECT_EQ(FormatVersionLine("Version %s", "3, 7, 2, 1"), "Version 3, 7, 2, 1");
    // Only the first %s is replaced. Other percent sequences and a second %s stay as text, which a
    // plain printf with one argument would not do.
    EXPECT_EQ(FormatVersionLine("%n %d Version %s %s", "1"), "%n %d Version 1 %s");
    EXPECT_EQ(FormatVersionLine("Version", "1"), "Version");
}

TEST(LauncherProgram, LogonStartWithStartupZeroEndsWithoutADisplay) {
    // (command line, Startup) -> ends at once without a window; the others
    // go on to open the display, which this run does not have.
    struct Case {
        std::vector<std::string> args;
        bool startup_zero;
        bool ends_quietly;
    } cases[] = {
        {{"/s"}, true, true},       {{"/S"}, true, true}, {{"/s"}, false, false},
        {{"/s", "x"}, true, false}, {{}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.args.empty() ? "(none)" : c.args[0]) + std::to_string(c.args.size()));
        Sandbox box;
        // Otherwise the value is left out altogether, which the settings read as 1, so the log-on
        // start goes on.
        if (c.startup_zero)
            box.SetDword(false, "Startup", 0);
        fs::create_directories(box.dir() + "/run");
        // The XDG base directory rules want the runtime folder open to its owner only.
        chmod((box.dir() + "/run").c_str(), 0700);
        std::vector<std::string> argv = {KV_LAUNCHER};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        kv::test::ToolOptions o;
        o.timeout = std::chrono::seconds(90);
        o.env = {{"KV_REGISTRY_DIR", box.registry()}, {"XDG_RUNTIME_DIR", box.dir() + "/run"}};
        // With both variables gone the program finds no display even when the tests run on a
        // desktop, so a start that goes on fails with a message instead of showing a window.
        o.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
        auto r = kv::test::run_tool(argv, o);
        if (c.ends_quietly) {
            // Ending quietly means both a zero exit code and nothing on the error output; a failed
            // display would leave its message there.
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find("cannot open the display"), std::string::npos) << r.err;
        }
    }
}

TEST(LauncherProgram, ExitOptionWithoutALauncherSaysSo) {
    Sandbox box;
    fs::create_directories(box.dir() + "/run");
    chmod((box.dir() + "/run").c_str(), 0700);
    kv::test::ToolOptions o;
    // Both folders are new, so nothing of a Launcher running elsewhere is found through them.
    o.env = {{"KV_REGISTRY_DIR", box.registry()}, {"XDG_RUNTIME_DIR", box.dir() + "/run"}};
    auto r = kv::test::run_tool({KV_LAUNCHER, "--exit"}, o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(fs::exists(box.registry() + "/user.reg")) << "nothing written";
}

} // namespace
