// The main window as a user's desktop shows it, under openbox on the test
// display (1280 x 1024): the first start's window shows every column of
// its list in every category, and at a 14-point desktop font the search
// band holds its label and its field and the tree pane its names.
#include <gtest/gtest.h>

#include <wx/display.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include "AddressBook/ui/list_view.h"
#include "AddressBook/ui/quillmere_ids.h"
#include "AddressBook/ui/tests/ui_test_support.h"
#include "AddressBook/ui/tp_dlg_bar.h"
#include "AddressBook/ui/tree_view.h"
#include "tests/support/adr/adr_book.h"
#include "tests/support/child_test.h"
#include "tests/support/wx/wx_host.h"
#include "tests/support/x_desktop.h"

namespace {

using namespace ui_test;

std::string Describe(const wxRect& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ") " + std::to_string(r.width) +
           " x " + std::to_string(r.height);
}

std::string Artifact(const std::string& name) {
    return std::string(KV_SOURCE_DIR) + "/test-artifacts/quillmere/" + name + ".png";
}

// The window on openbox's screen, a record of every kind in the book. Each
// test runs in a process of its own, started by a test of
// FrameUnderOpenboxGui: openbox manages the display before the toolkit
// meets it, as on a user's desktop, and the toolkit reads the desktop's
// settings then.
class FrameUnderOpenbox : public WindowTest {
protected:
    void SetUp() override {
        if (!kv::test::running_as_child_test())
            GTEST_SKIP() << "run by FrameUnderOpenboxGui";
        ASSERT_TRUE(
            kv::test::StartWx([this] { wm_ = std::make_unique<kv::test::WindowManager>(); }));
        ASSERT_NE(wm_, nullptr) << "the toolkit started before openbox";
        ASSERT_TRUE(wm_->ok()) << wm_->error();
        WindowTest::SetUp();
        auto fax = NamedFax(1, u"Office", u"+49 30 1234 5678");
        book_.SetFaxMember(&fax);
        auto group = NamedFaxGroup(1, u"Team", {1});
        book_.SetFaxGroup(&group);
        auto mail = NamedEmail(1, u"Ann", u"ann.example@mail.example");
        book_.SetEmailMember(&mail);
        auto smb = NamedServer(1, u"Share", CAdrMemberKvoServer::kTypeSmb, 445);
        book_.SetServerMember(&smb, nullptr);
        auto pc = NamedPcFax(1, u"Bob", u"+49 40 8765 4321");
        book_.SetPcFaxMember(&pc);
    }
    // Starts the window and waits until openbox has framed it; its frame.
    kv::test::FrameExtents StartFramed() {
        Start(book_);
        window_ = kv::test::WaitForWindowNamed("^Brindlecote$");
        kv::test::FrameExtents frame;
        EXPECT_TRUE(kv::test::WaitUntil(
            [&] {
                frame = kv::test::WindowFrameExtents(window_);
                return frame.ok && frame.top > 0;
            },
            std::chrono::seconds(20)))
            << "openbox frames the window";
        // The window settles where openbox put it.
        wxRect last;
        PumpUntil(
            [&] {
                const wxRect now = Frame().GetScreenRect();
                const bool same = now == last;
                last = now;
                return same;
            },
            2000);
        Pump(200);
        return frame;
    }
    std::unique_ptr<kv::test::WindowManager> wm_;
    std::string window_;
    CAdrData book_;
};

// FrameUnderOpenboxGui.TheFirstStartShowsEveryColumnOfEveryCategory.
TEST_F(FrameUnderOpenbox, FirstStart) {
    const wxRect screen = wxDisplay(0u).GetGeometry();
    ASSERT_EQ(screen, wxRect(0, 0, 1280, 1024)) << "run under 1280x1024";
    const kv::test::FrameExtents frame = StartFramed();
    ASSERT_EQ(List().GetColumnCount(), 6) << "the first layout's columns";

    // Whole on the screen with openbox's frame around it. (Here, the
    // process's first window, it comes to the top left corner and not to the
    // centre asked for; the centring on the work area is
    // FrameGui.FirstStartCentresTheWindowWithTheDefaultPanesAndBothBars.)
    const kv::test::XGeometry outer = kv::test::WindowGeometry(kv::test::TopLevelOf(window_));
    ASSERT_TRUE(outer.ok);
    EXPECT_TRUE(screen.Contains(wxRect(outer.x, outer.y, outer.width, outer.height)))
        << "the framed window at (" << outer.x << ", " << outer.y << ") " << outer.width << " x "
        << outer.height << ", openbox's frame " << frame.left << " + " << frame.right;

    EXPECT_EQ(Frame().TreePaneSize().cx, 250) << "the first tree pane, whatever openbox's placing";

    const wxRect window = Frame().GetScreenRect();
    const struct {
        int category;
        const char* name;
    } categories[] = {
        {doc_category::kAddressBooks, "address_books"},
        {doc_category::kPrinter, "printer"},
        {doc_category::kFax, "fax"},
        {doc_category::kEmail, "email"},
        {doc_category::kServer, "server"},
        {doc_category::kPcFax, "pc_fax"},
    };
    for (const auto& c : categories) {
        SCOPED_TRACE(c.name);
        Select(c.category);
        ASSERT_TRUE(PumpUntil([&] { return Tree().GetSelectedCategory() == c.category; }));
        Pump(200);
        // What the list shows of its rows: its client area, inside the
        // window and the screen.
        const wxRect shown(List().GetScreenPosition() + List().GetClientAreaOrigin(),
                           List().GetClientSize());
        int x = 0;
        for (int i = 0; i < List().GetColumnCount(); ++i) {
            wxListItem item;
            item.SetMask(wxLIST_MASK_TEXT);
            List().GetColumn(i, item);
            const int width = List().GetColumnWidth(i);
            const wxRect column(shown.x + x, shown.y, width, 1);
            x += width;
            SCOPED_TRACE("column " + std::to_string(i) + " \"" + item.GetText().utf8_string() +
                         "\" at " + Describe(column) + ", the list shows " + Describe(shown) +
                         ", the window " + Describe(window));
            EXPECT_TRUE(shown.Contains(column)) << "whole in the list";
            EXPECT_TRUE(window.Contains(column)) << "whole in the window";
            EXPECT_TRUE(screen.Contains(column)) << "whole on the screen";
        }
        EXPECT_TRUE(kv::test::SaveScreen(Artifact("first_view_" + std::string(c.name))));
    }
}

// GTK's desktop font, as a user who needs larger text sets it in their
// gtk-3.0/settings.ini.
class FrameUnderOpenboxAtLargeFont : public FrameUnderOpenbox {
protected:
    void SetUp() override {
        desktop_font_ = "DejaVu Sans 14";
        FrameUnderOpenbox::SetUp();
    }
};

// FrameUnderOpenboxGui.AtA14PointDesktopFontTheSearchBandAndTheTreeShowTheirTextsWhole.
TEST_F(FrameUnderOpenboxAtLargeFont, SearchBand) {
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    ASSERT_EQ(font.GetPointSize(), 14) << "the desktop font of settings.ini";
    StartFramed();
    CTpDlgBar* band = Frame().SearchBar();
    auto* label = dynamic_cast<wxStaticText*>(
        band->FindWindow(wxString::Format("IDC_%d", ui_ctl::kSearchLabel)));
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(label->GetFont().GetPointSize(), 14);
    const wxSize text = label->GetTextExtent(label->GetLabel());
    const wxRect label_rect = label->GetScreenRect();
    const wxRect band_rect = band->GetScreenRect();
    const wxRect edit_rect = band->Edit()->GetScreenRect();
    const wxRect client(Frame().GetScreenPosition() + Frame().GetClientAreaOrigin(),
                        Frame().GetClientSize());
    SCOPED_TRACE("label " + Describe(label_rect) + " for a text of " + std::to_string(text.x) +
                 " x " + std::to_string(text.y) + ", band " + Describe(band_rect) + ", field " +
                 Describe(edit_rect) + ", window " + Describe(client));
    EXPECT_GE(label_rect.width, text.x) << "the label's text whole across";
    EXPECT_GE(label_rect.height, text.y) << "the label's text whole from top to bottom";
    EXPECT_TRUE(band_rect.Contains(label_rect)) << "the label in its band";
    EXPECT_GT(edit_rect.height, band->Edit()->GetCharHeight()) << "the field holds a line of text";
    EXPECT_TRUE(band_rect.Contains(edit_rect)) << "the field in its band";
    EXPECT_TRUE(client.Contains(band_rect)) << "the band in the window";

    // Every category's name whole in the tree pane.
    const int tree = Tree().GetClientSize().x;
    for (int category : {doc_category::kAddressBooks, doc_category::kPrinter, doc_category::kFax,
                         doc_category::kEmail, doc_category::kServer, doc_category::kPcFax}) {
        wxRect r;
        ASSERT_TRUE(Tree().GetBoundingRect(Tree().CategoryItem(category), r, true));
        EXPECT_LE(r.GetRight() + 1, tree)
            << "\"" << Tree().GetItemText(Tree().CategoryItem(category)).utf8_string()
            << "\" in a tree pane of " << tree;
    }
    band->Edit()->ChangeValue("Typed words");
    Pump(200);
    EXPECT_TRUE(kv::test::SaveScreen(Artifact("main_window_14pt")));
}

kv::test::ChildTestRun RunChild(const std::string& name) {
    kv::test::ToolOptions options;
    options.timeout = std::chrono::seconds(240);
    return kv::test::run_child_test(name, options);
}

// At a first start (no stored layout) the window is wide enough for the
// tree pane and the list's columns side by side, still centred: each title
// of the first layout, in each category, lies whole in the list as the
// screen shows it. At 900 pixels the fifth column began at the list's right
// edge ("Phone Nu" in the fax category).
TEST(FrameUnderOpenboxGui, TheFirstStartShowsEveryColumnOfEveryCategory) {
    const kv::test::ChildTestRun run = RunChild("FrameUnderOpenbox.FirstStart");
    EXPECT_TRUE(run.passed) << run.output;
}

// At a 14-point desktop font the label's text fits the label, the label its
// band, and the field, high enough for a line of its text, lies in the band
// and the window; the tree pane shows every category's name whole. At the
// template's sizes "Search" had its top cut, its band keeping the height it
// has at the default font, and the first start's 250-pixel tree pane cut
// "Printer Address Book".
TEST(FrameUnderOpenboxGui, AtA14PointDesktopFontTheSearchBandAndTheTreeShowTheirTextsWhole) {
    const kv::test::ChildTestRun run = RunChild("FrameUnderOpenboxAtLargeFont.SearchBand");
    EXPECT_TRUE(run.passed) << run.output;
}

} // namespace
