// The main window on the test display (1280 x 1024), over the real document
// of a seeded book: its first start, where a saved placement puts it, the
// profile values its close writes (read back by Python's struct), Cancel in
// the save question, the keys between the panes, the sash's double click,
// the About box, the answer to "close-if-saved" and the language library.
#include <gtest/gtest.h>

#include <wx/aui/auibar.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <nlohmann/json.hpp>

#include "AddressBook/doc/doc_command_ids.h"
#include "AddressBook/model/utf16.h"
#include "AddressBook/ui/detail_view.h"
#include "AddressBook/ui/frame_profile.h"
#include "AddressBook/ui/list_view.h"
#include "AddressBook/ui/quillmere_ids.h"
#include "AddressBook/ui/quillmere_lang.h"
#include "AddressBook/ui/tests/ui_test_support.h"
#include "AddressBook/ui/tp_dlg_bar.h"
#include "AddressBook/ui/tree_view.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/wx/wx_host.h"

namespace {

using namespace ui_test;
using nlohmann::json;

std::vector<uint8_t> SavedPlacement(uint32_t show, CProfileRect r) {
    CWindowPlacement p;
    p.m_nShowCmd = show;
    p.m_rcNormal = r;
    return CFrameProfile::EncodePlacement(p);
}

class FrameGui : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        auto fax = NamedFax(1, u"Office", u"0123");
        book_.SetFaxMember(&fax);
        auto pc = NamedPcFax(1, u"Ann", u"0456");
        book_.SetPcFaxMember(&pc);
    }
    CAdrData book_;
    // The profile key as Python reads it from the key store's file.
    json Profile() {
        const kv::test::ToolResult r = kv::test::run_tool(
            {"python3", std::string(KV_SOURCE_DIR) + "/AddressBook/ui/tests/python/read_profile.py",
             user_->UserHive()});
        EXPECT_TRUE(r.ok()) << r.err;
        return r.ok() ? json::parse(r.out) : json::object();
    }
    void SavePlacement(uint32_t show, CProfileRect r) {
        user_->SetProfileBinary("WindowPosition", SavedPlacement(show, r));
        user_->SetProfileBinary("WindowPosition_Pane1", CFrameProfile::EncodePane({300, 400}));
        user_->SetProfileBinary("WindowPosition_Pane2", CFrameProfile::EncodePane({600, 250}));
    }
};

TEST_F(FrameGui, FirstStartCentresTheWindowWithTheDefaultPanesAndBothBars) {
    Start(book_);
    EXPECT_EQ(Frame().GetTitle(), "Brindlecote");
    EXPECT_EQ(Frame().TreePaneSize().cx, 250);
    EXPECT_EQ(Frame().ListPaneSize().cy, 200);
    EXPECT_TRUE(Frame().Aui().GetPane("ToolBar").IsShown());
    EXPECT_TRUE(Frame().Aui().GetPane("SearchBar").IsShown());
    const wxRect work = wxDisplay(0u).GetClientArea();
    const wxRect r = Frame().GetRect();
    EXPECT_EQ(r.x, work.x + (work.width - r.width) / 2);
    EXPECT_EQ(r.y, work.y + (work.height - r.height) / 2);
    EXPECT_EQ(Frame().GetStatusBar()->GetStatusText(0), "Entry Data: 2, Group Data: 0");
    Screenshot("first_start");
}

// The x positions of a header cell that hold ink (dark pixels of the title,
// its picture and sort mark), from the cell's left edge.
std::vector<bool> InkColumns(const wxImage& header, int x0, int width) {
    std::vector<bool> ink(size_t(std::max(width, 0)), false);
    for (int x = x0; x < x0 + width && x < header.GetWidth(); ++x)
        for (int y = 0; y < header.GetHeight(); ++y) {
            const int lum = (header.GetRed(x, y) * 299 + header.GetGreen(x, y) * 587 +
                             header.GetBlue(x, y) * 114) /
                            1000;
            if (lum < 128) {
                ink[size_t(x - x0)] = true;
                break;
            }
        }
    return ink;
}

// The ink of a cell up to its first wide gap: the picture and the title,
// not a sort mark drawn at the far end of a wide cell.
std::vector<bool> TitleInk(std::vector<bool> ink) {
    size_t last = 0, gap = 0;
    bool seen = false;
    for (size_t x = 0; x < ink.size(); ++x) {
        if (ink[x]) {
            if (seen && gap > 40)
                break;
            seen = true;
            last = x;
            gap = 0;
        } else if (seen) {
            ++gap;
        }
    }
    ink.resize(seen ? last + 1 : 0);
    return ink;
}

