/*
 * Checks how file dialogs get their answers without a user: from a script, from an installed back
 * end, or from neither, which cancels. The first test mixes file, folder and message lines in one
 * script and reads the log back, so it covers both the sorting of lines by kind and the order of
 * the log. The second swaps in a back end that builds its path from the request.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/ui/file_dialog.h"
#include "platform/ui/folder_dialog.h"
#include "platform/ui/prompt.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kv::ui;

const char kFilter[] = "Backup File (*.kvb)|*.kvb|All Files (*.*)|*.*||";

FileRequest Request(bool save, const char* extension, const char* filter, uint32_t flags = 0) {
    FileRequest r;
    r.save = save;
    r.default_extension = extension;
    r.filter = filter;
    r.flags = flags;
    return r;
}

// Save and open dialogs each use up their own lines, in order, beside the
// folder and prompt rules, and each dialog leaves one log line.
TEST(FileDialog, ScriptAnswersEachKindInOrderAndLogsEveryDialog) {
    kv::test::TempDir dir;
    // Sorted by kind, the save answers are "/srv/out/a.kvb" and CANCEL, and the open answers are
    // "/srv/in/été.kvb" and an empty one. The "file saved" line belongs to neither kind and must
    // not be taken as a third save answer.
    std::ofstream(dir.file("script")) << "file open /srv/in/été.kvb\n"
                                         "file save /srv/out/a.kvb\r\n"
                                         "folder /srv\n"
                                         "4002 OK\n"
                                         "file save CANCEL\n"
                                         "file saved /not/a/rule\n"
                                         "file open\n";
    kv::test::ScopedEnv env;
    env.set("KV_PROMPT_SCRIPT", dir.file("script"));
    env.set("KV_PROMPT_LOG", dir.file("log"));
    const FileRequest save = Request(true, "kvb", kFilter, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY);
    const FileRequest open = Request(false, "kvb", kFilter, OFN_FILEMUSTEXIST);
    const struct {
        const FileRequest* request;
        bool chosen;
        const char* path;
    } cases[] = {
        {&save, true, "/srv/out/a.kvb"},  // the first save line, its "\r" dropped
        {&save, false, nullptr},          // "file save CANCEL"
        {&open, true, "/srv/in/été.kvb"}, // open lines are their own list
        {&open, false, nullptr},          // "file open" without a path cancels
        {&save, false, nullptr},          // no line left
        {&open, false, nullptr},
    };
    for (const auto& c : cases) {
        // The marker shows that a cancelled dialog leaves the caller's string as it was.
        std::string chosen = "unchanged";
        EXPECT_EQ(ChooseFile(*c.request, chosen), c.chosen);
        EXPECT_EQ(chosen, c.chosen ? c.path : "unchanged");
    }
    std::string folder;
    // The folder and message lines are still unused after six file dialogs, which shows that the
    // kinds do not consume each other's lines.
    EXPECT_TRUE(BrowseForFolder({"t", "/"}, folder));
    EXPECT_EQ(folder, "/srv");
    EXPECT_EQ(MessageBoxById(nullptr, 4002, "t", "c", MB_OK), IDOK);
    // The part that the six file lines of the log share: the default extension and the filter,
    // written as the request gave it.
    const std::string tail = std::string("\tkvb\t") + kFilter + "\n";
    EXPECT_EQ(kv::test::read_text(dir.file("log")),
              "file\tsave\t/srv/out/a.kvb" + tail + "file\tsave\tCANCEL" + tail +
                  "file\topen\t/srv/in/été.kvb" + tail + "file\topen\tCANCEL" + tail +
                  "file\tsave\tCANCEL" + tail + "file\topen\tCANCEL" + tail +
                  "folder\t/srv\tt\t/\n"
                  "4002\tOK\tnone\tc\tt\n");
}

TEST(FileDialog, GuiBackEndIsUsedWithoutScriptAndNothingCancels) {
    kv::test::ScopedEnv env;
    env.unset("KV_PROMPT_SCRIPT");
    std::string chosen;
    // This has to run before a back end is set below: with no script and no back end there is
    // nobody to ask, and the call returns false.
    EXPECT_FALSE(ChooseFile(Request(true, "kvb", kFilter), chosen));
    struct Fixed : FileBackend {
        bool Choose(const FileRequest& r, std::string& c) override {
            // Both the save flag and the extension go into the path, so "/save.kvb" and
            // "/open.csv" prove that the request arrives intact.
            c = std::string(r.save ? "/save." : "/open.") + r.default_extension;
            return true;
        }
    };
    SetGuiFileBackend(std::make_unique<Fixed>());
    EXPECT_TRUE(ChooseFile(Request(true, "kvb", kFilter), chosen));
    EXPECT_EQ(chosen, "/save.kvb");
    EXPECT_TRUE(ChooseFile(Request(false, "csv", ""), chosen));
    EXPECT_EQ(chosen, "/open.csv");
    // The back end is not bound to this test's scope, so it is removed by hand before other tests
    // run.
    SetGuiFileBackend(nullptr);
}

} // namespace
