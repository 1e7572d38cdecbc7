// What the search dialog and the record list say to each other: the dialog
// sends a find request and reads the list's answer from the same event, as
// a sent window message would give it, and tells the list when it closes.
#pragma once

#include <wx/event.h>

#include <string>

// The search request: the text, the match mode (text_match.h), the
// direction and the two flags.
struct CSearchRequest {
    std::u16string m_strText;
    int m_nMode = 0;
    int m_bDown = 1;      // towards the end of the list; 0 towards its start
    int m_bMatchCase = 0; // 0 compares without regard to case
    int m_bFromStart = 0; // 1: the first row (down) or the last (up)
};

inline constexpr int SEARCH_MSG_FIND = 32969;   // the request; answer 1 found, 0 not
inline constexpr int SEARCH_MSG_CLOSED = 32968; // the dialog is closing

class CSearchEvent : public wxEvent {
public:
    CSearchEvent(wxEventType type, int message, const CSearchRequest* request)
        : wxEvent(message, type), m_pRequest(request) {}
    wxEvent* Clone() const override { return new CSearchEvent(*this); }

    const CSearchRequest* Request() const { return m_pRequest; }
    int Answer() const { return m_nAnswer; }
    void SetAnswer(int answer) { m_nAnswer = answer; }

private:
    const CSearchRequest* m_pRequest;
    int m_nAnswer = 0;
};

wxDECLARE_EVENT(wxEVT_SEARCH_MSG_FIND, CSearchEvent);
wxDECLARE_EVENT(wxEVT_SEARCH_MSG_CLOSED, CSearchEvent);

// Sends message to window's handler at once and gives the answer (0 when
// nobody answered).
int SendSearchMessage(wxWindow* window, int message, const CSearchRequest* request);
