/*
 * Delivers a search message synchronously as an event, so the answer a handler stores in it can be
 * read on return.
 */
#include "AddressBook/ui/search_msg.h"

#include <wx/window.h>

wxDEFINE_EVENT(wxEVT_SEARCH_MSG_FIND, CSearchEvent);
wxDEFINE_EVENT(wxEVT_SEARCH_MSG_CLOSED, CSearchEvent);

int SendSearchMessage(wxWindow* window, int message, const CSearchRequest* request) {
    if (window == nullptr)
        return 0;
    // Every message but SEARCH_MSG_FIND goes out as the closed event.
    CSearchEvent event(message == SEARCH_MSG_FIND ? wxEVT_SEARCH_MSG_FIND : wxEVT_SEARCH_MSG_CLOSED,
                       message, request);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
    return event.Answer();
}