// At the first start every column shows its whole title in the display's
// font: on the screen each header cell holds the same ink as the same cell
// made wide, and it ends before the cell does. Sorted by a column, its
// title keeps its room beside the sort mark.
TEST_F(FrameGui, TheFirstStartsColumnsShowTheirWholeTitles) {
    Start(book_);
    // On the screen, and wide enough for the six columns side by side.
    Frame().SetSize(0, 0, 1260, 700);
    Pump(200);
    wxWindow* header = nullptr;
    // The generic list's header: its child window at the top.
    for (wxWindow* w : List().GetChildren())
        if (w != List().Notice() && w->GetPosition() == wxPoint(0, 0))
            header = w;
    ASSERT_NE(header, nullptr);
    auto check = [&](const std::string& when, std::initializer_list<int> columns) {
        SCOPED_TRACE(when);
        Pump(100);
        const wxImage shown = kv::test::CaptureWindow(header);
        ASSERT_TRUE(shown.IsOk());
        int x0 = 0;
        std::vector<int> starts;
        for (int i = 0; i < List().GetColumnCount(); ++i) {
            starts.push_back(x0);
            x0 += List().GetColumnWidth(i);
        }
        ASSERT_LE(x0, header->GetClientSize().x) << "every column on the screen";
        for (int i : columns) {
            wxListItem item;
            item.SetMask(wxLIST_MASK_TEXT);
            List().GetColumn(i, item);
            SCOPED_TRACE(item.GetText().utf8_string());
            const int width = List().GetColumnWidth(i);
            const std::vector<bool> ink = InkColumns(shown, starts[size_t(i)], width);
            List().SetColumnWidth(i, 600);
            Pump(100);
            const wxImage wide = kv::test::CaptureWindow(header);
            List().SetColumnWidth(i, width);
            const std::vector<bool> whole = TitleInk(InkColumns(wide, starts[size_t(i)], 600));
            ASSERT_FALSE(whole.empty());
            ASSERT_LT(whole.size() + 3, size_t(width)) << "room after the title";
            EXPECT_EQ(std::vector<bool>(ink.begin(), ink.begin() + long(whole.size())), whole)
                << "the title as a wide cell shows it";
        }
    };
    check("first start", {0, 1, 2, 3, 4, 5});
    kv::test::SaveScreenshot(&Frame(), std::string(KV_SOURCE_DIR) +
                                           "/test-artifacts/quillmere/first_start_columns.png");
    List().OnColumnClick(4);
    check("sorted by Register / Group Information", {4});
}

