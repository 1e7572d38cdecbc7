// scanbd's action script as scanbd starts it: with scanbd's few variables and
// nothing of the daemon's own environment. The dispatcher it starts is a
// stand-in on PATH that records how it was started.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/recorded_starts.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(ScanbdAction, DispatcherReachesTheScannerThroughScanbdsSaneFolder) {
    kv::test::TempDir dir("kv-scanbd-action");
    // The script alone in its folder, so that the dispatcher on PATH is the
    // one it starts.
    fs::create_directories(dir.file("bin"));
    fs::create_directories(dir.file("path"));
    fs::create_directories(dir.file("home"));
    const std::string script = dir.file("bin/kv-scanbd-action.sh");
    fs::copy_file(KV_SCANBD_SCRIPT, script);
    fs::create_symlink(kv::test::RecordArgvProgram(), dir.file("path/kv-sti-event"));

    const std::string scanbds = KV_SCANBD_SANE_CONFIG_DIR;
    const struct {
        const char* label;
        std::optional<std::string> inherited; // SANE_CONFIG_DIR of the script's caller
        std::string reached;
    } cases[] = {
        {"not set, as scanbd starts its scripts", std::nullopt, scanbds},
        {"empty", "", scanbds},
        {"set by the caller", dir.file("sane"), dir.file("sane")},
        {"a search list with SANE's own folders after it", "/srv/sane:", "/srv/sane:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string record = dir.file("starts");
        fs::remove(record);
        kv::test::ToolOptions options;
        options.replace_env = true;
        options.env = {{"HOME", dir.file("home")},
                       {"PATH", dir.file("path") + ":/usr/bin:/bin"},
                       {"PWD", "/"},
                       {"USER", "scanner"},
                       {"SCANBD_DEVICE", "test:0"},
                       {"SCANBD_ACTION", "bmp"},
                       {"KV_RECORD_ARGV_FILE", record},
                       {"KV_RECORD_ARGV_ENV", "SANE_CONFIG_DIR:SCANBD_DEVICE:SCANBD_ACTION"},
                       {"KV_RECORD_ARGV_EXIT", "2"}};
        if (c.inherited)
            options.env.push_back({"SANE_CONFIG_DIR", *c.inherited});
        const kv::test::ToolResult r = kv::test::run_tool({"/bin/sh", script}, options);
        EXPECT_EQ(r.exit_code, 2) << "the dispatcher's status" << r.out << r.err;
        const std::vector<kv::test::RecordedStart> starts = kv::test::ReadRecordedStarts(record);
        ASSERT_EQ(starts.size(), 1u) << r.err;
        EXPECT_EQ(starts[0].argv, (std::vector<std::string>{"kv-sti-event", "--scanbd"}));
        EXPECT_EQ(starts[0].env,
                  (std::vector<std::string>{"SANE_CONFIG_DIR=" + c.reached, "SCANBD_DEVICE=test:0",
                                            "SCANBD_ACTION=bmp"}));
    }
}

} // namespace
