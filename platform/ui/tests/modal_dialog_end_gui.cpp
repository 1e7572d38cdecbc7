// Ending the dialogs open when a program is asked to end: a message box of
// GTK's own over a dialog of wxWidgets' own, ended from inside the box's
// loop. The box ends first (as closed: No), then the dialog through its
// close (its Cancel, which asks a question that ends at once), and only
// then, outside both loops, the program's own step. Once the program ends
// for good, no dialog shows at all.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/modal_dialog_end.h"
#include "tests/support/child_test.h"

namespace {

using kv::ui::EndModalDialogs;
using kv::ui::OpenModalDialogs;

std::string Answer(int id) {
    switch (id) {
    case wxID_OK:
        return "OK";
    case wxID_CANCEL:
        return "Cancel";
    case wxID_NO:
        return "No";
    case wxID_YES:
        return "Yes";
    default:
        return std::to_string(id);
    }
}

// Runs action from the loop that runs once ms have passed.
class Later : public wxTimer {
public:
    explicit Later(std::function<void()> action) : action_(std::move(action)) {}
    void Notify() override { action_(); }

private:
    std::function<void()> action_;
};

// In a process of its own: once a program ends for good, it does so for
// the rest of the process.
TEST(ModalDialogEndGui, EndsTheInnermostFirstThenRunsTheStepOutsideThem) {
    const char* display = getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no DISPLAY (the gui tests run under xvfb-run)";
    if (!kv::test::running_as_child_test()) {
        const kv::test::ChildTestRun run = kv::test::run_child_test(
            "ModalDialogEndGui.EndsTheInnermostFirstThenRunsTheStepOutsideThem");
        EXPECT_TRUE(run.passed) << run.output;
        return;
    }
    wxApp::SetInstance(new wxApp);
    int argc = 1;
    char name[] = "modal_dialog_end_gui";
    char* argv[] = {name, nullptr};
    ASSERT_TRUE(wxEntryStart(argc, argv));
    ASSERT_TRUE(wxTheApp->CallOnInit());
    kv::ui::InstallModalDialogEnding();
    {
        std::vector<std::string> seen;
        bool done = false;
        auto* dialog = new wxDialog(nullptr, wxID_ANY, "dialog");
        new wxButton(dialog, wxID_CANCEL, "Cancel");
        dialog->Bind(
            wxEVT_BUTTON,
            [&](wxCommandEvent&) {
                // A cancel that asks first: asked while the dialogs end,
                // it is answered as closed without showing.
                wxMessageDialog sure(dialog, "Discard?", "question", wxOK | wxCANCEL);
                seen.push_back("question " + Answer(sure.ShowModal()));
                dialog->EndModal(wxID_CANCEL);
            },
            wxID_CANCEL);
        Later box([&] {
            wxMessageDialog inner(dialog, "Inner", "box", wxYES_NO | wxICON_QUESTION);
            seen.push_back("box " + Answer(inner.ShowModal()));
        });
        Later end([&] {
            seen.push_back("open " + std::to_string(OpenModalDialogs()));
            EndModalDialogs([&] {
                seen.push_back("then, open " + std::to_string(OpenModalDialogs()));
                done = true;
            });
            EndModalDialogs([&] { seen.push_back("a second then"); });
        });
        dialog->Bind(wxEVT_INIT_DIALOG, [&](wxInitDialogEvent& e) {
            box.StartOnce(50);
            end.StartOnce(600); // inside the box's loop
            e.Skip();
        });
        seen.push_back("dialog " + Answer(dialog->ShowModal()));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done && std::chrono::steady_clock::now() < until) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"open 2", "box No", "question Cancel",
                                                  "dialog Cancel", "then, open 0"}));
        dialog->Destroy();

        // None open: the step runs at once.
        bool at_once = false;
        EndModalDialogs([&] { at_once = true; });
        EXPECT_TRUE(at_once);

        // For good: every dialog ends as it opens, as closed.
        kv::ui::EndModalDialogsForGood();
        wxMessageDialog ok(nullptr, "Saved", "box", wxOK);
        EXPECT_EQ(ok.ShowModal(), wxID_OK);
        wxMessageDialog yes_no(nullptr, "Sure?", "box", wxYES_NO);
        EXPECT_EQ(yes_no.ShowModal(), wxID_NO);
        wxDialog plain(nullptr, wxID_ANY, "plain");
        EXPECT_EQ(plain.ShowModal(), wxID_CANCEL);
        EXPECT_EQ(OpenModalDialogs(), 0);
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
}

} // namespace
