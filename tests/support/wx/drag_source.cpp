// kv_test_drag_source FILE...: a window ("kv drag source") that drags the
// named files, as a file manager does, when the left button is pressed on
// it: a wxDropSource of a wxFileDataObject through the toolkit's own drag
// and drop (XDND on X11). Each drag's result goes to stdout as one line
// ("copy", "move", "none", ...). It runs until it is ended.
#include <wx/app.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/panel.h>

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
            std::printf("%s\n", ResultName(source.DoDragDrop(wxDrag_CopyOnly)));
            std::fflush(stdout);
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
