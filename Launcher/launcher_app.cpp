#include "Launcher/launcher_app.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "Launcher/launcher_dlg.h"
#include "Launcher/launcher_ids.h"
#include "Launcher/launcher_language.h"
#include "Launcher/launcher_resources.h"
#include "Launcher/launcher_setting_data.h"
#include "Launcher/launcher_startup.h"
#include "platform/instance/instance.h"
#include "platform/instance/instance_channel.h"
#include "platform/paths/paths.h"
#include "platform/ui/input_after_idle.h"
#include "platform/ui/lang_library.h"
#include "platform/ui/modal_dialog_end.h"
#include "platform/ui/prompt_wx.h"

namespace launcher {

namespace {

// The language library's path and its terminator fit a buffer of 260
// UTF-16 units.
constexpr size_t kLibraryPathUnits = 260;

// SIGTERM, SIGHUP and SIGINT handed to a thread of their own through a pipe
// (a handler may do no more than write), which calls on_stop once per signal.
class StopSignals {
public:
    explicit StopSignals(std::function<void()> on_stop) : on_stop_(std::move(on_stop)) {
        if (pipe2(fds_, O_CLOEXEC) != 0)
            return;
        s_write_fd = fds_[1];
        struct sigaction sa = {};
        sa.sa_handler = [](int) {
            const int saved = errno;
            const char c = 1;
            [[maybe_unused]] ssize_t n = write(s_write_fd.load(), &c, 1);
            errno = saved;
        };
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGHUP, SIGINT})
            sigaction(signal, &sa, &saved_[signal]);
        thread_ = std::thread([this] {
            char c;
            while (true) {
                const ssize_t n = read(fds_[0], &c, 1);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n != 1 || c == 0) // the end, or the pipe gone
                    break;
                on_stop_();
            }
        });
    }
    ~StopSignals() {
        if (!thread_.joinable())
            return;
        for (int signal : {SIGTERM, SIGHUP, SIGINT})
            sigaction(signal, &saved_[signal], nullptr);
        const char end = 0;
        [[maybe_unused]] ssize_t n = write(fds_[1], &end, 1);
        thread_.join();
        close(fds_[0]);
        close(fds_[1]);
    }

private:
    static inline std::atomic<int> s_write_fd{-1};
    std::function<void()> on_stop_;
    int fds_[2] = {-1, -1};
    struct sigaction saved_[NSIG] = {};
    std::thread thread_;
};

class CLauncherApp : public wxApp {
public:
    explicit CLauncherApp(int point_size) : point_size_(point_size) {}

    bool OnInit() override {
        kv::ui::InstallInputAfterIdle();
        kv::ui::InstallModalDialogEnding();
        kv::ui::InstallWxPromptBackend();
        wxInitAllImageHandlers();
        // Whoever sees the window or the tray icon may stop the Launcher at
        // once: a stop by the system (SIGTERM at log-out) or a later start
        // must find its handling in place before either shows. What comes
        // before the message loop runs waits in its queue until then.
        //
        // A stop ends as "E&xit" does, from the message loop.
        stop_ = std::make_unique<StopSignals>([this] { CallAfter([this] { EndLauncher(); }); });
        // A later start asks for the window ("raise"), "kvlauncher --exit"
        // for the end ("close").
        listener_ = std::make_unique<kv::instance::InstanceListener>(
            kLauncherMutexName, [this](const std::string& command) {
                if (command == kv::instance::kRaiseCommand)
                    CallAfter([this] {
                        if (dlg_)
                            dlg_->BringToFront();
                    });
                else if (command == kv::instance::kCloseCommand)
                    CallAfter([this] { EndLauncher(); });
            });
        dlg_ = new CLauncherDlg(point_size_);
        {
            wxLogNull quiet;
            if (!dlg_->Create()) {
                dlg_->Destroy();
                dlg_ = nullptr;
                return false;
            }
        }
        SetTopWindow(dlg_);
        dlg_->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
            if (e.GetEventObject() == dlg_)
                dlg_ = nullptr;
            e.Skip();
        });
        return true;
    }

    int OnExit() override {
        stop_.reset();
        listener_.reset();
        kv::ui::SetGuiPromptBackend(nullptr);
        return wxApp::OnExit();
    }

    // The request may come inside a dialog's loop (the About box, the
    // settings): the window is deleted only once that dialog has ended.
    void EndLauncher() {
        kv::ui::EndModalDialogs([this] {
            if (dlg_)
                dlg_->OnExit();
        });
    }

private:
    int point_size_;
    CLauncherDlg* dlg_ = nullptr;
    std::unique_ptr<kv::instance::InstanceListener> listener_;
    std::unique_ptr<StopSignals> stop_;
};

int RunLauncherWindow(int point_size) {
    auto* app = new CLauncherApp(point_size);
    wxApp::SetInstance(app);
    int argc = 1;
    char name[] = "kvlauncher";
    char* argv[] = {name, nullptr};
    // wxEntryStart deletes the application object itself when it fails, and
    // wxEntryCleanup when the run is over.
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "kvlauncher: cannot open the display\n");
        return 1;
    }
    if (wxTheApp->CallOnInit())
        wxTheApp->OnRun();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}

} // namespace

bool LoadLauncherResources(const std::string& program_path) {
    std::string code;
    const uint16_t language = GetLauncherLanguage(&code);
    auto library =
        kv::ui::LoadLangLibraryFor(program_path, "LauncherRes_" + code + ".so", kLibraryPathUnits);
    const bool loaded = library != nullptr;
    CLauncherResources::Get().SetLibrary(std::move(library), language);
    return loaded;
}

int LauncherMain(const std::vector<std::string>& args) {
    const StartRequest request = ParseLauncherCommandLine(args);
    if (request == StartRequest::exit)
        return kv::instance::SendInstanceCommand(kLauncherMutexName, kv::instance::kCloseCommand)
                   ? 0
                   : 1;
    LoadLauncherResources(kv::paths::program_path());
    {
        CLauncherSettingData settings;
        if (EndsAtOnce(args, settings.GetStartup()))
            return 0;
    }
    kv::instance::SingleInstanceMutex mutex(kLauncherMutexName);
    if (mutex.AlreadyExists()) {
        kv::instance::SendInstanceCommand(kLauncherMutexName, kv::instance::kRaiseCommand);
        return 0;
    }
    if (!mutex.IsValid())
        return 0;
    int point_size = 9;
    GetLauncherLanguage(nullptr, &point_size);
    return RunLauncherWindow(point_size);
}

} // namespace launcher
