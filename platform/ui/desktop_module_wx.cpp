// The desktop module (kvuidesktop.so): wxWidgets' GUI library and GTK come in
// with it. Only its entry point is exported; the platform code it carries is
// its own hidden copy, so nothing here stands in for the program's.
#include <wx/app.h>

#include <new>
#include <utility>

#include "platform/ui/desktop_module.h"
#include "platform/ui/input_after_idle.h"
#include "platform/ui/modal_dialog_end.h"
#include "platform/ui/prompt_wx.h"

namespace {

class DesktopApp : public wxApp {
public:
    explicit DesktopApp(kv::ui::DesktopAppHooks hooks) : hooks_(std::move(hooks)) {}

    // The program has parsed its own command line; wx must not see it.
    bool OnInit() override {
        kv::ui::InstallInputAfterIdle();
        kv::ui::InstallModalDialogEnding();
        return hooks_.on_init ? hooks_.on_init() : true;
    }
    int OnExit() override {
        if (hooks_.on_exit)
            hooks_.on_exit();
        return wxApp::OnExit();
    }

private:
    kv::ui::DesktopAppHooks hooks_;
};

wxAppConsole* CreateApp(kv::ui::DesktopAppHooks hooks) {
    return new (std::nothrow) DesktopApp(std::move(hooks));
}

std::unique_ptr<kv::ui::PromptBackend> CreatePromptBackend() {
    return std::make_unique<kv::ui::WxPromptBackend>();
}

const kv::ui::DesktopModule kModule{CreateApp, CreatePromptBackend, kv::ui::EndModalDialogsForGood};

} // namespace

extern "C" __attribute__((visibility("default"))) const kv::ui::DesktopModule*
kv_ui_desktop_module_v2() {
    return &kModule;
}
