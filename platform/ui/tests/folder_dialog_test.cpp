/*
 * Checks that browsing for a folder takes its answers from the script's folder lines in order, and
 * otherwise from an installed back end. The first test also reads the log back, where cancelled
 * browses leave a line too. The second runs without a script, first with no back end and then with
 * a fixed one.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/ui/folder_dialog.h"
#include "platform/ui/prompt.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kv::ui;

TEST(FolderDialog, ScriptAnswersInOrderAndLogsEveryBrowse) {
    kv::test::TempDir dir;
    std::ofstream(dir.file("script")) << "# the folder lines do not disturb the prompt rules\n"
                                         "folder /srv/scans/été\n"
                                         "4002 OK\n"
                                         "folder CANCEL\n";
    kv::test::ScopedEnv env;
    env.set("KV_PROMPT_SCRIPT", dir.file("script"));
    env.set("KV_PROMPT_LOG", dir.file("log"));
    FolderRequest r{"&Output Destination:", "/home/u/in",
                    BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE};
    std::string chosen = "unchanged";
    EXPECT_TRUE(BrowseForFolder(r, chosen));
    EXPECT_EQ(chosen, "/srv/scans/été");
    // Reset, because the first browse overwrote it; the two cancelled ones must leave it alone.
    chosen = "unchanged";
    EXPECT_FALSE(BrowseForFolder(r, chosen)); // "folder CANCEL"
    EXPECT_FALSE(BrowseForFolder(r, chosen)); // no line left
    EXPECT_EQ(chosen, "unchanged");
    // The "4002 OK" line stands between two folder lines and is still there for the message
    // prompt.
    EXPECT_EQ(MessageBoxById(nullptr, 4002, "t", "c", MB_OK), IDOK);
    // A CANCEL line and a used-up script look the same in the log.
    EXPECT_EQ(kv::test::read_text(dir.file("log")),
              "folder\t/srv/scans/été\t&Output Destination:\t/home/u/in\n"
              "folder\tCANCEL\t&Output Destination:\t/home/u/in\n"
              "folder\tCANCEL\t&Output Destination:\t/home/u/in\n"
              "4002\tOK\tnone\tc\tt\n");
}

TEST(FolderDialog, GuiBackEndIsUsedWithoutScriptAndNothingCancels) {
    kv::test::ScopedEnv env;
    env.unset("KV_PROMPT_SCRIPT");
    std::string chosen;
    // Comes before a back end is set, while nobody can answer.
    EXPECT_FALSE(BrowseForFolder({}, chosen));
    struct Fixed : FolderBackend {
        bool Browse(const FolderRequest& r, std::string& c) override {
            // Building on initial_folder shows that the request reaches the back end: "/a" gives
            // "/a/picked".
            c = r.initial_folder + "/picked";
            return true;
        }
    };
    SetGuiFolderBackend(std::make_unique<Fixed>());
    EXPECT_TRUE(BrowseForFolder({"t", "/a"}, chosen));
    EXPECT_EQ(chosen, "/a/picked");
    // Takes the back end out again so that later tests start without one.
    SetGuiFolderBackend(nullptr);
}

} // namespace
