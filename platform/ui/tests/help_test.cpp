/*
 * Checks how a book name becomes an HTML help book's name and where ShowHelp sends a request.
 * While KV_HELP_LOG is set and no GUI back end is installed, a request becomes one tab-separated
 * log line. An installed GUI back end gets the request instead, and is reset before the vector it
 * writes to goes out of scope.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/ui/help.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kv::ui;

class CapturingHelp : public HelpBackend {
public:
    explicit CapturingHelp(std::vector<HelpRequest>* seen) : seen_(seen) {}
    void Show(const HelpRequest& r) override { seen_->push_back(r); }

private:
    std::vector<HelpRequest>* seen_;
};

TEST(Help, HtmlBookNames) {
    EXPECT_EQ(HtmlHelpBook("/h/Book.CHM"), "/h/Book.htb");
    EXPECT_EQ(HtmlHelpBook("/h/Book.cHm"), "/h/Book.htb");
    EXPECT_EQ(HtmlHelpBook("/h/Book.hlp"), "/h/Book.hlp");
    EXPECT_EQ(HtmlHelpBook("chm"), "chm");
}

TEST(Help, RecordingBackEndThenGuiBackEnd) {
    kv::test::TempDir dir;
    const std::string log = dir.file("help.log");
    kv::test::ScopedEnv env;
    env.set("KV_HELP_LOG", log);
    ShowHelp({true, "/h/Book.htb", HH_HELP_CONTEXT, 1000});
    ShowHelp({false, "/h/Book.hlp", HELP_INDEX, 0});
    EXPECT_EQ(kv::test::read_text(log),
              "html\t/h/Book.htb\t15\t1000\nwinhelp\t/h/Book.hlp\t3\t0\n");

    std::vector<HelpRequest> seen;
    SetGuiHelpBackend(std::make_unique<CapturingHelp>(&seen));
    ShowHelp({true, "b.htb", HH_HELP_CONTEXT, 7});
    SetGuiHelpBackend(nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].data, 7u);
    // The two earlier lines take 25 and 24 bytes, so 49 shows that the third request added
    // nothing.
    EXPECT_EQ(kv::test::read_text(log).size(), 49u); // the GUI took the last one
}

} // namespace
