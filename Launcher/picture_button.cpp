/*
 * Draws a button from up to five bitmaps and turns mouse, keyboard and file drops into actions.
 * The mouse handlers keep pointed_ and pressed_ and ask for a repaint, in which DrawItem lets
 * CurrentPicture choose the bitmap. A release over the button or the space key leads to Click,
 * which sends an ordinary button event. A drop sends no such event but starts target_ directly.
 */
#include "Launcher/picture_button.h"

#include <wx/dcbuffer.h>
#include <wx/dnd.h>

#include "Launcher/launcher_ids.h"
#include "Launcher/launcher_resources.h"
#include "Launcher/program_start.h"
#include "platform/ui/lang_template_wx.h"
#include "platform/ui/prompt.h"

namespace {

// Number 0 stands for no picture. A failed load gives the same empty bitmap, so the callers need
// only test IsOk.
wxBitmap LoadPicture(uint32_t id) {
    if (id == 0)
        return wxBitmap();
    const auto& r = launcher::CLauncherResources::Get();
    wxImage image =
        kv::ui::LoadLangImage(kv::ui::ResourceType::kBitmap, id, r.language(), r.PictureModule());
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

class CPictureDropTarget : public wxFileDropTarget {
public:
    explicit CPictureDropTarget(CPictureButton* button) : button_(button) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        std::vector<std::string> files;
        for (const wxString& n : names)
            files.push_back(n.utf8_string());
        // The start runs after the drop's own exchange has ended, so that a
        // message box never sits inside the drag protocol.
        button_->CallAfter([button = button_, files] { button->OnDropFiles(files); });
        // The drop is accepted before the start is tried; a failed start is reported later, by the
        // button's own OnDropFiles.
        return true;
    }

private:
    CPictureButton* button_;
};

} // namespace

CPictureButton::CPictureButton(wxWindow* parent, int id, const wxRect& rect)
    : wxControl(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE | wxWANTS_CHARS) {
    // The buffered paint DC needs this style: the background is then not erased separately, and
    // DrawItem has to fill the whole area.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        DrawItem(dc);
    });
    Bind(wxEVT_MOTION, &CPictureButton::OnMouseMove, this);
    Bind(wxEVT_ENTER_WINDOW, &CPictureButton::OnMouseMove, this);
    Bind(wxEVT_LEAVE_WINDOW, &CPictureButton::OnMouseLeave, this);
    Bind(wxEVT_LEFT_DOWN, &CPictureButton::OnLeftDown, this);
    // The second press of a quick pair arrives as a double-click event instead of a left-down, so
    // without this binding every other fast click would be lost.
    Bind(wxEVT_LEFT_DCLICK, &CPictureButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CPictureButton::OnLeftUp, this);
    Bind(wxEVT_KEY_UP, &CPictureButton::OnKeyUp, this);
    // Once the capture is lost the release may never arrive here, and the button would stay
    // pressed.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        pressed_ = false;
        Refresh();
    });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        Refresh();
        e.Skip();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        Refresh();
        e.Skip();
    });
}

bool CPictureButton::SetIdleBitmap(uint32_t id) {
    idle_ = LoadPicture(id);
    return idle_.IsOk();
}

void CPictureButton::LoadBitmaps(uint32_t normal, uint32_t selected, uint32_t focused,
                                 uint32_t disabled) {
    normal_ = LoadPicture(normal);
    selected_ = LoadPicture(selected);
    focused_ = LoadPicture(focused);
    disabled_ = LoadPicture(disabled);
}

wxSize CPictureButton::DoGetBestSize() const {
    return normal_.IsOk() ? normal_.GetSize() : wxControl::DoGetBestSize();
}

void CPictureButton::SizeToContent() {
    if (normal_.IsOk())
        SetSize(normal_.GetSize());
}

void CPictureButton::AcceptFiles() {
    // The window takes ownership of the drop target, which in turn only borrows the button.
    SetDropTarget(new CPictureDropTarget(this));
}

