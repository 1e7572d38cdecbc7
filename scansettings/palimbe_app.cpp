/*
 * Takes the program from its arguments to its exit code. PalimbeMain answers the standard options,
 * sets up the locale and takes the named mutex; it then signals the running instance, reports a
 * missing display or calls RunPalimbe. RunPalimbe starts wxWidgets by hand, and CPalimbeApp builds
 * the dialog in OnInit and listens for raise requests. When the dialog closes, its callback stores
 * the code in the application object and ends the loop, and RunPalimbe reads the code before
 * wxWidgets deletes that object.
 */
#include "scansettings/palimbe_app.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/xrc/xmlres.h>

#include "base/program_options.h"
#include "platform/instance/instance.h"
#include "platform/instance/instance_channel.h"
#include "platform/ui/folder_dialog_wx.h"
#include "platform/ui/help_wx.h"
#include "platform/ui/input_after_idle.h"
#include "platform/ui/prompt_wx.h"
#include "scansettings/menu_settings_dialog.h"
#include "scansettings/palimbe_strings.h"

namespace {

const char kPalimbeUsage[] =
    "usage: palimbe\n"
    "       palimbe --help | --version\n"
    "\n"
    "Shows the scan settings dialog: what the next press of a scan button does\n"
    "(image type, resolution, paper size, output folder, opening the saved\n"
    "files). It needs a desktop session (DISPLAY or WAYLAND_DISPLAY). Exit codes:\n"
    "1 saved with OK, 2 cancelled, 255 already running (it comes to the front),\n"
    "69 no display, 64 usage error.\n";

// A variable that is set but empty counts as not set.
bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

class CPalimbeApp : public wxApp {
public:
    explicit CPalimbeApp(LocaleProgram program) : program_(std::move(program)) {}

    bool OnInit() override {
        // The backends go in before the dialog exists, because OnInitDialog may already show a
        // message and looks for the help file.
        kv::ui::InstallInputAfterIdle();
        kv::ui::InstallWxPromptBackend();
        kv::ui::InstallWxFolderBackend();
        kv::ui::InstallWxHelpBackend();
        // A missing or broken resource ends the program with 0, without a box.
        wxLogNull quiet;
        // Create can build the controls only when handlers for their classes are registered.
        wxXmlResource::Get()->InitAllHandlers();
        std::string xrc = PalimbeResourcePath(program_.module_path);
        if (xrc.empty() || !wxXmlResource::Get()->Load(wxString::FromUTF8(xrc.c_str())))
            return false;
        dialog_ = new CMenuSettingsDialog(program_, [this](int code) {
            exit_code_ = code;
            // The dialog deletes itself, so the pointer is cleared here and a late raise request
            // finds null.
            dialog_ = nullptr;
            ExitMainLoop();
        });
        if (!dialog_->Create()) {
            // CloseDialog has not run in this case, so no callback clears the pointer or sets a
            // code, and the program ends with 0.
            dialog_->Destroy();
            dialog_ = nullptr;
            return false;
        }
        dialog_->OnInitDialog();
        dialog_->Show();
        // A later start asks this one to come to the front.
        listener_ = std::make_unique<kv::instance::InstanceListener>(
            kPalimbeMutexName, [this](const std::string& command) {
                // CallAfter moves the raise into the event loop, and dialog_ is tested only there,
                // since the dialog may close in between.
                if (command == kv::instance::kRaiseCommand)
                    CallAfter([this] {
                        if (dialog_)
                            dialog_->RaiseDialog();
                    });
            });
        return true;
    }

    int OnExit() override {
        // The listener goes first so that no new request comes in during the shutdown. It is null
        // when OnInit failed, and reset then does nothing.
        listener_.reset();
        kv::ui::SetGuiHelpBackend(nullptr);
        kv::ui::SetGuiFolderBackend(nullptr);
        kv::ui::SetGuiPromptBackend(nullptr);
        return wxApp::OnExit();
    }

    int exit_code() const { return exit_code_; }

private:
    LocaleProgram program_;
    CMenuSettingsDialog* dialog_ = nullptr;
    std::unique_ptr<kv::instance::InstanceListener> listener_;
    int exit_code_ = 0;
};

} // namespace

LocaleProgram PalimbeLocaleProgram() {
    return LocaleCurrentProgram(kPalimbeStrings);
}

int RunPalimbe(const LocaleProgram& program) {
    auto* app = new CPalimbeApp(program);
    wxApp::SetInstance(app);
    // The toolkit sees only a program name; the user's arguments stay with PalimbeMain.
    int argc = 1;
    char name[] = "palimbe";
    char* argv[] = {name, nullptr};
    // wxEntryStart deletes the application object itself when it fails, and
    // wxEntryCleanup when the run is over. It fails when the toolkit cannot
    // open the display.
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "palimbe: cannot open the display %s\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return kPalimbeNoDisplay;
    }
    int code = 0;
    if (wxTheApp->CallOnInit()) {
        wxTheApp->OnRun();
        // The code must be fetched before wxEntryCleanup deletes the application object.
        code = app->exit_code();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return code;
}

int PalimbeMain(const std::vector<std::string>& args) {
    // Options are answered before the mutex and the display test, so --help works without a
    // desktop and beside a running instance.
    if (std::optional<int> answered = kv::AnswerStandardOptions(args, "palimbe", kPalimbeUsage))
        return *answered;
    LocaleProgram program = PalimbeLocaleProgram();
    LocaleInit(program);
    int code = 0;
    {
        // The inner block holds the mutex for the whole dialog run and releases it before
        // LocaleTerm.
        kv::instance::SingleInstanceMutex mutex(kPalimbeMutexName);
        if (mutex.AlreadyExists()) {
            // The running one is raised through its socket, display or not.
            kv::instance::SendInstanceCommand(kPalimbeMutexName, kv::instance::kRaiseCommand);
            code = 255;
        } else if (!HasDisplay()) {
            std::fprintf(stderr, "palimbe: no display: the scan settings dialog needs a desktop "
                                 "session (DISPLAY or WAYLAND_DISPLAY is not set)\n");
            code = kPalimbeNoDisplay;
        } else {
            code = RunPalimbe(program);
        }
    }
    LocaleTerm();
    return code;
}
