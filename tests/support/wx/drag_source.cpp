// kv_test_drag_source FILE...: a window ("kv drag source") that drags the
// named files, as a file manager does, when the left button is pressed on
// it: a wxDropSource of a wxFileDataObject through the toolkit's own drag
// and drop (XDND on X11). On standard error, each change of what the window
// under the pointer answers is a line "over <effect>", and each drag's
// result a line "result <effect>" (copy, move, none, ...): a test releases
// the button once the target has taken the files, and ends the source once
// the drop is over. It runs until it is ended.
#include <dlfcn.h>

#include <wx/app.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <cstdio>

namespace {

const char* ResultName(wxDragResult r) {
    switch (r) {
    case wxDragCopy:
        return "copy";
    case wxDragMove:
        return "move";
    case wxDragLink:
        return "link";
    case wxDragCancel:
        return "cancel";
    case wxDragNone:
        return "none";
    default:
        return "error";
    }
}

// Tells every change of the target's answer while the drag runs: wxGTK
// hands the answer to no callback of the source, so a timer reads it from
// the drag's GDK context (through the toolkit's own library, loaded with
// wx) as the drag's event loop goes round.
class AnswerWatch : public wxTimer {
public:
    explicit AnswerWatch(wxDropSource& source) : source_(source) {
        selected_action_ = reinterpret_cast<SelectedAction>(
            dlsym(RTLD_DEFAULT, "gdk_drag_context_get_selected_action"));
        Start(20);
    }
    void Notify() override {
        if (selected_action_ == nullptr || source_.m_dragContext == nullptr)
            return;
        // GDK_ACTION_COPY is 1 << 1.
        const bool copy = (selected_action_(source_.m_dragContext) & 2) != 0;
        if (copy != copy_ || first_) {
            first_ = false;
            copy_ = copy;
            std::fprintf(stderr, "over %s\n", copy ? "copy" : "none");
            std::fflush(stderr);
        }
    }

private:
    using SelectedAction = int (*)(GdkDragContext*);
    wxDropSource& source_;
    SelectedAction selected_action_ = nullptr;
    bool copy_ = false;
    bool first_ = true;
};

class DragSourceApp : public wxApp {
public:
    bool OnInit() override {
        for (int i = 1; i < argc; ++i)
            files_.Add(argv[i]);
        auto* frame =
            new wxFrame(nullptr, wxID_ANY, "kv drag source", wxPoint(600, 400), wxSize(200, 120));
        auto* panel = new wxPanel(frame);
        panel->SetBackgroundColour(wxColour(0, 128, 0));
        panel->Bind(wxEVT_LEFT_DOWN, [this, panel](wxMouseEvent&) {
            wxFileDataObject data;
            for (const wxString& f : files_)
                data.AddFile(f);
            wxDropSource source(data, panel);
            AnswerWatch watch(source);
            std::fprintf(stderr, "result %s\n", ResultName(source.DoDragDrop(wxDrag_CopyOnly)));
            std::fflush(stderr);
        });
        frame->Show();
        return true;
    }

private:
    wxArrayString files_;
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(DragSourceApp);

int main(int argc, char** argv) {
    return wxEntry(argc, argv);
}
