/*
 * Checks where CYarnstokApp sends help requests, depending on the path set last. The fixture
 * points KV_HELP_LOG at a file in a temporary directory, and the tests compare the whole log, so
 * the number and order of requests count too.
 */
#include <gtest/gtest.h>

#include "IFDLL/yarnstok_app.h"
#include "platform/ui/help.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using yarnstok::CYarnstokApp;

class HelpRoutingTest : public ::testing::Test {
protected:
    void SetUp() override { env_.set("KV_HELP_LOG", dir_.file("help.log")); }
    std::string Requests() const { return kv::test::read_text(dir_.file("help.log")); }
    kv::test::TempDir dir_;
    // Declared after dir_, so it is destroyed first, while the directory still exists.
    kv::test::ScopedEnv env_;
};

TEST_F(HelpRoutingTest, NothingBeforeAPathIsSet) {
    CYarnstokApp app;
    EXPECT_TRUE(app.IsHelpPlaceholder());
    EXPECT_EQ(app.GetHelpFileName(), "DMY");
    app.WinHelp(1000, kv::ui::HELP_CONTEXT);
    EXPECT_EQ(Requests(), "");
}

TEST_F(HelpRoutingTest, ChmInAnyCaseGoesToHtmlHelpByContext) {
    CYarnstokApp app;
    app.SetHelpFileName("/usr/share/kelovekar/help/Book.ChM");
    EXPECT_TRUE(app.UsesHtmlHelp());
    app.WinHelp(1000, kv::ui::HELP_CONTEXT);
    app.WinHelp(0, kv::ui::HELP_INDEX); // not a context request: ignored
    EXPECT_EQ(Requests(), "html\t/usr/share/kelovekar/help/Book.htb\t15\t1000\n");
}

TEST_F(HelpRoutingTest, OtherFilesGetTheRequestUnchanged) {
    CYarnstokApp app;
    app.SetHelpFileName("/h/Book.CHM");
    app.SetHelpFileName("/h/Old.hlp");
    EXPECT_TRUE(app.UsesHtmlHelp()) << "a later path of another kind leaves the flag";
    EXPECT_FALSE(app.IsHelpPlaceholder());
    app.WinHelp(77, kv::ui::HELP_INDEX);
    // Here "chm" is part of a directory name, not the extension, so the request goes to winhelp,
    // although UsesHtmlHelp was still true after the previous path.
    app.SetHelpFileName("/h/chm.dir/Book");
    app.WinHelp(5, kv::ui::HELP_CONTEXT);
    EXPECT_EQ(Requests(), "winhelp\t/h/Old.hlp\t3\t77\nwinhelp\t/h/chm.dir/Book\t1\t5\n");
}

} // namespace
