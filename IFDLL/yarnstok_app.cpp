/*
 * Holds the library's single application object, reachable through g_app from construction to
 * destruction. Construction registers the calling thread as the user-interface thread, so it must
 * happen on the thread that is to show dialogs. mutex_ guards the help path and the HTML flag,
 * which callers set and WinHelp reads; the settings path is written during initialisation and read
 * without the lock.
 */
#include "IFDLL/yarnstok_app.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "IFDLL/dump_log.h"
#include "IFDLL/ui_thread.h"
#include "base/ascii.h"
#include "platform/ui/help.h"

namespace yarnstok {

namespace {

CYarnstokApp* g_app = nullptr;

bool HasChmExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    // A slash after the last dot means the dot is in a directory name: "/a.chm/help" has no
    // extension.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    return kv::ascii_equal_nocase(std::string_view(path).substr(dot), ".chm");
}

uint32_t ModuleHandle() {
    Dl_info info;
    // Looks up the function's own address to find where this module is loaded; the base is cut to
    // 32 bits for the log.
    if (dladdr(reinterpret_cast<const void*>(&ModuleHandle), &info) == 0)
        return 0;
    return uint32_t(reinterpret_cast<uintptr_t>(info.dli_fbase));
}

uint32_t ThreadId() {
    return uint32_t(syscall(SYS_gettid));
}

} // namespace

CYarnstokApp::CYarnstokApp() {
    g_app = this;
    InitInstance();
}

CYarnstokApp::~CYarnstokApp() {
    ExitInstance();
    g_app = nullptr;
}

CYarnstokApp* CYarnstokApp::Get() {
    return g_app;
}

bool CYarnstokApp::InitInstance() {
    SetUiThread();
    settings_path_ = LibrarySettingsPath();
    DumpLog().Info(CDumpLog::kGeneral, "InitInstance(hInst=0x%x, nThreadID=0x%x)\n", ModuleHandle(),
                   ThreadId());
    return true;
}

int CYarnstokApp::ExitInstance() {
    DumpLog().Info(CDumpLog::kGeneral, "ExitInstance(hInst=0x%x, nThreadID=0x%x)\n", ModuleHandle(),
                   ThreadId());
    return 0;
}

void CYarnstokApp::SetHelpFileName(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    help_path_ = path;
    if (HasChmExtension(path))
        html_help_ = true;
}

std::string CYarnstokApp::GetHelpFileName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return help_path_;
}

bool CYarnstokApp::IsHelpPlaceholder() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return help_path_ == kHelpPlaceholder;
}

bool CYarnstokApp::UsesHtmlHelp() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return html_help_;
}

void CYarnstokApp::WinHelp(uint32_t data, uint32_t command) {
    std::string path;
    bool html;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (help_path_ == kHelpPlaceholder)
            return;
        // Copied under the lock and used after it, so the mutex is not held while help opens and
        // SetHelpFileName need not wait.
        path = help_path_;
        html = html_help_;
    }
    // The flag alone is not enough, since it stays on after a later path of another kind; such a
    // path takes the plain route below.
    if (html && HasChmExtension(path)) {
        if (command == kv::ui::HELP_CONTEXT)
            kv::ui::ShowHelp({true, kv::ui::HtmlHelpBook(path), kv::ui::HH_HELP_CONTEXT, data});
        return;
    }
    kv::ui::ShowHelp({false, path, command, data});
}

} // namespace yarnstok
