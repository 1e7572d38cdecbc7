// CPictureButton: the Launcher's drawn button. It shows its idle picture
// while the pointer is elsewhere; under the pointer it is drawn by the
// framework's bitmap-button rule (the pressed picture while pressed, else
// the focused picture while focused, else the normal one; the disabled
// picture when disabled). A button given a target and made a drop target
// starts the target with the dropped files.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>

#include <string>
#include <vector>

class CPictureButton : public wxControl {
public:
    CPictureButton(wxWindow* parent, int id, const wxRect& rect);

    // The idle picture, bitmap number id of the current resources; false,
    // with no idle picture, when it cannot be loaded.
    bool SetIdleBitmap(uint32_t id);
    // The framework's four pictures by number (a missing one stays empty).
    void LoadBitmaps(uint32_t normal, uint32_t selected, uint32_t focused, uint32_t disabled);
    // Sizes the button to its normal picture.
    void SizeToContent();
    void SetTarget(const std::string& path) { target_ = path; }
    const std::string& target() const { return target_; }
    // Makes the button take dropped files (only the editor's button does).
    void AcceptFiles();

    // Starts the target with the files as its arguments, names whole and in
    // the drop's order; message 57371 when it cannot be started.
    void OnDropFiles(const std::vector<std::string>& files);

    // What DrawItem would draw now (for the picture's state).
    enum class Picture { idle, normal, selected, focused, disabled, none };
    Picture CurrentPicture() const;

protected:
    wxSize DoGetBestSize() const override;
    bool AcceptsFocusFromKeyboard() const override { return true; }

private:
    void DrawItem(wxDC& dc);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void Click();
    const wxBitmap& PictureBitmap(Picture p) const;

    wxBitmap idle_;
    wxBitmap normal_, selected_, focused_, disabled_;
    std::string target_;
    bool pointed_ = false;
    bool pressed_ = false;
};
