// CDlgSearch (dialog 131 "Search"): the modeless search window of the record
// list. It collects the words, how they must match and the direction, sends
// each request to its owner (the list), offers to go on from the other end
// when the owner finds nothing more, and tells the owner when it closes.
// It deletes itself when its window goes.
#pragma once

#include "AddressBook/ui/dialogs/quillmere_dialog.h"
#include "AddressBook/ui/search_msg.h"

class CDlgSearch : public CQuillmereDialog {
public:
    static constexpr uint32_t kTemplate = 131;
    static constexpr uint32_t kHelpContext = 1012;
    enum : int {
        kText = 1009,
        kMode = 1011,
        kUp = 1013,
        kDown = 1014,
        kClear = 1015,
        kNext = 1016,
    };
    // The question when the owner found nothing more.
    static constexpr uint32_t kEndQuestion = 102;
    // The mode texts, 0 to 4.
    static constexpr uint32_t kFirstModeText = 61294;

    explicit CDlgSearch(wxWindow* owner);

    // Makes the window from the template, shows it centred and resets it;
    // false when the template cannot be loaded.
    bool Create();
    // The start state: Down, mode 0, no text, Next off, the focus in the text.
    void Reset();
    // Next: sends the request, and again from the start on each Yes.
    void OnNext();
    // The request of the controls as they stand, from-the-start flag 0.
    CSearchRequest Request() const;

    // Close (button 2, the close box, Escape): tells the owner, then goes.
    void OnCancel() override;

protected:
    bool OnInitDialog() override;

private:
    void EnableNext();

    wxWindow* m_pOwner;
    std::u16string m_strText;
    bool m_bClosing = false;
};
