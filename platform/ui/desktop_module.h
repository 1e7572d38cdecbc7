// The desktop half of a program that mostly runs without a window: a
// wxWidgets GUI application (GTK) and the wxMessageDialog prompts, kept in a
// module of their own (kvuidesktop.so, built from desktop_module_wx.cpp) that
// is loaded only when there is a display to show them on. A program linked
// with wxWidgets' base library alone and this loader thus starts without
// mapping GTK and the eighty libraries behind it, which costs more than the
// rest of a short run.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/prompt.h"

class wxAppConsole;

namespace kv::ui {

// What the desktop application calls from its OnInit (false ends the run)
// and its OnExit.
struct DesktopAppHooks {
    std::function<bool()> on_init;
    std::function<void()> on_exit;
};

// The module's services.
struct DesktopModule {
    // A new wxApp whose OnInit and OnExit call the hooks and nothing else
    // (wx never sees the command line). Once made the instance
    // (wxAppConsole::SetInstance) it belongs to wxWidgets, which deletes it
    // when wxEntryStart fails or in wxEntryCleanup. Null when memory is short.
    wxAppConsole* (*create_app)(DesktopAppHooks hooks);
    // The wxMessageDialog back end of the prompts, for SetGuiPromptBackend.
    std::unique_ptr<PromptBackend> (*create_prompt_backend)();
    // EndModalDialogsForGood (modal_dialog_end.h) of the module's application:
    // the message box open now is answered, and none shown later waits.
    void (*end_modal_dialogs_for_good)();
};

// The entry point the module exports (its name carries the layout's version).
inline constexpr const char* kDesktopModuleEntry = "kv_ui_desktop_module_v2";

// The module's file: the build tree's for a program that runs from the build
// tree, else the one installed beside the program
// (<prefix>/lib/kelovekar/kvuidesktop.so).
std::string DesktopModulePath();

// Loads the module on the first call and keeps it for the life of the
// process (GTK cannot be unloaded once initialised). Null when it is missing
// or does not load; `error` (when given) then says why.
const DesktopModule* LoadDesktopModule(std::string* error = nullptr);

} // namespace kv::ui