CPictureButton::Picture CPictureButton::CurrentPicture() const {
    // The idle picture outranks the other states: away from the pointer a focused, disabled or
    // still pressed button shows it too. Without an idle picture the choice below applies
    // everywhere.
    if (!pointed_ && idle_.IsOk())
        return Picture::idle;
    Picture p = Picture::normal;
    if (!IsEnabled())
        p = Picture::disabled;
    else if (pressed_)
        p = Picture::selected;
    else if (HasFocus())
        p = Picture::focused;
    // The framework falls back to the normal picture for a state it lacks.
    if (!PictureBitmap(p).IsOk())
        p = normal_.IsOk() ? Picture::normal : Picture::none;
    return p;
}

const wxBitmap& CPictureButton::PictureBitmap(Picture p) const {
    // The result is a reference, so the empty bitmap must outlive the call.
    static const wxBitmap none;
    switch (p) {
    case Picture::idle:
        return idle_;
    case Picture::normal:
        return normal_;
    case Picture::selected:
        return selected_;
    case Picture::focused:
        return focused_;
    case Picture::disabled:
        return disabled_;
    case Picture::none:
        break;
    }
    return none;
}

void CPictureButton::DrawItem(wxDC& dc) {
    // What the picture leaves uncovered shows the window's background.
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    const wxBitmap& b = PictureBitmap(CurrentPicture());
    if (b.IsOk())
        dc.DrawBitmap(b, 0, 0, true);
}

void CPictureButton::OnMouseMove(wxMouseEvent& event) {
    // While the button holds the pointer it hears every move: it is pointed
    // at only while the pointer is over it.
    const bool inside = HasCapture() ? GetClientRect().Contains(event.GetPosition()) : true;
    // Repaints only when the pointer crosses the edge, not on each move.
    if (inside != pointed_) {
        pointed_ = inside;
        Refresh();
    }
    event.Skip();
}

void CPictureButton::OnMouseLeave(wxMouseEvent& event) {
    // During a capture OnMouseMove decides from the pointer's position, so a leave event is
    // ignored.
    if (!HasCapture() && pointed_) {
        pointed_ = false;
        Refresh();
    }
    event.Skip();
}

void CPictureButton::OnLeftDown(wxMouseEvent& event) {
    pointed_ = true;
    pressed_ = true;
    // The capture brings the release here even when the pointer has left the button. A window that
    // already holds the mouse must not capture it again.
    if (!HasCapture())
        CaptureMouse();
    SetFocus();
    Refresh();
    event.Skip(false);
}

void CPictureButton::OnLeftUp(wxMouseEvent& event) {
    // A release whose press began elsewhere, or whose capture was lost, is no click.
    if (!pressed_)
        return;
    // The press and the capture end before Click, because the handler runs inside that call and
    // may open a dialog, which needs the mouse.
    pressed_ = false;
    if (HasCapture())
        ReleaseMouse();
    const bool inside = GetClientRect().Contains(event.GetPosition());
    pointed_ = inside;
    Refresh();
    if (inside)
        Click();
}

void CPictureButton::OnKeyUp(wxKeyEvent& event) {
    // Acting on the release of the key keeps a held space bar from clicking repeatedly.
    if (event.GetKeyCode() == WXK_SPACE && !event.HasAnyModifiers()) {
        Click();
        return;
    }
    event.Skip();
}

void CPictureButton::Click() {
    if (!IsEnabled())
        return;
    // A command event travels up to the parent windows, so the dialog can handle it by the
    // button's number.
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    ProcessWindowEvent(click);
}

void CPictureButton::OnDropFiles(const std::vector<std::string>& files) {
    if (launcher::StartProgram(launcher::DropArgv(target_, files)))
        return;
    const auto& r = launcher::CLauncherResources::Get();
    kv::ui::MessageBoxById(this, launcher::IDS_CANNOT_START, r.Text(launcher::IDS_CANNOT_START),
                           r.Text(launcher::IDS_APP_TITLE), kv::ui::MB_OK);
}