TEST_F(FrameGui, ASavedPlacementPutsTheWindowOnTheScreen) {
    ASSERT_EQ(wxDisplay(0u).GetClientArea(), wxRect(0, 0, 1280, 1024)) << "run under 1280x1024";
    const struct {
        const char* what;
        uint32_t show;
        CProfileRect saved;
        wxRect want;
    } cases[] = {
        {"on the screen", 1, {100, 50, 900, 650}, {100, 50, 800, 600}},
        {"off the screen: centred", 1, {2000, 100, 2800, 700}, {240, 212, 800, 600}},
        {"larger than the screen and off it", 1, {3000, 100, 4600, 1300}, {0, 0, 1280, 1024}},
        {"minimised comes back normal", 2, {100, 50, 900, 650}, {100, 50, 800, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SavePlacement(c.show, c.saved);
        Start(book_);
        EXPECT_EQ(Frame().GetRect(), c.want);
        EXPECT_FALSE(Frame().IsIconized());
        EXPECT_EQ(Frame().TreePaneSize().cx, 300) << "the saved tree pane";
        EXPECT_EQ(Frame().ListPaneSize().cy, 250) << "the saved list pane";
        Stop();
    }
    // A saved maximised window is asked to be maximised; the placement it
    // writes keeps the state and its normal rectangle.
    SavePlacement(3, {100, 50, 900, 650});
    Start(book_);
    Pump(200);
    EXPECT_EQ(Frame().CurrentPlacement().m_rcNormal, (CProfileRect{100, 50, 900, 650}));
    EXPECT_TRUE(Frame().IsMaximized());
    EXPECT_EQ(Frame().CurrentPlacement().m_nShowCmd, CWindowPlacement::kShowMaximized);
}

TEST_F(FrameGui, CloseWritesThePlacementPanesAndBars) {
    // A 12-byte "Config" is no "Config": the defaults 1, 1, 1, 0 hold, and
    // the search box filters as the user types.
    user_->SetProfileBinary("Config", {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0});
    Start(book_);
    _CONFIGDATA config;
    ASSERT_EQ(Doc().m_UserInfo.ReadConfig(config), 1);
    EXPECT_EQ(config, (_CONFIGDATA{1, 1, 1, 0}));
    Frame().SearchBar()->Edit()->SetValue("off");
    Pump();
    EXPECT_EQ(List().GetItemCount(), 1) << "real-time search";
    Frame().SearchBar()->Edit()->SetValue("");
    Pump();

    const wxRect r = Frame().GetRect();
    ASSERT_TRUE(CloseWindow());
    const json p = Profile();
    ASSERT_TRUE(p.contains("WindowPosition"));
    EXPECT_EQ(p["WindowPosition"]["size"], 44);
    EXPECT_EQ(p["WindowPosition"]["hex"].get<std::string>().substr(0, 8), "2c000000");
    const std::vector<int> placement = p["WindowPosition"]["ints"];
    EXPECT_EQ(placement[2], 1) << "shown normally";
    EXPECT_EQ(std::vector<int>(placement.begin() + 7, placement.end()),
              (std::vector<int>{r.x, r.y, r.x + r.width, r.y + r.height}));
    EXPECT_EQ(p["WindowPosition_Pane1"]["size"], 8);
    EXPECT_EQ(p["WindowPosition_Pane1"]["ints"][0], 250);
    EXPECT_EQ(p["WindowPosition_Pane2"]["size"], 8);
    EXPECT_EQ(p["WindowPosition_Pane2"]["ints"][1], 200);
    EXPECT_EQ(p["ToolBarVisible"]["hex"], "0100000001000000");
    EXPECT_TRUE(p.contains("ToolBarState"));
    // The document's values follow, under their own names.
    EXPECT_TRUE(p.contains("ColumnData"));
    Stop();
    const json after = Profile();
    EXPECT_EQ(after["LastFileName"]["hex"].get<std::string>(), [&] {
        std::string hex;
        char b[3];
        for (char16_t u : Utf8ToUtf16(user_->folder.Folder() + "/book.kvd")) {
            snprintf(b, sizeof b, "%02x", unsigned(u & 0xFF));
            hex += b;
            snprintf(b, sizeof b, "%02x", unsigned(u >> 8));
            hex += b;
        }
        return hex + "0000";
    }());

    // The next start takes the bars as they were left.
    user_->SetProfileBinary("ToolBarVisible", {1, 0, 0, 0, 0, 0, 0, 0});
    user_->DeleteProfileValue("ToolBarState");
    Start(book_);
    EXPECT_TRUE(Frame().Aui().GetPane("ToolBar").IsShown());
    EXPECT_FALSE(Frame().Aui().GetPane("SearchBar").IsShown());
}

TEST_F(FrameGui, CancelInTheSaveQuestionKeepsTheWindowAndTheProfile) {
    Start(book_);
    ASSERT_TRUE(CloseWindow());
    const std::vector<uint8_t> before = user_->ProfileBinary("WindowPosition");
    ASSERT_EQ(before.size(), 44u);
    Start(book_);
    Frame().SetSize(10, 10, 500, 400);
    Doc().m_bPcFaxModified = 1;
    user_->folder.ClearLog();
    user_->folder.Script("61243 CANCEL\n* OK\n");
    EXPECT_FALSE(CloseWindow());
    EXPECT_TRUE(Frame().IsShown());
    EXPECT_EQ(user_->ProfileBinary("WindowPosition"), before);
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>({61243}));
}

TEST_F(FrameGui, TabGoesBetweenTreeAndListAndTheDetailPaneGivesWay) {
    Start(book_);
    Frame().Raise();
    wxUIActionSimulator sim;
    // Keys go to the window under the pointer on a display without a
    // window manager.
    const wxPoint centre = Frame().GetScreenRect().GetPosition() + wxPoint(300, 300);
    sim.MouseMove(centre);
    Pump();
    Frame().ActivateView(CDocFrame::View::kDetail);
    Pump();
    const CDocFrame::View order[] = {CDocFrame::View::kTree, CDocFrame::View::kList,
                                     CDocFrame::View::kTree};
    for (CDocFrame::View want : order) {
        sim.Char(WXK_TAB);
        Pump(100);
        EXPECT_EQ(Frame().GetActiveView(), want);
    }
    EXPECT_EQ(wxWindow::FindFocus(), static_cast<wxWindow*>(&Tree()));
}

TEST_F(FrameGui, ADoubleClickOnTheSashFitsTheTreeToItsWidestText) {
    Start(book_);
    int widest = 0;
    for (int c = 1; c <= 6; ++c) {
        wxRect text;
        ASSERT_TRUE(Tree().GetBoundingRect(Tree().CategoryItem(c), text, true));
        widest = std::max(widest, text.GetRight() + 1);
    }
    wxSplitterWindow* outer = Frame().OuterSplitter();
    const wxPoint sash = outer->ClientToScreen(
        wxPoint(outer->GetSashPosition() + outer->GetSashSize() / 2, outer->GetClientSize().y / 2));
    wxUIActionSimulator sim;
    sim.MouseMove(sash);
    Pump();
    sim.MouseDblClick();
    Pump(200);
    EXPECT_EQ(outer->GetSashPosition(), widest + 5);
    EXPECT_TRUE(outer->IsSplit()) << "never unsplits";
    // The inner splitter keeps its own: a double click leaves both panes.
    wxSplitterWindow* inner = Frame().InnerSplitter();
    sim.MouseMove(inner->ClientToScreen(wxPoint(
        inner->GetClientSize().x / 2, inner->GetSashPosition() + inner->GetSashSize() / 2)));
    Pump();
    sim.MouseDblClick();
    Pump(200);
    EXPECT_TRUE(inner->IsSplit());
}

TEST_F(FrameGui, AboutShowsTheProductNameLargeAndBold) {
    Start(book_);
    wxString product, version, program;
    wxFont font;
    kv::test::WxScript s;
    s.Then("open", [] { return kv::test::FindShown("dialog_100") != nullptr; })
        .Do("read",
            [&] {
                wxWindow* about = kv::test::FindShown("dialog_100");
                auto* p = dynamic_cast<wxStaticText*>(about->FindWindow("IDC_1014"));
                product = p->GetLabel();
                font = p->GetFont();
                version = dynamic_cast<wxStaticText*>(about->FindWindow("IDC_1016"))->GetLabel();
                program = dynamic_cast<wxStaticText*>(about->FindWindow("IDC_1015"))->GetLabel();
                kv::test::SaveScreenshot(about, std::string(KV_SOURCE_DIR) +
                                                    "/test-artifacts/quillmere/about.png");
            })
        .Then("close", [] { return kv::test::Click(kv::test::FindShown("dialog_100"), wxID_OK); });
    s.Start();
    ASSERT_TRUE(Frame().RouteCommand(ui_cmd::kAppAbout));
    EXPECT_EQ(s.failure(), "");
    EXPECT_EQ(product, "Kelo Vekar Pelvorant M5570 QD");
    EXPECT_EQ(font.GetPointSize(), 18);
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(program, "Brindlecote");
    EXPECT_EQ(version, "Version 1.0.0");
}

TEST_F(FrameGui, CloseIfSavedClosesOnlyWhatLosesNothing) {
    Start(book_);
    // Over an open dialog the user may be typing: 0, and the window stays.
    int over_dialog = -1;
    kv::test::WxScript s;
    s.Then("open", [] { return kv::test::FindShown("dialog_100") != nullptr; })
        .Do("ask", [&] { over_dialog = Frame().CloseIfSaved(ui_->OpenModalDialogs() > 0); })
        .Then("close", [] { return kv::test::Click(kv::test::FindShown("dialog_100"), wxID_OK); });
    s.Start();
    Frame().RouteCommand(ui_cmd::kAppAbout);
    EXPECT_EQ(s.failure(), "");
    EXPECT_EQ(over_dialog, 0);
    EXPECT_EQ(ui_->OpenModalDialogs(), 0);
    Pump(100);
    ASSERT_NE(frame_, nullptr);
    EXPECT_TRUE(Frame().IsShown());
    // Unsaved changes: 0, without a question.
    Doc().m_bPrinterModified = 1;
    user_->folder.ClearLog();
    EXPECT_EQ(Frame().CloseIfSaved(false), 0);
    Pump(100);
    EXPECT_TRUE(Frame().IsShown());
    EXPECT_TRUE(user_->folder.Messages().empty());
    // Nothing to lose: 1, and the window closes.
    Doc().m_bPrinterModified = 0;
    CMainFrame* frame = frame_;
    EXPECT_EQ(Frame().CloseIfSaved(false), 1);
    Pump(100);
    EXPECT_TRUE(WaitGone(frame));
    frame_ = nullptr;
}

TEST_F(FrameGui, EnterSearchesWhenTheSearchModeWaitsForIt) {
    user_->SetProfileBinary("Config", {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    Start(book_);
    ASSERT_EQ(List().GetItemCount(), 2);
    wxTextCtrl* edit = Frame().SearchBar()->Edit();
    edit->SetValue("ann");
    Pump();
    EXPECT_EQ(List().GetItemCount(), 2) << "typing changes nothing";
    edit->SetFocus();
    wxKeyEvent enter(wxEVT_CHAR_HOOK);
    enter.m_keyCode = WXK_RETURN;
    enter.SetEventObject(edit);
    Frame().GetEventHandler()->ProcessEvent(enter);
    Pump();
    ASSERT_EQ(List().GetItemCount(), 1);
    EXPECT_EQ(List().RowCode(0), 0x80001u);
}

// The toolbar's buttons by a real click: the whole drop-downs show their
// menu wherever they are pressed, Save All runs from its button and shows
// its menu from its arrow.
TEST_F(FrameGui, TheToolbarsDropDownsShowTheirMenus) {
    Start(book_);
    wxAuiToolBar* bar = Frame().ToolBar();
    std::vector<std::string> shown;
    auto watch = [&](wxMenuEvent& e) {
        if (e.GetMenu() && e.GetMenu()->GetMenuItemCount() > 0) {
            std::string labels;
            for (const wxMenuItem* item : e.GetMenu()->GetMenuItems())
                labels += item->GetItemLabelText().utf8_string() + ";";
            shown.push_back(labels);
        }
        bar->CallAfter([] { wxUIActionSimulator().Char(WXK_ESCAPE); });
        e.Skip();
    };
    bar->Bind(wxEVT_MENU_OPEN, watch);
    auto click = [&](int command, bool arrow) {
        Pump(600);
        const wxRect r = bar->GetToolRect(WxId(command));
        const wxPoint at = arrow ? wxPoint(r.GetRight() - 3, r.y + r.height / 2)
                                 : wxPoint(r.x + 8, r.y + r.height / 2);
        wxUIActionSimulator sim;
        sim.MouseMove(bar->ClientToScreen(at));
        Pump();
        sim.MouseClick();
        Pump(300);
    };
    click(doc_cmd::kNewPrinterButton, false);
    click(doc_cmd::kNewPcFaxButton, false);
    click(doc_cmd::kSaveAll, true);
    bar->Unbind(wxEVT_MENU_OPEN, watch);
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Fax;E-Mail;Server...;", "New Entry...;New Group...;",
                         "Save All;Save PC Fax Address Book;Save Printer Address Book;"}));
    // The button itself saves.
    Doc().m_bPcFaxModified = 1;
    click(doc_cmd::kSaveAll, false);
    EXPECT_EQ(Doc().m_bPcFaxModified, 0);
}

