// Ending the modal dialogs and message boxes that are open when a program is
// asked to end (SIGTERM, a later start's request), before it closes its
// windows. A dialog runs its own event loop, and the request reaches the
// program inside it: a window closed or deleted from there is deleted under
// the dialog that still runs over it, and the program crashes when the
// dialog's loop returns into it; a message box that nobody answers keeps the
// program from ending at all.
//
// Each dialog is ended as its close box ends it: the dialog's own close
// handling runs (Cancel for most; a progress dialog cancels its job first and
// ends once that has stopped). A message box is answered as closed without a
// button: Cancel where it has one, else No, else OK. Dialogs are ended one at
// a time from the innermost, each once the loop of the one above it has
// returned, and a dialog that opens before all of them are ended (a question
// that a cancel asks) ends at once without showing.
#pragma once

#include <functional>

namespace kv::ui {

// Starts following the modal dialogs and message boxes as they open and end.
// Call on the user-interface thread from the application's OnInit, before
// any of them can open; later calls do nothing.
void InstallModalDialogEnding();

// The modal dialogs and message boxes open now.
int OpenModalDialogs();

// Ends the modal dialogs and message boxes open now, as above, then runs
// `then` from the event loop, outside every one of them; with none open,
// `then` runs at once. A call while an ending is under way changes nothing:
// the ending under way runs its own `then`, once. On the user-interface
// thread.
void EndModalDialogs(std::function<void()> then);

// The same for a program on its way out that will never wait for an answer
// again: the dialogs open now end as above, and from now on every dialog
// and message box ends as soon as it opens, without showing.
void EndModalDialogsForGood();

} // namespace kv::ui
