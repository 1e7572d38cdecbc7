#include "pushscan/push_scan_app.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include <wx/app.h>
#include <wx/init.h>

#include "common/locale/locale.h"
#include "platform/paths/paths.h"
#include "platform/sti/sti.h"
#include "platform/ui/prompt_wx.h"
#include "pushscan/command_line.h"
#include "pushscan/messages.h"
#include "pushscan/push_scan_dialog.h"
#include "pushscan/single_instance.h"

namespace {

// One application class for both kinds of session: a desktop one, where
// messages are real dialogs, and a button daemon's, which has no display.
template <class Base> class CPushScanApp : public Base {
public:
    CPushScanApp(std::string device, std::string event)
        : device_(std::move(device)), event_(std::move(event)) {}

    bool OnInit() override {
        if constexpr (std::is_base_of_v<wxApp, Base>) {
            kv::ui::InstallWxPromptBackend();
        }
        // The dialog's own command line is already parsed; wx must not see it.
        dialog_ = std::make_unique<CPushScanDialog>(device_, event_, [this](int code) {
            exit_code_ = code;
            this->ExitMainLoop();
        });
        dialog_->OnInitDialog();
        return true;
    }
    int OnExit() override {
        dialog_.reset();
        if constexpr (std::is_base_of_v<wxApp, Base>) {
            kv::ui::SetGuiPromptBackend(nullptr);
        }
        return Base::OnExit();
    }
    int exit_code() const { return exit_code_; }

private:
    std::string device_;
    std::string event_;
    std::unique_ptr<CPushScanDialog> dialog_;
    int exit_code_ = 0;
};

bool has_display() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

template <class App> int run_app(const std::string& device, const std::string& event, bool* ok) {
    auto* app = new App(device, event);
    wxAppConsole::SetInstance(app);
    int argc = 1;
    char name[] = "kestrowe";
    char* argv[] = {name, nullptr};
    // wxEntryStart deletes the application object itself when it fails, and
    // wxEntryCleanup when the run is over.
    *ok = false;
    int exit_code = 0;
    if (!wxEntryStart(argc, argv)) {
        return 0;
    }
    if (wxAppConsole::GetInstance() && wxAppConsole::GetInstance()->CallOnInit()) {
        wxAppConsole::GetInstance()->OnRun();
        exit_code = app->exit_code();
        wxAppConsole::GetInstance()->OnExit();
        *ok = true;
    }
    wxEntryCleanup();
    return exit_code;
}

} // namespace

void RegisterPushScanLaunch() {
    std::string self = kv::paths::program_path();
    std::string name = PushScanString(kStrAppName);
    if (self.empty() || name.empty()) {
        return;
    }
    kv::sti::IStillImage* sti = kv::sti::StiCreateInstance();
    if (!sti) {
        return;
    }
    sti->UnregisterLaunchApplication(name);
    sti->RegisterLaunchApplication(name, self);
    sti->Release();
}

int RunPushScanEvent(const std::string& device, const std::string& event) {
    bool ok = false;
    int code = 0;
    if (has_display()) {
        SetPushScanMessageBackEnd(PushScanMessageBackEnd::Desktop);
        code = run_app<CPushScanApp<wxApp>>(device, event, &ok);
        if (ok) {
            return code;
        }
    }
    SetPushScanMessageBackEnd(PushScanMessageBackEnd::Console);
    code = run_app<CPushScanApp<wxAppConsole>>(device, event, &ok);
    return ok ? code : 0;
}

int PushScanMain(const std::vector<std::string>& args) {
    LocaleInit(PushScanLocaleProgram());
    int exit_code = 0;
    {
        CSingleInstanceMutex mutex(kPushScanMutexName);
        if (mutex.AlreadyExists()) {
            LocaleTerm();
            return 255;
        }
        PushScanCommandLine command_line = ParsePushScanCommandLine(args);
        switch (command_line.mode) {
        case PushScanMode::RegisterLaunch:
            RegisterPushScanLaunch();
            break;
        case PushScanMode::HandleEvent:
            exit_code = RunPushScanEvent(command_line.device, command_line.event);
            break;
        case PushScanMode::Nothing:
            break;
        }
    }
    LocaleTerm();
    return exit_code;
}
