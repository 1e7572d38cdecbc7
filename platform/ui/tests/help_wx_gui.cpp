// The wxWidgets help back end opens an HTML help book at a context number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <wx/app.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/init.h>

#include "platform/ui/help_wx.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kv::ui;

// A small book: project, contents whose entry carries context number 1000, two pages.
void MakeBook(const std::string& path) {
    // The ID parameter in book.hhc is what ties 1000 to topic.html. The default topic is
    // index.html, so a book merely opened at its start cannot pass for one opened at the context
    // number.
    const std::string script = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], "w")
z.writestr("book.hhp", "[OPTIONS]\nContents file=book.hhc\nIndex file=book.hhk\n"
           "Title=Test book\nDefault topic=index.html\n\n[FILES]\nindex.html\ntopic.html\n")
z.writestr("book.hhc", "<html><body><ul><li><object type=\"text/sitemap\">"
           "<param name=\"Name\" value=\"Topic\"><param name=\"Local\" value=\"topic.html\">"
           "<param name=\"ID\" value=\"1000\">"
           "</object></ul></body></html>")
z.writestr("book.hhk", "<html><body><ul></ul></body></html>")
z.writestr("index.html", "<html><body>Index</body></html>")
z.writestr("topic.html", "<html><body>Topic 1000</body></html>")
z.close()
)";
    const auto r = kv::test::run_tool({"/usr/bin/python3", "-c", script, path});
    ASSERT_TRUE(r.ok()) << r.err;
}

TEST(WxHelp, ContextOpensItsMappedPageAndOtherFilesHaveNoViewer) {
    const char* display = getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no DISPLAY (the gui tests run under xvfb-run)";
    kv::test::TempDir dir;
    MakeBook(dir.file("Book.htb"));
    // The app object has to be set before wxEntryStart, which works on the current instance;
    // wxEntryCleanup deletes it.
    wxApp::SetInstance(new wxApp);
    int argc = 1;
    char name[] = "help_wx_gui";
    char* argv[] = {name, nullptr};
    ASSERT_TRUE(wxEntryStart(argc, argv));
    ASSERT_TRUE(wxTheApp->CallOnInit());
    {
        WxHelpBackend help;
        // The program names the book ".chm"; the HTML help book has ".htb".
        help.Show({true, dir.file("Book.CHM"), HH_HELP_CONTEXT, 1000});
        wxHtmlHelpFrame* frame = help.controller().GetFrame();
        ASSERT_NE(frame, nullptr);
        wxHtmlWindow* html = frame->GetHelpWindow()->GetHtmlWindow();
        ASSERT_NE(html, nullptr);
        // Only the end is compared, because the front of the location depends on the temporary
        // folder.
        EXPECT_TRUE(html->GetOpenedPage().EndsWith("topic.html")) << html->GetOpenedPage();

        WxHelpBackend other;
        other.Show({false, "/h/Old.hlp", HELP_CONTEXT, 5});
        // The help controller makes its frame when it first displays something, so a null frame
        // shows that the WinHelp request opened no window.
        EXPECT_EQ(other.controller().GetFrame(), nullptr);
    }
    // Both back ends ended with the block above, while the toolkit was still running; after the
    // cleanup their windows could no longer be torn down properly.
    wxTheApp->OnExit();
    wxEntryCleanup();
}

} // namespace
