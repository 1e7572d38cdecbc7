#include "pushscan/push_scan_app.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include <wx/app.h>
#include <wx/init.h>

#include "base/program_options.h"
#include "common/locale/locale.h"
#include "platform/paths/paths.h"
#include "platform/sti/sti.h"
#include "platform/ui/desktop_module.h"
#include "pushscan/command_line.h"
#include "pushscan/interrupt_watch.h"
#include "pushscan/messages.h"
#include "pushscan/push_scan_dialog.h"
#include "pushscan/single_instance.h"

namespace {

const char kPushScanUsage[] =
    "usage: kestrowe\n"
    "       kestrowe /StiDevice:DEVICE /StiEvent:{EVENT-GUID}\n"
    "       kestrowe --help | --version\n"
    "\n"
    "Without arguments kestrowe registers itself as the program that the scan\n"
    "buttons start. Started by the button dispatcher (kv-sti-event) with a device\n"
    "and the GUID of a button's event, it scans the pages of that event and saves\n"
    "them in the output folder of the scan settings. Exit codes: 0 registered,\n"
    "2 event handled (messages say what went wrong), 255 already running,\n"
    "64 usage error.\n";

// One event, from the application's OnInit to its OnExit: the same for both
// kinds of session, a desktop one (its application from the desktop module,
// messages as real dialogs) and a button daemon's, which has no display.
class CPushScanEventRun {
public:
    CPushScanEventRun(std::string device, std::string event)
        : device_(std::move(device)), event_(std::move(event)) {}

    bool Init() {
        dialog_ = std::make_unique<CPushScanDialog>(device_, event_, [this](int code) {
            exit_code_ = code;
            if (wxAppConsole* app = wxAppConsole::GetInstance()) {
                app->ExitMainLoop();
            }
        });
        CPushScanDialog* dialog = dialog_.get();
        interrupts_ =
            std::make_unique<CPushScanInterrupts>([dialog](int) { dialog->RequestInterrupt(); });
        dialog_->OnInitDialog();
        return true;
    }
    void Exit() {
        // The watch goes first: no interrupt may reach a dialog that is gone.
        interrupts_.reset();
        dialog_.reset();
    }
    int exit_code() const { return exit_code_; }

private:
    std::string device_;
    std::string event_;
    std::unique_ptr<CPushScanDialog> dialog_;
    std::unique_ptr<CPushScanInterrupts> interrupts_;
    int exit_code_ = 0;
};

class CPushScanConsoleApp : public wxAppConsole {
public:
    explicit CPushScanConsoleApp(CPushScanEventRun& run) : run_(run) {}
    // The dialog's own command line is already parsed; wx must not see it.
    bool OnInit() override { return run_.Init(); }
    int OnExit() override {
        run_.Exit();
        return wxAppConsole::OnExit();
    }

private:
    CPushScanEventRun& run_;
};

bool has_display() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// Runs `app` as wx's application to its end; false when wx could not start
// it (wxEntryStart deletes the application object itself when it fails, and
// wxEntryCleanup when the run is over).
bool run_app(wxAppConsole* app) {
    wxAppConsole::SetInstance(app);
    int argc = 1;
    char name[] = "kestrowe";
    char* argv[] = {name, nullptr};
    if (!wxEntryStart(argc, argv)) {
        return false;
    }
    bool ok = false;
    if (wxAppConsole::GetInstance() && wxAppConsole::GetInstance()->CallOnInit()) {
        wxAppConsole::GetInstance()->OnRun();
        wxAppConsole::GetInstance()->OnExit();
        ok = true;
    }
    wxEntryCleanup();
    return ok;
}

// The desktop session; false when it could not start (no desktop module, or
// no connection to the display).
bool run_desktop(CPushScanEventRun& run) {
    std::string error;
    const kv::ui::DesktopModule* desktop = kv::ui::LoadDesktopModule(&error);
    if (!desktop) {
        std::fprintf(stderr, "kestrowe: no message windows (%s); messages go to the console\n",
                     error.c_str());
        return false;
    }
    SetPushScanMessageBackEnd(PushScanMessageBackEnd::Desktop, desktop->end_modal_dialogs_for_good);
    kv::ui::DesktopAppHooks hooks;
    hooks.on_init = [&run, desktop] {
        kv::ui::SetGuiPromptBackend(desktop->create_prompt_backend());
        return run.Init();
    };
    hooks.on_exit = [&run] {
        run.Exit();
        kv::ui::SetGuiPromptBackend(nullptr);
    };
    wxAppConsole* app = desktop->create_app(std::move(hooks));
    return app && run_app(app);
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
    CPushScanEventRun run(device, event);
    if (has_display() && run_desktop(run)) {
        return run.exit_code();
    }
    SetPushScanMessageBackEnd(PushScanMessageBackEnd::Console);
    return run_app(new CPushScanConsoleApp(run)) ? run.exit_code() : 0;
}

int PushScanMain(const std::vector<std::string>& args) {
    // Options are answered before anything else: they register nothing, take
    // no guard and read no settings.
    if (std::optional<int> answered = kv::AnswerStandardOptions(args, "kestrowe", kPushScanUsage))
        return *answered;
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
