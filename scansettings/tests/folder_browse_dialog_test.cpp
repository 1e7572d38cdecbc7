/*
 * Runs the folder browser on scripted answers and checks its return codes, the path it keeps and
 * the texts it passes to the prompt, as recorded in the log.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/ui/folder_dialog.h"
#include "scansettings/folder_browse_dialog.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(FolderBrowseDialog, ChosenFolderOrCancelAndLongTextsCut) {
    kv::test::TempDir dir;
    // Each DoModal call takes the next line, so the first call gets a path and the second a
    // cancel.
    std::ofstream(dir.file("script")) << "folder /srv/chosen\nfolder CANCEL\n";
    kv::test::ScopedEnv env;
    env.set("KV_PROMPT_SCRIPT", dir.file("script"));
    env.set("KV_PROMPT_LOG", dir.file("log"));
    // 258 ASCII bytes and a two-byte character: cut before the character.
    const std::string long_text = std::string(258, 't') + "\xC3\xA9";
    CFolderBrowseDialog browse(nullptr, long_text,
                               kv::ui::BIF_RETURNONLYFSDIRS | kv::ui::BIF_NEWDIALOGSTYLE);
    EXPECT_EQ(browse.SetInitialFolder("/" + long_text), 1);
    EXPECT_EQ(browse.DoModal(), 1);
    EXPECT_EQ(browse.ChosenPath(), "/srv/chosen");
    EXPECT_EQ(browse.DoModal(), 2);
    EXPECT_EQ(browse.ChosenPath(), "/srv/chosen") << "a cancel leaves the last choice";
    std::string log = kv::test::read_text(dir.file("log"));
    // Both texts fit in 259 bytes: the title would be 260 with its last character and stops at
    // 258, while the leading slash brings the folder to exactly 259 before that character is
    // dropped.
    EXPECT_EQ(log, "folder\t/srv/chosen\t" + std::string(258, 't') + "\t/" + std::string(258, 't') +
                       "\n" + "folder\tCANCEL\t" + std::string(258, 't') + "\t/" +
                       std::string(258, 't') + "\n");
}

} // namespace
