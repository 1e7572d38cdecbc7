// The wxWidgets back end of the prompts (library kv_ui_wx, for GUI programs).
#pragma once

#include "platform/ui/prompt.h"

namespace kv::ui {

// wxMessageDialog with the prompt's owner window as parent. Used only while a
// wx GUI application runs and a display is set (DISPLAY or WAYLAND_DISPLAY);
// otherwise the prompt goes to the console back end. Called from a worker
// thread, it asks the user-interface thread (CallAfter) and waits.
class WxPromptBackend : public PromptBackend {
public:
    int Show(const Prompt& p) override;
};

// Installs WxPromptBackend as the GUI back end; call once wx is initialised.
void InstallWxPromptBackend();
// The same unless a GUI back end is already installed (a library that finds
// itself in a wx program shows its boxes as windows, or as the program chose).
void InstallWxPromptBackendIfNone();

} // namespace kv::ui
