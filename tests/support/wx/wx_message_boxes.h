// Message boxes in gui tests: wxMessageDialog on GTK is the toolkit's own
// dialog, which runs its own loop, is in no wx window list and ends only on
// a GTK response. WatchMessageBoxes sees every one that opens and lets a
// script step answer the open one; ClickLater presses a button the way a
// user does, from the event loop, so that a modal loop the click opens (such
// a box) runs outside the script's step and the script goes on ticking.
#pragma once

#include <wx/modalhook.h>
#include <wx/window.h>

#include <string>
#include <vector>

namespace kv::test {

class WatchMessageBoxes : public wxModalDialogHook {
public:
    WatchMessageBoxes();
    ~WatchMessageBoxes() override;
    WatchMessageBoxes(const WatchMessageBoxes&) = delete;
    WatchMessageBoxes& operator=(const WatchMessageBoxes&) = delete;

    // The texts of the boxes opened so far.
    const std::vector<std::string>& shown() const { return shown_; }
    // True when a box is open and on the display.
    bool Open() const;
    // Ends the open box with answer (wxID_OK, wxID_CANCEL, wxID_YES,
    // wxID_NO); false when none is open and on the display.
    bool Answer(int answer);

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    std::vector<std::string> shown_;
    wxDialog* open_ = nullptr;
};

// Queues a click of the enabled button id in parent; false when there is none.
bool ClickLater(wxWindow* parent, int id);

} // namespace kv::test