// Menus and buttons follow the document's rules; the frame's own items
// follow the frame.
TEST_F(FrameGui, CommandsAreEnabledByWhoeverHandlesThem) {
    Start(book_);
    auto enabled = [&](int command) {
        Frame().UpdateWindowUI(wxUPDATE_UI_RECURSE);
        wxUpdateUIEvent e(WxId(command));
        e.SetEventObject(&Frame());
        Frame().GetEventHandler()->ProcessEvent(e);
        return e.GetEnabled();
    };
    // Back to the first snapshot (the seeded book is a step of its own).
    while (Doc().GetHistory().CanUndo())
        ASSERT_TRUE(Frame().RouteCommand(doc_cmd::kUndo));
    EXPECT_FALSE(enabled(doc_cmd::kUndo));
    // The toolbar asks for its buttons' states when idle.
    Pump(100);
    EXPECT_FALSE(Frame().ToolBar()->GetToolEnabled(WxId(doc_cmd::kUndo)));
    EXPECT_TRUE(enabled(doc_cmd::kRedo));
    Edit([](CAdrHistory& h) {
        auto f = NamedFax(9, u"New", u"9");
        h.SetFaxMember(&f);
    });
    EXPECT_TRUE(enabled(doc_cmd::kUndo));
    Pump(100);
    EXPECT_TRUE(Frame().ToolBar()->GetToolEnabled(WxId(doc_cmd::kUndo)));
    // Copy: the list's selection, rows of one kind (fax and PC fax mix).
    Frame().ActivateView(CDocFrame::View::kList);
    auto select = [&](std::vector<uint32_t> codes) {
        for (long row = 0; row < List().GetItemCount(); ++row) {
            const bool on =
                std::find(codes.begin(), codes.end(), List().RowCode(row)) != codes.end();
            List().SetItemState(row, on ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        }
    };
    auto mail = NamedEmail(4, u"Mail", u"m@x");
    Edit([&](CAdrHistory& h) { h.SetEmailMember(&mail); });
    List().RefreshList();
    // The undo took the seeded fax away: fax 9 is the one left.
    select({0x10009, 0x80001});
    ASSERT_EQ(List().GetSelectedItemCount(), 2);
    EXPECT_TRUE(enabled(doc_cmd::kCopy)) << "fax with PC fax";
    select({0x10009, 0x20004});
    ASSERT_EQ(List().GetSelectedItemCount(), 2);
    EXPECT_FALSE(enabled(doc_cmd::kCopy)) << "fax with e-mail";
    select({});
    EXPECT_FALSE(enabled(doc_cmd::kCopy));
    // The frame's and the application's items.
    EXPECT_TRUE(enabled(ui_cmd::kToolbarStandard));
    EXPECT_TRUE(enabled(ui_cmd::kAppAbout));
    ASSERT_TRUE(Frame().RouteCommand(ui_cmd::kToolbarSearch));
    EXPECT_FALSE(Frame().Aui().GetPane("SearchBar").IsShown());
    ASSERT_TRUE(Frame().RouteCommand(ui_cmd::kToolbarSearch));
    EXPECT_TRUE(Frame().Aui().GetPane("SearchBar").IsShown());
}

TEST_F(FrameGui, HelpOpensTheBooksContents) {
    env_.set("KV_HELP_LOG", dir_.file("help.log"));
    Start(book_);
    ASSERT_TRUE(Frame().RouteCommand(ui_cmd::kHelp));
    EXPECT_EQ(kv::test::read_text(dir_.file("help.log")),
              std::string("html\t") + KV_QUILLMERE_BOOK + "\t0\t0\n");
}

TEST_F(FrameGui, TheKoreanLibraryRenamesTheTitlesButNotTheProfileValues) {
    auto library = kv::ui::CLangLibrary::Load(KV_QUILLMERE_KOR);
    ASSERT_NE(library, nullptr);
    CQuillmereLanguage::Install(std::move(library), 1042);
    Start(book_);
    EXPECT_EQ(Frame().GetTitle(), "[KO] Brindlecote");
    EXPECT_EQ(Tree().GetItemText(Tree().CategoryItem(1)), "[KO] Address Books");
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    ASSERT_TRUE(List().GetColumn(3, column));
    EXPECT_EQ(column.GetText(), "[KO] Name");
    EXPECT_EQ(Frame().GetStatusBar()->GetStatusText(0), "[KO] Entry Data: 2[KO] , Group Data: 0");
    Screenshot("korean_library");
    ASSERT_TRUE(CloseWindow());
    Stop();
    CQuillmereLanguage::Install(nullptr, 1033);
    const json p = Profile();
    for (const char* name : {"WindowPosition", "WindowPosition_Pane1", "WindowPosition_Pane2",
                             "ToolBarVisible", "ColumnData", "LastFileName"})
        EXPECT_TRUE(p.contains(name)) << name;
    for (const auto& [name, value] : p.items())
        EXPECT_EQ(name.find("[KO]"), std::string::npos) << name;
}

// At the toolkit's default font the search band keeps its template's layout
// across (the label's place and width, where the field starts): only a font
// whose "Search" the template cannot hold widens the label and moves the
// field, which the band stretches to its own width.
// Heights follow the toolkit's own sizes, never below the template's.
TEST_F(FrameGui, TheSearchBandKeepsItsTemplateAcrossAtTheDefaultFont) {
    Start(book_);
    CTpDlgBar* band = Frame().SearchBar();
    auto* label = dynamic_cast<wxStaticText*>(
        band->FindWindow(wxString::Format("IDC_%d", ui_ctl::kSearchLabel)));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetPosition().x, 4);
    EXPECT_EQ(label->GetSize().x, 56);
    EXPECT_GE(label->GetSize().y, 16);
    const wxRect edit = band->Edit()->GetRect();
    EXPECT_EQ(edit.x, 64);
    EXPECT_GE(edit.height, 24);
}

} // namespace
