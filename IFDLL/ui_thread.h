// The library's user-interface thread: the thread that loaded it. Work that
// must show something (a message box) runs there: at once when asked on
// that thread, else at the next export call the thread makes.
#pragma once

#include <functional>

namespace yarnstok {

// Makes the calling thread the user-interface thread.
void SetUiThread();
bool OnUiThread();
void RunOnUiThread(std::function<void()> work);
// Runs the work queued for the user-interface thread (call on it).
void RunPendingUiWork();

} // namespace yarnstok
